#!/usr/bin/env bash
# Follows the README on a fresh minimal Debian, as a new user would: makes a
# root with `debootstrap --variant=minbase` from the machine's configured
# mirror, clones this checkout's last commit into it, and there, as root with
# a clean environment, installs the README's prerequisites, runs `make test`,
# then `make run` under a private X server until the demo has loaded, and
# `make package` and `make pack`. Then, in a second fresh root with nothing
# installed, the packed game runs, and then the package goes in with
# `apt-get install ./luahost_*.deb` and runs the same example game; each
# under an X server of this machine's (a screenshot shows it, and the Escape
# key, pressed from outside, ends it).
#
#   tools/fresh-debian.sh bookworm|trixie      (make test-debian12, test-debian13)
#
#   FRESH_ROOTS    where roots, logs and the debootstrap cache go, outside
#                  the checkout (default /var/tmp/luahost-fresh)
#   FRESH_TIMEOUT  seconds the run in the root may take (default 3600)
#   FRESH_KEEP=1   keep the root after a run that passed (one that failed is
#                  always kept, for a look inside)
#   WERROR=ON      run `make test WERROR=ON` there, as CI does
#   TEST_SKIP      what that `make test` leaves out (see the Makefile), as
#                  CI's run does for what the machine's own run covers
#   CMAKE_BUILD_PARALLEL_LEVEL  the builds' jobs there (default: ninja's)
#   FRESH_START_AFTER  a file: the root is made and set up (`make setup`,
#                  the first thing `make test` does) at once, and `make test`
#                  waits until the file exists. CI so runs the root's
#                  downloads and installs beside its own suite, and the two
#                  suites one after the other. Unset, the README is followed
#                  as it reads: `make test` does the set-up.
#
# Needs root (debootstrap, chroot, mounts) and installs debootstrap when it
# is missing. Each run starts from a new root; only the packages debootstrap
# and apt fetch are kept between runs, in FRESH_ROOTS/cache (apt checks them
# against the package lists it reads, as it does any download). The run in
# the root gets a mount and a PID namespace of its own: /proc, /sys, /dev,
# /dev/pts and /dev/shm are mounted there only, so they vanish with it
# whatever happens, and every process started in the root ends with it.
# Uncommitted changes are not part of the check: it clones what is committed.
set -euo pipefail

log() { echo "fresh-debian: $*"; }
die() {
  echo "fresh-debian: $*" >&2
  exit 1
}

# The part that runs inside the new namespaces: mounts, then one phase of
# the check in the root (prepare or test). Not for use by hand.
if [ "${1:-}" = --inside ]; then
  root=$2
  packages=$3
  phase=$4
  mounted=()
  # shellcheck disable=SC2317 # run by the trap
  unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
  }
  trap unmount_all EXIT
  mount_in_root() { # $1 = target under the root, rest = mount arguments
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
  }
  mount_in_root /proc -t proc proc
  mount_in_root /sys --bind /sys
  mount_in_root /dev --bind /dev
  mount_in_root /dev/pts --bind /dev/pts
  mount_in_root /dev/shm -t tmpfs -o mode=1777 tmpfs
  mount_in_root /var/cache/apt/archives --bind "$packages"
  [ "$phase" = package ] && mount_in_root /tmp/.X11-unix --bind /tmp/.X11-unix
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash /root/fresh-check.sh "$phase" </dev/null || status=$?
  exit "$status"
fi

DIST=${1:-}
case $DIST in
  bookworm | trixie) ;;
  *) die "usage: $0 bookworm|trixie" ;;
