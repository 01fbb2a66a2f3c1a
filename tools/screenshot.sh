#!/usr/bin/env bash
# Renders the demo script under a private Xvfb into docs/demo.png.
#
#   tools/screenshot.sh [BINARY [OUTPUT]]   (defaults: build/luahost, docs/demo.png)
#
# The window gets a little use first, the way a newcomer would see it: a word
# of the notes selected with the mouse and the pointer resting on a button.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-build/luahost}
OUT=${2:-docs/demo.png}
SCRIPT=${SCRIPT:-scripts/main.lua}
TITLE='^SDL3 \+ LuaJIT \+ Sol3$'

tmp=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 150); do grep -q '^[0-9]' "$tmp/display" 2>/dev/null && break; sleep 0.1; done
grep -q '^[0-9]' "$tmp/display" || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")" SDL_VIDEO_DRIVER=x11

"$BIN" "$SCRIPT" >"$tmp/out" 2>&1 &
app_pid=$!
for _ in $(seq 150); do grep -q '^Loaded script' "$tmp/out" && break; sleep 0.1; done
grep -q '^Loaded script' "$tmp/out" || { cat "$tmp/out" >&2; echo "screenshot: the script did not load" >&2; exit 1; }
win=$(timeout 20 xdotool search --sync --onlyvisible --name "$TITLE" | head -n 1)
xdotool windowfocus --sync "$win"

# Select "Unicode" on the fourth line of the notes, then hover "Copy notes".
xdotool mousemove --window "$win" 41 294 mousedown 1
xdotool mousemove --window "$win" 80 294 mousemove --window "$win" 103 294 mouseup 1
xdotool mousemove --window "$win" 640 164
sleep 0.5   # let a few frames settle after the last input

mkdir -p "$(dirname "$OUT")"
import -window "$win" "$OUT"
echo "screenshot: wrote $OUT"
