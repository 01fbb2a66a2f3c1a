#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian machine.
# Idempotent: a second run only checks and returns within seconds.
#
# Debian 12 ships LuaJIT but neither SDL3, SDL3_ttf nor sol2. When they are
# missing, SDL3 and SDL3_ttf are built from Debian 13's source packages and
# sol2's headers are unpacked from Debian's sol2-dev package. Both come through
# a private apt configuration so the machine's own sources stay untouched.
set -euo pipefail

PREFIX=${PREFIX:-/usr/local}
WORK=${DEPS_DIR:-/var/tmp/luahost-deps}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config libluajit-5.1-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
  libxss-dev libxkbcommon-dev libegl-dev libgl-dev
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core
  xvfb xauth xdotool imagemagick
  libgtest-dev libbenchmark-dev clang-format
)

log() { echo "setup: $*" >&2; }

install_apt_packages() {
  local missing=()
  for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
}

export PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig:$PREFIX/lib/x86_64-linux-gnu/pkgconfig:$PREFIX/share/pkgconfig:${PKG_CONFIG_PATH:-}"

has_pc_version() { pkg-config --exists "$1 >= $2" 2>/dev/null; }
has_sol2() {
  for d in "$PREFIX/include" /usr/include; do
    [ -f "$d/sol/sol.hpp" ] && return 0
  done
  return 1
}

# The mirror comes from the machine's configured Debian source, so no
# registry address is written into the project.
debian_mirror() {
  local uri
  uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null \
        | awk '{print $2}' | grep -v -- '-security' | head -n 1 || true)
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(grep -E '^deb(-src)? ' /etc/apt/sources.list | grep -v -- '-security' \
          | sed -E 's/^deb(-src)? (\[[^]]*\] )?//' | awk '{print $1}' | head -n 1 || true)
  fi
  [ -n "$uri" ] || { echo "setup: no Debian mirror configured in /etc/apt" >&2; exit 1; }
  echo "$uri"
}

APT_OPTS=()
prepare_private_apt() {
  [ ${#APT_OPTS[@]} -gt 0 ] && return
  local mirror dir="$WORK/apt"
  mirror=$(debian_mirror)
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts"
  # Both suites are verified against Debian's archive keyring, so the
  # sources we build and the headers we install are the archive's own.
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat > "$dir/sources.list" <<LIST
deb-src [signed-by=$keyring] $mirror trixie main
deb [signed-by=$keyring arch=all] $mirror sid main
LIST
  APT_OPTS=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/parts"
            -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
            -o "APT::Sandbox::User=root")
  log "updating private package lists"
  apt-get "${APT_OPTS[@]}" update -qq
}

fetch_source() {  # $1 = source package; leaves the .orig tarball's path on stdout
  local pkg=$1 dir="$WORK/src/$pkg"
  mkdir -p "$dir"
  if ! ls "$dir"/*.orig.tar.* >/dev/null 2>&1; then
    prepare_private_apt
    (cd "$dir" && apt-get "${APT_OPTS[@]}" source --download-only -qq "$pkg/trixie" >&2)
  fi
  ls "$dir"/*.orig.tar.* | grep -v '\.asc$' | head -n 1
}

build_cmake_package() {  # $1 = source package, rest = extra CMake options
  local pkg=$1; shift
  local tarball dir="$WORK/src/$pkg"
  tarball=$(fetch_source "$pkg")
  rm -rf "$dir/tree" "$dir/build"
  mkdir -p "$dir/tree"
  tar -xf "$tarball" -C "$dir/tree" --strip-components=1
  log "building $pkg"
  cmake -S "$dir/tree" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@" >/dev/null
  cmake --build "$dir/build"
  $SUDO cmake --install "$dir/build" >/dev/null
  $SUDO ldconfig
}

install_sol2() {
  local dir="$WORK/sol2"
  mkdir -p "$dir"
  prepare_private_apt
  (cd "$dir" && rm -f sol2-dev_*.deb && apt-get "${APT_OPTS[@]}" download -qq sol2-dev)
  rm -rf "$dir/root"
  dpkg-deb -x "$dir"/sol2-dev_*.deb "$dir/root"
  $SUDO mkdir -p "$PREFIX/include"
  $SUDO cp -r "$dir/root/usr/include/sol" "$PREFIX/include/"
  log "installed sol2 headers into $PREFIX/include"
}

install_apt_packages
has_pc_version sdl3 3.2 || build_cmake_package libsdl3 -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
has_pc_version sdl3-ttf 3.2 || build_cmake_package libsdl3-ttf -DSDLTTF_SAMPLES=OFF
has_sol2 || install_sol2
log "dependencies ready"