esac
[ "$(id -u)" -eq 0 ] || die "run as root: debootstrap, chroot and mounts need it"
cd "$(dirname "$0")/.."
CHECKOUT=$PWD
ROOTS=${FRESH_ROOTS:-/var/tmp/luahost-fresh}
ROOT=$ROOTS/$DIST
LOG=$ROOTS/$DIST.log
TIMEOUT=${FRESH_TIMEOUT:-3600}
mkdir -p "$ROOTS/cache/$DIST" "$ROOTS/cache/$DIST-apt"
ROOTS=$(cd "$ROOTS" && pwd)
ROOT=$ROOTS/$DIST
case $ROOT/ in "$CHECKOUT"/*) die "FRESH_ROOTS must be outside the checkout" ;; esac
# One run per root at a time: another one would remove this one's root.
exec 9>"$ROOTS/$DIST.lock"
flock -n 9 || die "another run is using $ROOT"
started=$(date +%s)

# debootstrap, and what shows and drives the packaged game from outside.
missing=()
for tool in debootstrap:debootstrap Xvfb:xvfb xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A root still holding a mount (a run of another tool) is left alone: its
# removal would reach into the mounted file systems.
CLEAN=$ROOT-clean
for root in "$ROOT" "$CLEAN"; do
  if grep -q " ${root}[/ ]" /proc/self/mountinfo; then
    die "something is mounted under $root; unmount it first"
  fi
done
git diff --quiet HEAD 2>/dev/null || log "uncommitted changes are not part of this check"

exec > >(tee "$LOG") 2>&1
tee_pid=$!
# The last lines reach the terminal before this script ends.
finish_log() {
  exec >&- 2>&-
  wait "$tee_pid" 2>/dev/null || true
}
trap finish_log EXIT
mirror=$(tools/debian-mirror.sh)
# A fresh minimal root at $1.
bootstrap() {
  log "making a fresh $DIST root in $1"
  rm -rf "$1"
  # In a mount namespace of its own too: what debootstrap mounts in the root
  # while it installs goes away with it.
  unshare --mount --propagation private \
    debootstrap --variant=minbase --cache-dir="$ROOTS/cache/$DIST" "$DIST" "$1" "$mirror" \
    >"$ROOTS/$DIST-debootstrap.log" 2>&1 || die "debootstrap failed (details: $ROOTS/$DIST-debootstrap.log)"
  # The machine's network, not the distribution: debootstrap copies the
  # resolver configuration; certificate authorities that the machine's
  # administrator added are copied the same way (ca-certificates, when it
  # gets installed, trusts them).
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$1/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$1/usr/local/share/ca-certificates/"
  fi
}
bootstrap "$ROOT"
bootstrapped=$(date +%s)
git clone --quiet --bare --no-hardlinks "$CHECKOUT" "$ROOT/var/tmp/luahost.git"

{
  echo "WERROR=${WERROR:-OFF}"
  echo "SET_UP_AHEAD=${FRESH_START_AFTER:+1}"
  printf 'TEST_SKIP=%q\n' "${TEST_SKIP:-}"
  [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] ||
    printf 'export CMAKE_BUILD_PARALLEL_LEVEL=%q\n' "$CMAKE_BUILD_PARALLEL_LEVEL"
  cat <<'CHECK'
set -euo pipefail
say() { echo "fresh-debian: $*"; }
# Each line of the log of `make test` after the minutes and seconds since it
# started, to show where the time goes.
stamped() {
  local line started now
  printf -v started '%(%s)T' -1
  while IFS= read -r line; do
    printf -v now '%(%s)T' -1
    printf '[%02d:%02d] %s\n' $(((now - started) / 60)) $(((now - started) % 60)) "$line"
  done
}
step_started=$(date +%s)
steps=""
step_done() { # $1 = what
  local now
  now=$(date +%s)
  steps="$steps, $1 $((now - step_started)) s"
  step_started=$now
}

# Runs a game (the command) on this machine's X server until Escape, pressed
# from outside once it has loaded ($1-loaded tells), ends it, or a minute has
# passed: a failure.
run_game() { # $1 = name, rest = the command
  local name=$1 game status=0
  shift
  cd /tmp
  DISPLAY=$(cat /root/display) timeout 60 "$@" >"/root/$name.out" 2>"/root/$name.err" &
  game=$!
  for _ in $(seq 300); do
    grep -q '^Loaded script: ' "/root/$name.out" && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  touch "/root/$name-loaded"
  wait "$game" || status=$?
  cat "/root/$name.out"
  cat "/root/$name.err" >&2
  [ "$status" -eq 0 ] || { say "the $name ended with status $status"; exit 1; }
  if grep -q '^Lua [A-Za-z]* error: ' "/root/$name.err"; then
    say "the $name reported errors"
    exit 1
  fi
}

if [ "$1" = package ]; then
  # First the packed game, while nothing is installed: it carries luahost,
  # its libraries and its font.
  say "the packed game in a fresh root with nothing installed"
  run_game packed-game /root/luahost-game
  step_done "the packed game"
  say "the package in the same root"
  apt-get -qq update
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/luahost_*.deb
  step_done "apt-get install of the package"
  run_game game luahost /usr/share/luahost/examples/game.lua
  step_done "the game"
  say "passed: ${steps#, }"
  exit 0
fi

if [ "$1" = prepare ]; then
  say "the README's prerequisites"
  apt-get -qq update
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git make
  git clone /var/tmp/luahost.git /root/luahost
  step_done "prerequisites and clone"
  if [ -n "$SET_UP_AHEAD" ]; then
    say "make setup, ahead of make test"
    make -C /root/luahost setup 2>&1 | stamped
    step_done "make setup"
  fi
  say "prepared: ${steps#, }"
  exit 0
fi

cd /root/luahost
say "make test${TEST_SKIP:+ TEST_SKIP=\"$TEST_SKIP\"}"
make test WERROR="$WERROR" TEST_SKIP="$TEST_SKIP" 2>&1 | stamped | tee /root/make-test.log
if grep -q 'skipped the format check' /root/make-test.log; then
  say "make test skipped the format check"
  exit 1
fi
step_done "make test"

# The first process named $2 among the descendants of process $1.
descendant_named() {
  local stat pid comm state ppid rest
  for stat in /proc/[0-9]*/stat; do
    read -r pid comm state ppid rest <"$stat" 2>/dev/null || continue
    [ "$ppid" = "$1" ] || continue
    if [ "$comm" = "($2)" ]; then
      echo "$pid"
      return 0
    fi
    descendant_named "$pid" "$2" && return 0
  done
  return 1
}

