#!/usr/bin/env bash
# The C++ formatter, pinned: one clang-format binary, the same on every
# distribution, so that `make format` and the check agree wherever they run.
#
#   tools/format.sh install        fetch the pinned binary (run by `tools/setup.sh test`)
#   tools/format.sh check FILE...  fail when a file differs from .clang-format
#   tools/format.sh fix FILE...    rewrite the files to .clang-format
#
# The binary is the one the npm package clang-format 1.8.0 ships for Linux
# x86-64 (clang-format 15.0.0, statically linked). The package file is
# fetched with npm by name, checked against its recorded SHA-256, and the
# binary alone is kept in DEPS_PREFIX/libexec; node is never needed to run it.
#
# Without the pinned binary (a machine that is not x86-64, or npm could not
# fetch the package), `check` prints one line saying it skipped the check and
# succeeds, unless FORMAT_REQUIRED=1 (CI sets it), and `fix` stops: a
# clang-format of another version formats some constructs differently and
# would rewrite code that is correctly formatted. The distribution's
# clang-format is never used.
#
# A download that failed (npm cannot reach its registry, which costs over a
# minute of its retries, or the package does not match) is recorded with its
# time in the work directory, and `install` tries again only RETRY_HOURS
# later, or at once with FORMAT_REQUIRED=1 (CI, and `make format`).
set -euo pipefail

DEPS_PREFIX=${DEPS_PREFIX:-/usr/local}
WORK=${DEPS_DIR:-/var/tmp/luahost-deps}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

FORMATTER_PACKAGE=clang-format
FORMATTER_PACKAGE_VERSION=1.8.0
FORMATTER_SHA256=09c3cb410061812c789c15353f6c39cd49f9880da48deca6f5ccc20eb89f4fcb
FORMATTER_VERSION=15.0.0
FORMATTER_MEMBER=package/bin/linux_x64/clang-format
FORMATTER=$DEPS_PREFIX/libexec/luahost/clang-format-$FORMATTER_VERSION
FORMATTER_DIR=$WORK/formatter
# Holds the time (seconds since 1970) of the last download that failed.
FAILED_DOWNLOAD=$FORMATTER_DIR/download-failed
RETRY_HOURS=6

log() { echo "format: $*" >&2; }

pinned_formatter_works() {
  [ -x "$FORMATTER" ] && "$FORMATTER" --version 2>/dev/null | grep -q "clang-format version $FORMATTER_VERSION "
}

# npm trusts its own list of certificate authorities; where the machine keeps
# a list of its own (Debian's ca-certificates, with any authority the
# administrator added), npm is pointed at it unless it was configured already.
npm_options() {
  local bundle=/etc/ssl/certs/ca-certificates.crt configured
  configured=$(npm config get cafile 2>/dev/null || true)
  if [ -f "$bundle" ] && { [ -z "$configured" ] || [ "$configured" = "null" ] || [ "$configured" = "undefined" ]; }; then
    echo "--cafile=$bundle"
  fi
}

# True while a failed download is recent enough not to be tried again; says
# so, and how to try at once.
download_failed_lately() {
  [ "${FORMAT_REQUIRED:-0}" != 1 ] || return 1
  local failed_at
  read -r failed_at 2>/dev/null <"$FAILED_DOWNLOAD" || return 1
  [[ $failed_at =~ ^[0-9]+$ ]] || return 1
  local retry_at=$((failed_at + RETRY_HOURS * 3600))
  [ "$(date +%s)" -lt "$retry_at" ] || return 1
  log "the download of $FORMATTER_PACKAGE@$FORMATTER_PACKAGE_VERSION failed at $(date -d "@$failed_at" '+%F %T')" \
    "(details: $FORMATTER_DIR/download.log); it is tried again after $(date -d "@$retry_at" '+%F %T')," \
    "or now with FORMAT_REQUIRED=1; the format check will be skipped"
}

download_failed() { # $1 = why
  date +%s >"$FAILED_DOWNLOAD"
  log "$1; the format check will be skipped"
}

install_formatter() {
  pinned_formatter_works && return
  if [ "$(uname -m)" != x86_64 ]; then
    log "no pinned clang-format for $(uname -m); the format check will be skipped"
    return
  fi
  command -v npm >/dev/null || {
    log "npm is missing; the format check will be skipped"
    return
  }
  local dir=$FORMATTER_DIR tarball name
  name="$FORMATTER_PACKAGE-$FORMATTER_PACKAGE_VERSION.tgz"
  tarball="$dir/$name"
  mkdir -p "$dir"
  if ! echo "$FORMATTER_SHA256  $tarball" | sha256sum --check --status 2>/dev/null; then
    download_failed_lately && return
    rm -f "$tarball"
    # shellcheck disable=SC2046 # npm_options prints one word or none
    if ! (cd "$dir" && npm pack $(npm_options) --silent "$FORMATTER_PACKAGE@$FORMATTER_PACKAGE_VERSION" \
      >"$dir/download.log" 2>&1); then
      download_failed "npm could not fetch $FORMATTER_PACKAGE@$FORMATTER_PACKAGE_VERSION (details: $dir/download.log)"
      return
    fi
    if ! echo "$FORMATTER_SHA256  $tarball" | sha256sum --check --status; then
      download_failed "$name does not match the recorded SHA-256 $FORMATTER_SHA256"
      return
    fi
    rm -f "$FAILED_DOWNLOAD"
  fi
  rm -rf "$dir/root"
  mkdir -p "$dir/root"
  tar -xzf "$tarball" -C "$dir/root" "$FORMATTER_MEMBER"
  $SUDO install -D -m 755 "$dir/root/$FORMATTER_MEMBER" "$FORMATTER"
  rm -rf "$dir/root"
  pinned_formatter_works || {
    log "$FORMATTER does not run; the format check will be skipped"
    return
  }
  log "installed clang-format $FORMATTER_VERSION as $FORMATTER"
}

case ${1:-} in
  install)
    install_formatter
    ;;
  check)
    shift
    if ! pinned_formatter_works; then
      if [ "${FORMAT_REQUIRED:-0}" = 1 ]; then
        log "the pinned clang-format $FORMATTER_VERSION ($FORMATTER) is missing; make setup FORMAT_REQUIRED=1 fetches it"
        exit 1
      fi
      log "skipped the format check: the pinned clang-format $FORMATTER_VERSION ($FORMATTER) is missing"
      exit 0
    fi
    "$FORMATTER" --dry-run --Werror "$@"
    log "$# files follow .clang-format (clang-format $FORMATTER_VERSION)"
    ;;
  fix)
    shift
    pinned_formatter_works || {
      log "the pinned clang-format $FORMATTER_VERSION ($FORMATTER) is missing; make setup FORMAT_REQUIRED=1 fetches it"
      exit 1
    }
    "$FORMATTER" -i "$@"
    ;;
  *)
    echo "usage: $0 install | check FILE... | fix FILE..." >&2
    exit 2
    ;;
esac
