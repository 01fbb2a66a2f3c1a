#!/usr/bin/env bash
# Renders a script under a private Xvfb into a PNG for the README.
#
#   tools/screenshot.sh [BINARY [OUTPUT [SCRIPT]]]
#   (defaults: build/luahost, docs/demo.png, scripts/main.lua)
#
# The window gets a little use first, the way a newcomer would see it; what
# is done depends on the script (see use_window below).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-build/luahost}
OUT=${2:-docs/demo.png}
SCRIPT=${3:-scripts/main.lua}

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

# Demo: select "Unicode" on the fourth line of the notes, then hover "Copy
# notes". Sign-in form: a name, Tab, a wrong email, Enter, so the validation
# message shows. Notes: a line added at the end. Game: a smaller window, two
# coins clicked and a short walk.
use_window() {
  case "$(basename "$SCRIPT")" in
    main.lua)
      xdotool mousemove --window "$win" 41 294 mousedown 1
      xdotool mousemove --window "$win" 80 294 mousemove --window "$win" 103 294 mouseup 1
      xdotool mousemove --window "$win" 640 164
      ;;
    signin.lua)
      xdotool type --delay 30 "Ada Lovelace"
      xdotool key Tab
      xdotool type --delay 30 "ada@analytical"
      xdotool key Return
      ;;
    notes.lua)
      xdotool key --delay 20 Down Down Down Down Down Down Down Down End Return
      xdotool type --delay 30 -- "- a picture for the README"
      ;;
    game.lua)
      xdotool windowsize --sync "$win" 720 480
      xdotool mousemove --window "$win" 560 83 click 1 mousemove --window "$win" 631 311 click 1
      xdotool keydown Right
      sleep 0.6
      xdotool keyup Right keydown Up
      sleep 0.3
      xdotool keyup Up
      ;;
  esac
}

"$BIN" "$SCRIPT" >"$tmp/out" 2>&1 &
app_pid=$!
for _ in $(seq 150); do grep -q '^Loaded script' "$tmp/out" && break; sleep 0.1; done
grep -q '^Loaded script' "$tmp/out" || { cat "$tmp/out" >&2; echo "screenshot: the script did not load" >&2; exit 1; }
# Scripts may change the title, so the window is found by its process.
win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
xdotool windowfocus --sync "$win"
use_window
sleep 0.5   # let a few frames settle after the last input

mkdir -p "$(dirname "$OUT")"
import -window "$win" "$OUT"
echo "screenshot: wrote $OUT"