say "make run under a private X server"
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.err" &
xvfb=$!
for _ in $(seq 150); do grep -q '^[0-9]' "$tmp/display" && break; sleep 0.1; done
grep -q '^[0-9]' "$tmp/display" || { cat "$tmp/xvfb.err"; say "Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n 1 "$tmp/display")" make run >"$tmp/run.out" 2>"$tmp/run.err" &
run=$!
loaded=""
for _ in $(seq 600); do
  if grep -q '^Loaded script: scripts/main.lua$' "$tmp/run.out"; then
    loaded=1
    break
  fi
  kill -0 "$run" 2>/dev/null || break
  sleep 0.5
done
# A couple of seconds of frames, then the terminal's way to close the
# window: the first SIGTERM ends the loop and the program exits with 0.
if [ -n "$loaded" ]; then
  sleep 2
  if host=$(descendant_named "$run" luahost); then kill -TERM "$host"; fi
else
  kill -TERM "$run" 2>/dev/null || true
fi
run_status=0
wait "$run" || run_status=$?
kill "$xvfb" 2>/dev/null || true
cat "$tmp/run.out"
cat "$tmp/run.err" >&2
[ -n "$loaded" ] || { say "make run did not load the demo"; exit 1; }
[ "$run_status" -eq 0 ] || { say "make run ended with status $run_status"; exit 1; }
if grep -q '^Lua [A-Za-z]* error: ' "$tmp/run.err"; then
  say "the demo reported errors"
  exit 1
fi
step_done "make run"

say "make package"
DEBFULLNAME="luahost fresh-root check" DEBEMAIL="fresh-check@luahost.invalid" make package 2>&1 | stamped
mv luahost_*.deb /root/
step_done "make package"
say "make pack"
make pack 2>&1 | stamped
mv luahost-game /root/
step_done "make pack"
say "passed: ${steps#, }"
CHECK
} >"$ROOT/root/fresh-check.sh"

