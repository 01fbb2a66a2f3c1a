#!/usr/bin/env bash
# A Debian package of luahost for the distribution this runs on.
#
#   tools/package-deb.sh BUILD_DIR OUT_DIR
#
# Builds luahost for /usr in BUILD_DIR (a release build of the program
# alone), installs it into a staging tree and writes
# OUT_DIR/luahost_<version>+deb<release>_<arch>.deb: the program, its man
# page, the README, the demo and examples, the editor definitions and the
# luacheck configuration, a copyright file and a changelog. Where the
# system's SDL3 and SDL3_ttf are used (Debian 13), the package depends on
# them; where the setup built them (Debian 12, under DEPS_PREFIX), the
# package carries them in /usr/lib/<triplet>/luahost, where only luahost
# looks. The other dependencies come from dpkg-shlibdeps. When lintian is
# installed, the package is checked with it and any error fails the run.
#
# The version names the release it was built on (0.9.0+deb12), since the
# packages for the two releases differ. The maintainer is DEBFULLNAME and
# DEBEMAIL, as for Debian's own tools, or else git's user.name and
# user.email.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUT_DIR" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "$1")
OUT=$(realpath -m "$2")
DEPS_PREFIX=${DEPS_PREFIX:-/usr/local}

die() { echo "package-deb: $*" >&2; exit 1; }

WORK=${DEPS_DIR:-/var/tmp/luahost-deps}

# With Debian's hardening flags, as its own packages are built.
configure() { # $1 = ON to carry SDL3 and SDL3_ttf
  CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS) LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS) cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_LIBDIR="lib/$triplet" -DLUAHOST_TESTS=OFF -DLUAHOST_BENCHMARKS=OFF \
    -DLUAHOST_DEPS_PREFIX="$DEPS_PREFIX" -DLUAHOST_PRIVATE_SDL="$1" >/dev/null
}

# The licence of a library the setup built, as a copyright stanza: from
# the source tree it was built from, with the patches it got named.
carried_copyright() { # $1 = source package, $2 = library file
  local tree=$WORK/src/$1/tree
  [ -f "$tree/LICENSE.txt" ] || die "no LICENSE.txt of $1 in $tree (run the setup again)"
  printf '\nFiles: usr/lib/%s/luahost/%s\n' "$triplet" "$2"
  sed -n '1s/^Copyright (C) /Copyright: /p' "$tree/LICENSE.txt"
  echo "License: Zlib"
  sed '1,/^ *$/d; s/[[:space:]]*$//; s/^$/./; s/^/ /' "$tree/LICENSE.txt"
  if [ -d "$ROOT/tools/patches/$1" ]; then
    echo "Comment: Built from Debian 13's $1 source package with the changes in luahost's"
    echo " tools/patches/$1."
  fi
}

version=$(sed -n 's/^project(luahost VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
release=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
[ -n "$version" ] && [ -n "$release" ] || die "cannot tell the version or the Debian release"
version="$version+deb$release"
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# SDL3 is carried when the one CMake finds is not the system's.
configure OFF
maintainer="${DEBFULLNAME:-$(git -C "$ROOT" config user.name || true)} <${DEBEMAIL:-$(git -C "$ROOT" config user.email || true)}>"
case $maintainer in
  " <"* | *"<>") die "set DEBFULLNAME and DEBEMAIL (or git's user.name and user.email): the package names its maintainer" ;;
esac
carry=OFF
case $(sed -n 's/^SDL3_DIR:PATH=//p' "$BUILD/CMakeCache.txt") in
  /usr/lib/*) ;;
  *) carry=ON && configure ON ;;
esac
cmake --build "$BUILD" --target luahost

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
tree=$stage/debian/luahost
DESTDIR=$tree cmake --install "$BUILD" --strip >/dev/null
doc=$tree/usr/share/doc/luahost
mkdir -p "$doc"
gzip -9n "$tree/usr/share/man/man1/luahost.1"
{
  printf 'luahost (%s) unstable; urgency=medium\n\n' "$version"
  cat "$ROOT/packaging/changelog"
  printf '\n -- %s  %s\n' "$maintainer" "$(git -C "$ROOT" log -1 --format=%aD 2>/dev/null || date -R)"
} | gzip -9n >"$doc/changelog.gz"
cp "$ROOT/packaging/copyright" "$doc/copyright"
if [ $carry = ON ]; then
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree/usr/lib/$triplet/luahost/"*.so.0
  carried_copyright libsdl3 libSDL3.so.0 >>"$doc/copyright"
  carried_copyright libsdl3-ttf libSDL3_ttf.so.0 >>"$doc/copyright"
fi

# dpkg-shlibdeps reads the package's name from a debian/control; the
# libraries carried are the package's own, so they need no dependency.
mkdir -p "$stage/debian" "$tree/DEBIAN"
printf 'Source: luahost\n\nPackage: luahost\nArchitecture: any\n' >"$stage/debian/control"
objects=(-e"$tree/usr/bin/luahost")
if [ $carry = ON ]; then
  for library in "$tree/usr/lib/$triplet/luahost/"*.so.0; do objects+=(-e"$library"); done
fi
depends=$(cd "$stage" && dpkg-shlibdeps -O -S"$tree" -l"/usr/lib/$triplet/luahost" "${objects[@]}" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies"

(cd "$tree" && find usr -type f -exec md5sum {} + | sort -k2 >DEBIAN/md5sums)
size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
cat >"$tree/DEBIAN/control" <<CONTROL
Package: luahost
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends, fonts-dejavu-core
Section: interpreters
Priority: optional
Description: host for scripted 2D applications written in Lua
 luahost opens one resizable window, runs a Lua script on LuaJIT and drives
 a fixed-pace frame loop that feeds keyboard, text, mouse, wheel and touch
 events to the script's callbacks. Scripts draw rectangles, lines and text,
 load fonts, use the clipboard and the platform's text input, and create
 editable text fields with selection, undo and redo.
CONTROL

mkdir -p "$OUT"
deb=$OUT/luahost_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "package-deb: wrote $deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "package-deb: lintian is not installed; the package was not checked"
fi