deadline=$((bootstrapped + TIMEOUT))
failed() { # $1 = status
  [ "$1" -eq 124 ] && log "stopped: the run may take $TIMEOUT s"
  die "$DIST FAILED (status $1); the root is kept in $ROOT, the log is $LOG"
}
in_root() { # $1 = root, $2 = phase, within what is left of the time
  local status=0
  # In the caller's process group, so that whatever stops the caller stops
  # the run too (the root's processes end with unshare).
  timeout --foreground --kill-after=30 "$((deadline - $(date +%s)))" \
    unshare --mount --pid --fork --kill-child --propagation private \
    "$CHECKOUT/tools/fresh-debian.sh" --inside "$1" "$ROOTS/cache/$DIST-apt" "$2" || status=$?
  [ "$status" -eq 0 ] || failed "$status"
}

log "following the README in the root, as root with a clean environment"
in_root "$ROOT" prepare
prepared=$(date +%s)
if [ -n "${FRESH_START_AFTER:-}" ]; then
  log "waiting for $FRESH_START_AFTER before make test"
  while [ ! -e "$FRESH_START_AFTER" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || failed 124
    sleep 2
  done
fi
waited=$(date +%s)
in_root "$ROOT" test
tested=$(date +%s)

# The packed game and then the package in a second fresh root, each game on
# an X server of this machine's, seen and driven from here.
bootstrap "$CLEAN"
cp "$ROOT"/root/luahost_*.deb "$ROOT/root/luahost-game" "$ROOT/root/fresh-check.sh" "$CLEAN/root/"
xdir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$xdir/display" 2>"$xdir/xvfb.err" &
xvfb=$!
for _ in $(seq 150); do grep -q '^[0-9]' "$xdir/display" && break; sleep 0.1; done
grep -q '^[0-9]' "$xdir/display" || { cat "$xdir/xvfb.err"; die "Xvfb did not start"; }
display=":$(head -n 1 "$xdir/display")"
echo "$display" >"$CLEAN/root/display"
in_root "$CLEAN" package &
package_run=$!
# Each game, once loaded, in a screenshot from outside (FRESH_ROOTS/
# <suite>-<game>.png), then ended with Escape pressed from outside.
shown=()
for game in packed-game game; do
  for _ in $(seq 600); do
    [ -e "$CLEAN/root/$game-loaded" ] && break
    kill -0 "$package_run" 2>/dev/null || break
    sleep 0.5
  done
  [ -e "$CLEAN/root/$game-loaded" ] || break
  sleep 1
  import -display "$display" -window root "$ROOTS/$DIST-$game.png"
  shown+=("$game:$(convert "$ROOTS/$DIST-$game.png" -format %k info:)")
  log "the $game on screen: ${shown[-1]#*:} colours (kept in $ROOTS/$DIST-$game.png)"
  DISPLAY=$display timeout 30 xdotool search --sync --name '^Coins$' windowfocus --sync key Escape ||
    log "could not press Escape in the $game's window"
done
package_status=0
wait "$package_run" || package_status=$?
kill "$xvfb" 2>/dev/null || true
rm -rf "$xdir"
[ "$package_status" -eq 0 ] || exit "$package_status"
# The game's window holds its background, the player, coins and text.
[ ${#shown[@]} -eq 2 ] || die "only ${#shown[@]} of the two games showed"
for game in "${shown[@]}"; do
  [ "${game#*:}" -gt 8 ] || die "the ${game%%:*} did not show (the screenshot has ${game#*:} colours)"
done
finished=$(date +%s)
if [ "${FRESH_KEEP:-0}" != 1 ]; then rm -rf "$ROOT" "$CLEAN"; fi
log "$DIST passed in $((finished - started)) s (debootstrap $((bootstrapped - started)) s," \
  "prerequisites ${FRESH_START_AFTER:+and set-up }$((prepared - bootstrapped)) s," \
  "${FRESH_START_AFTER:+waiting $((waited - prepared)) s, }make test, make run, make package and make pack" \
  "$((tested - waited)) s, the packed game and the package in a fresh root $((finished - tested)) s)"
