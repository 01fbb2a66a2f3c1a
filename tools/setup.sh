#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, in one of three profiles:
#
#   tools/setup.sh run      what building and running luahost needs (`make run`)
#   tools/setup.sh test     that, and what the tests, benchmarks, fuzzer, lint
#                           and format check need besides (`make test` and the
#                           rest)
#   tools/setup.sh windows  what cross-building luahost for 64-bit Windows
#                           needs (`make windows`): mingw-w64, Wine to test
#                           it, and the libraries built for Windows (below),
#                           GoogleTest among them for the unit tests
#
# Idempotent: a second run only checks and returns within seconds.
#
#   DEPS_PREFIX       where SDL3 and SDL3_ttf are built into and sol2's headers
#                     are unpacked when the distribution lacks them
#                     (default /usr/local)
#   SOL2_INCLUDE_DIR  a directory holding sol/sol.hpp to use instead of the
#                     pinned sol2 package
#
# SDL3 and SDL3_ttf: where the distribution offers libsdl3-dev and
# libsdl3-ttf-dev at 3.2 or newer (Debian 13 on), those are installed and
# nothing is built. Elsewhere (Debian 12) they are built from Debian 13's
# source packages, fetched through a private apt configuration so the
# machine's own sources stay untouched, with the options Debian 13 builds
# SDL3 with for a desktop: X11 and Wayland (with libdecor) linked in, D-Bus,
# IBus and Fcitx, and the patches in tools/patches/<source package>/ applied
# (as distributions patch what they ship). Each build records its options and
# patches in DEPS_PREFIX/share/luahost-deps/, so a library built earlier with
# other ones is built again once.
#
# clang-format (test profile): the one the code is formatted with is pinned
# (see tools/format.sh, which also says when a failed download is tried
# again), fetched with npm, which comes from the distribution where the
# machine has none.
#
# Windows: LuaJIT, FreeType, HarfBuzz, SDL3 and SDL3_ttf are cross-built
# with mingw-w64 from Debian 13's source packages (fetched as above) into
# WINDOWS_PREFIX (default $DEPS_DIR/windows), once per machine and again
# when their recipe changes: LuaJIT, FreeType and HarfBuzz as static
# libraries, SDL3 and SDL3_ttf as the DLLs shipped beside luahost.exe.
#
# sol2: Debian has it only in its unstable suite, whose package index moves
# and expires. The one package the project is tested with is fetched from the
# archive's pool by its exact file name and checked against its SHA-256, so no
# index is read and nothing can change under the build.
set -euo pipefail

DEPS_PREFIX=${DEPS_PREFIX:-/usr/local}
WORK=${DEPS_DIR:-/var/tmp/luahost-deps}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

SDL_MIN_VERSION=3.2
SOL2_VERSION=3.5.0-3.1
SOL2_SHA256=a694452e689ed496920f52e4e362ff6c0f3c282096061a29168bbebcf7645543
# The sources of what the Windows build needs besides SDL3 and SDL3_ttf:
# Debian 13's, by the file name of each upstream tarball in the archive's
# pool and its SHA-256 (their package index entries move on with each
# stable update, the tarballs stay).
declare -A WINDOWS_SOURCES=(
  [luajit]="l/luajit luajit_2.1.0+openresty20250117.orig.tar.xz 99ad5fdfa85e08a291454f797f625fbb53f4d2129cac063922255a1fe34ccf1c"
  [freetype]="f/freetype freetype_2.13.3+dfsg.orig.tar.xz 686ec73cbf6783b245dd068a09ce807b729ac0f8a46dd70f7867923c32fdf4de"
  [harfbuzz]="h/harfbuzz harfbuzz_10.2.0.orig.tar.xz 620e3468faec2ea8685d32c46a58469b850ef63040b3565cde05959825b48227"
)

# What building and running the program needs on every distribution: the
# compiler and build tools, the libraries besides SDL3, SDL3_ttf and sol2
# (Xlib and xkbcommon for the host's X11 session), and the fonts the demo
# and examples load.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config libluajit-5.1-dev libfreetype-dev libharfbuzz-dev
  libfontconfig-dev libx11-dev libxkbcommon-dev fonts-dejavu-core
)
# What the tests, benchmarks and tools need besides.
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev valgrind fonts-urw-base35 python3 lua-check
  xvfb xauth xdotool xclip imagemagick
  # real input methods in the end-to-end tests, on a session bus of their own:
  # Korean (Hangul), Japanese (Anthy) and Chinese (pinyin), a font with Hangul,
  # kana and Han for the field they type into, and weston (a compositor
  # without text-input-v3, so that SDL talks to IBus over D-Bus itself)
  ibus ibus-hangul ibus-anthy ibus-libpinyin dbus-daemon x11-utils fonts-droid-fallback weston
  # a second font to fall back to (Devanagari), beside the one with Han: the
  # fallback fonts' order; and colour emoji of bitmaps alone, which text must
  # not fall back to
  fonts-lohit-deva fonts-noto-color-emoji
  # the Wayland suite: a headless compositor, screenshots, typing, the clipboard
  sway grim wtype wl-clipboard xwayland
  libgl1-mesa-dri libegl-mesa0 libgles2 mesa-vulkan-drivers libvulkan1
  # the fuzzer (tools/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-dev
  # the check of the Debian package (`make package`)
  lintian
)
# What building SDL3 and SDL3_ttf from source needs besides: Debian 13's
# build packages for X11, Wayland with libdecor, D-Bus and IBus (SDL's Fcitx
# support speaks D-Bus only, so fcitx-libs-dev adds nothing to it).
SDL_BUILD_PACKAGES=(
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
  libxss-dev libxkbcommon-dev libegl-dev libgl-dev
  libwayland-dev wayland-protocols libdecor-0-dev libdbus-1-dev libibus-1.0-dev
  libfreetype-dev libharfbuzz-dev
)
# What that SDL3 needs to run: the libraries it links, the decoration plugin
# libdecor loads, and the libraries it opens once running (D-Bus, EGL, GL).
# (Debian 13's libsdl3-0 brings these itself.)
SDL_RUN_PACKAGES=(
  libx11-6 libxext6 libxcursor1 libxi6 libxfixes3 libxrandr2 libxss1 libxkbcommon0
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libdecor-0-0 libdecor-0-plugin-1-cairo
  libdbus-1-3 libegl1 libgl1
)
SDL3_OPTIONS=(
  -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_X11_SHARED=OFF
  -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=OFF -DSDL_WAYLAND_LIBDECOR=ON -DSDL_WAYLAND_LIBDECOR_SHARED=OFF
  -DSDL_DBUS=ON -DSDL_IBUS=ON
)
# What SDL_build_config.h of that build must define; a build without one of
# them stops the setup rather than install an SDL3 that lacks it.
SDL3_REQUIRED_FEATURES=(
  SDL_VIDEO_DRIVER_X11 SDL_VIDEO_DRIVER_WAYLAND HAVE_LIBDECOR_H HAVE_DBUS_DBUS_H HAVE_IBUS_IBUS_H
  HAVE_FCITX
)
SDL3_TTF_OPTIONS=(-DSDLTTF_SAMPLES=OFF)

# Cross-building for Windows, and running what was built under Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine64 zip xz-utils)
WINDOWS_PREFIX=${WINDOWS_PREFIX:-$WORK/windows}
export LUAHOST_WINDOWS_PREFIX=$WINDOWS_PREFIX
WINDOWS_TOOLCHAIN="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"
WINDOWS_CMAKE_OPTIONS=(-DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX"
  -DCMAKE_PREFIX_PATH="$WINDOWS_PREFIX")
WINDOWS_FREETYPE_OPTIONS=(-DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON)
WINDOWS_HARFBUZZ_OPTIONS=(-DBUILD_SHARED_LIBS=OFF -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF)
# Debian's SDL3 source leaves out the compiled Direct3D shaders (binaries
# made with Microsoft's shader compilers), so SDL3 for Windows draws with
# OpenGL, Vulkan or its software renderer, and has no GPU API.
WINDOWS_SDL3_OPTIONS=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
  -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_GPU=OFF)
WINDOWS_SDL3_TTF_OPTIONS=(-DBUILD_SHARED_LIBS=ON -DSDLTTF_VENDORED=OFF -DSDLTTF_HARFBUZZ=ON -DSDLTTF_PLUTOSVG=OFF
  -DSDLTTF_SAMPLES=OFF)
WINDOWS_LUAJIT_OPTIONS=(HOST_CC=gcc CROSS=x86_64-w64-mingw32- TARGET_SYS=Windows BUILDMODE=static)
# GoogleTest for the unit tests under Wine, from the sources Debian ships in
# its googletest package.
WINDOWS_GTEST_OPTIONS=(-DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON)

log() { echo "setup: $*" >&2; }
die() {
  echo "setup: $*" >&2
  exit 1
}

# The package lists are refreshed at most once per run, and only when
# something has to be installed or looked up.
APT_UPDATED=""
update_package_lists() {
  [ -n "$APT_UPDATED" ] && return
  $SUDO apt-get update -qq
  APT_UPDATED=1
}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  update_package_lists
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
}

export PKG_CONFIG_PATH="$DEPS_PREFIX/lib/pkgconfig:$DEPS_PREFIX/lib/x86_64-linux-gnu/pkgconfig:$DEPS_PREFIX/share/pkgconfig:${PKG_CONFIG_PATH:-}"

has_pc_version() { pkg-config --exists "$1 >= $2" 2>/dev/null; }

candidate_at_least() { # $1 = package, $2 = version
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ {print $2}')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && dpkg --compare-versions "$candidate" ge "$2"
}

# True when the distribution offers $1 at version $2 or newer; the lists are
# refreshed before a "no", since a machine may have none or old ones.
distribution_offers() {
  candidate_at_least "$1" "$2" && return
  update_package_lists
  candidate_at_least "$1" "$2"
}

# The mirror comes from the machine's configured Debian source, so no
# registry address is written into the project.
debian_mirror() { "$(dirname "$0")/debian-mirror.sh"; }

APT_OPTS=()
prepare_private_apt() {
  [ ${#APT_OPTS[@]} -gt 0 ] && return
  local mirror dir="$WORK/apt"
  mirror=$(debian_mirror)
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts"
  # Verified against Debian's archive keyring, so the sources we build are
  # the archive's own.
  cat >"$dir/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main
LIST
  APT_OPTS=(-o "Dir::Etc::SourceList=$dir/sources.list" -o "Dir::Etc::SourceParts=$dir/parts"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    -o "APT::Sandbox::User=root")
  log "updating private package lists"
  apt-get "${APT_OPTS[@]}" update -qq
}

# Sets SOURCE_TARBALL to the .orig tarball of source package $1. Not run in a
# subshell, so the private lists are read once for both packages.
SOURCE_TARBALL=""
fetch_source() {
  local pkg=$1
  local dir="$WORK/src/$pkg"
  mkdir -p "$dir"
  if ! ls "$dir"/*.orig.tar.* >/dev/null 2>&1; then
    prepare_private_apt
    (cd "$dir" && apt-get "${APT_OPTS[@]}" source --download-only -qq "$pkg/trixie" >&2)
  fi
  for SOURCE_TARBALL in "$dir"/*.orig.tar.*; do
    case $SOURCE_TARBALL in *.asc) ;; *) [ -f "$SOURCE_TARBALL" ] && return ;; esac
  done
  die "no source tarball of $pkg in $dir"
}

# Stops when the configured build at $1 lacks one of SDL3_REQUIRED_FEATURES.
check_sdl3_features() {
  local config missing=()
  config=$(find "$1" -name SDL_build_config.h -print -quit)
  for feature in "${SDL3_REQUIRED_FEATURES[@]}"; do
    grep -q "^#define $feature\b" "$config" || missing+=("$feature")
  done
  [ ${#missing[@]} -eq 0 ] || die "SDL3's configuration lacks ${missing[*]} (see $config)"
}

PATCHES="$(cd "$(dirname "$0")" && pwd)/patches"

# Where a build from source records what it was built with.
build_stamp() { echo "$DEPS_PREFIX/share/luahost-deps/$1.options"; }

# What a build of source package $1 with CMake options $2... is made of: the
# options, and the patches by content.
build_recipe() {
  local pkg=$1
  shift
  echo "$*"
  for patch in "$PATCHES/$pkg"/*.patch; do
    [ -f "$patch" ] && sha256sum "$patch" | awk '{print $1}'
  done
  return 0
}

build_cmake_package() { # $1 = source package, rest = extra CMake options
  local pkg=$1
  shift
  local dir="$WORK/src/$pkg"
  install_packages "${SDL_BUILD_PACKAGES[@]}"
  fetch_source "$pkg"
  rm -rf "$dir/build"
  unpack_tarball "$SOURCE_TARBALL" "$dir/tree" "$pkg"
  log "building $pkg into $DEPS_PREFIX"
  cmake -S "$dir/tree" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" -DCMAKE_PREFIX_PATH="$DEPS_PREFIX" "$@" >/dev/null
  [ "$pkg" != libsdl3 ] || check_sdl3_features "$dir/build"
  cmake --build "$dir/build"
  $SUDO cmake --install "$dir/build" >/dev/null
  $SUDO ldconfig
  $SUDO mkdir -p "$(dirname "$(build_stamp "$pkg")")"
  build_recipe "$pkg" "$@" | $SUDO tee "$(build_stamp "$pkg")" >/dev/null
}

# $1 = pkg-config module, $2 = the distribution's -dev package, $3 = Debian
# source package, rest = CMake options for a build from source. A library
# built here before counts only when it was built with these options.
provide_sdl_library() {
  local module=$1 dev=$2 source=$3
  shift 3
  if has_pc_version "$module" "$SDL_MIN_VERSION"; then
    dpkg-query -W -f='${Status}' "$dev" 2>/dev/null | grep -q "install ok installed" && return
    [ "$(cat "$(build_stamp "$source")" 2>/dev/null)" = "$(build_recipe "$source" "$@")" ] && return
  fi
  if distribution_offers "$dev" "$SDL_MIN_VERSION"; then
    install_packages "$dev"
  else
    log "$dev >= $SDL_MIN_VERSION is not offered here; building $source from source"
    build_cmake_package "$source" "$@"
  fi
}

# Unpacks tarball $1 into $2, with the patches in tools/patches/$3/ applied.
unpack_tarball() {
  local tarball=$1 tree=$2 patches=$PATCHES/$3
  rm -rf "$tree"
  mkdir -p "$tree"
  tar -xf "$tarball" -C "$tree" --strip-components=1
  for patch in "$patches"/*.patch; do
    [ -f "$patch" ] && patch -d "$tree" -p1 --quiet <"$patch"
  done
  return 0
}

# Sets SOURCE_TARBALL to the source of $1 for the Windows build: SDL3's and
# SDL3_ttf's as for Linux, the others pinned (WINDOWS_SOURCES).
fetch_windows_source() {
  local pkg=$1 pool name sha256
  if [ -z "${WINDOWS_SOURCES[$pkg]:-}" ]; then
    fetch_source "$pkg"
    return
  fi
  read -r pool name sha256 <<<"${WINDOWS_SOURCES[$pkg]}"
  mkdir -p "$WORK/src/$pkg"
  SOURCE_TARBALL="$WORK/src/$pkg/$name"
  fetch_pinned "$SOURCE_TARBALL" "$pool" "$sha256" "the source $name" "put it into $WORK/src/$pkg by hand and run again"
}

# A Windows build's recipe: the options, the patches and the toolchain file.
windows_recipe() {
  build_recipe "windows-$@"
  sha256sum "$WINDOWS_TOOLCHAIN" | awk '{print $1}'
}

# Whether the Windows build of $1 was made with the recipe $2... already.
windows_built() {
  [ "$(cat "$WINDOWS_PREFIX/share/luahost-deps/$1.options" 2>/dev/null)" = "$(windows_recipe "$@")" ]
}

windows_stamp() {
  mkdir -p "$WINDOWS_PREFIX/share/luahost-deps"
  windows_recipe "$@" >"$WINDOWS_PREFIX/share/luahost-deps/$1.options"
}

build_windows_cmake_package() { # $1 = source package, rest = CMake options
  local pkg=$1
  shift
  windows_built "$pkg" "$@" && return
  local dir="$WORK/src/$pkg"
  fetch_windows_source "$pkg"
  unpack_tarball "$SOURCE_TARBALL" "$dir/tree-windows" "windows-$pkg"
  log "building $pkg for Windows into $WINDOWS_PREFIX"
  rm -rf "$dir/build-windows"
  cmake -S "$dir/tree-windows" -B "$dir/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${WINDOWS_CMAKE_OPTIONS[@]}" "$@" >/dev/null
  cmake --build "$dir/build-windows"
  cmake --install "$dir/build-windows" >/dev/null
  windows_stamp "$pkg" "$@"
}

# LuaJIT builds with its own Makefile; the library, its headers and a
# pkg-config file go where `make install` would put them.
build_windows_luajit() {
  windows_built luajit "${WINDOWS_LUAJIT_OPTIONS[@]}" && return
  local tree="$WORK/src/luajit/tree-windows" version
  fetch_windows_source luajit
  unpack_tarball "$SOURCE_TARBALL" "$tree" windows-luajit
  log "building luajit for Windows into $WINDOWS_PREFIX"
  make -C "$tree" -j2 "${WINDOWS_LUAJIT_OPTIONS[@]}" >/dev/null
  mkdir -p "$WINDOWS_PREFIX/include/luajit-2.1" "$WINDOWS_PREFIX/lib/pkgconfig"
  cp "$tree"/src/{lua.h,lualib.h,lauxlib.h,luaconf.h,lua.hpp,luajit.h} "$WINDOWS_PREFIX/include/luajit-2.1/"
  cp "$tree/src/libluajit.a" "$WINDOWS_PREFIX/lib/libluajit-5.1.a"
  version=$(sed -n 's/^#define LUAJIT_VERSION[[:space:]]*"LuaJIT \([^"]*\)"/\1/p' "$tree/src/luajit.h")
  cat >"$WINDOWS_PREFIX/lib/pkgconfig/luajit.pc" <<PC
prefix=$WINDOWS_PREFIX
Name: LuaJIT
Description: Just-in-time compiler for Lua (static, for Windows)
Version: ${version:-2.1}
Libs: -L\${prefix}/lib -lluajit-5.1
Cflags: -I\${prefix}/include/luajit-2.1
PC
  windows_stamp luajit "${WINDOWS_LUAJIT_OPTIONS[@]}"
}

# GoogleTest's sources are the googletest package's (/usr/src/googletest);
# built again when that package changes.
build_windows_googletest() {
  install_packages googletest
  local version build="$WORK/src/googletest/build-windows"
  version=$(dpkg-query -W -f='${Version}' googletest)
  windows_built googletest "$version" "${WINDOWS_GTEST_OPTIONS[@]}" && return
  log "building googletest $version for Windows into $WINDOWS_PREFIX"
  rm -rf "$build"
  cmake -S /usr/src/googletest -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${WINDOWS_CMAKE_OPTIONS[@]}" \
    "${WINDOWS_GTEST_OPTIONS[@]}" >/dev/null
  cmake --build "$build"
  cmake --install "$build" >/dev/null
  windows_stamp googletest "$version" "${WINDOWS_GTEST_OPTIONS[@]}"
}

setup_windows() {
  install_packages cmake ninja-build pkg-config "${WINDOWS_PACKAGES[@]}"
  build_windows_luajit
  build_windows_cmake_package freetype "${WINDOWS_FREETYPE_OPTIONS[@]}"
  build_windows_cmake_package harfbuzz "${WINDOWS_HARFBUZZ_OPTIONS[@]}"
  build_windows_cmake_package libsdl3 "${WINDOWS_SDL3_OPTIONS[@]}"
  build_windows_cmake_package libsdl3-ttf "${WINDOWS_SDL3_TTF_OPTIONS[@]}"
  build_windows_googletest
  has_sol2 || install_sol2
  log "dependencies ready (windows, in $WINDOWS_PREFIX)"
}

has_sol2() {
  for d in ${SOL2_INCLUDE_DIR:-} "$DEPS_PREFIX/include" /usr/include; do
    [ -f "$d/sol/sol.hpp" ] && return 0
  done
  return 1
}

# Fetches file $1 from the archive's pool folder $2 by its exact name, or
# reuses an earlier download that still matches the SHA-256 $3; stops with
# one line naming it as $4 when that cannot be done, and what to do then
# ($5).
fetch_pinned() {
  local file=$1 pool=$2 sha256=$3 what=$4 instead=$5 name mirror log
  echo "$sha256  $file" | sha256sum --check --status 2>/dev/null && return
  name=$(basename "$file")
  log="$file.download.log"
  mirror=$(debian_mirror)
  rm -f "$file"
  if /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file \
    "$mirror/pool/main/$pool/$name" "$file" "SHA256:$sha256" >"$log" 2>&1; then
    return
  fi
  local reason="could not be downloaded"
  grep -q '404' "$log" && reason="is no longer in the Debian archive"
  grep -q 'Hash Sum mismatch' "$log" && reason="does not match the recorded SHA-256 $sha256"
  die "$what $reason (details: $log); $instead"
}

install_sol2() {
  local dir="$WORK/sol2"
  local deb="$dir/sol2-dev_${SOL2_VERSION}_all.deb"
  mkdir -p "$dir"
  fetch_pinned "$deb" s/sol2 "$SOL2_SHA256" "sol2-dev $SOL2_VERSION" \
    "install sol2 3.x headers by hand and run again with SOL2_INCLUDE_DIR=<directory that holds sol/sol.hpp>"
  rm -rf "$dir/root"
  dpkg-deb -x "$deb" "$dir/root"
  $SUDO mkdir -p "$DEPS_PREFIX/include"
  $SUDO cp -r "$dir/root/usr/include/sol" "$DEPS_PREFIX/include/"
  log "installed sol2 $SOL2_VERSION headers into $DEPS_PREFIX/include"
}

PROFILE=${1:-}
case $PROFILE in
  run | test | windows) ;;
  *) die "usage: $0 run|test|windows" ;;
esac

# One set-up at a time: two at once (make in two checkouts) would build SDL3
# in the same folder, each wiping what the other had configured, and
# install a library built with a broken configuration.
mkdir -p "$WORK"
exec 8>"$WORK/setup.lock"
flock 8

if [ "$PROFILE" = windows ]; then
  setup_windows
  exit 0
fi

install_packages "${RUN_PACKAGES[@]}"
provide_sdl_library sdl3 libsdl3-dev libsdl3 "${SDL3_OPTIONS[@]}"
provide_sdl_library sdl3-ttf libsdl3-ttf-dev libsdl3-ttf "${SDL3_TTF_OPTIONS[@]}"
[ -f "$(build_stamp libsdl3)" ] && install_packages "${SDL_RUN_PACKAGES[@]}"
has_sol2 || install_sol2
if [ "$PROFILE" = test ]; then
  install_packages "${TEST_PACKAGES[@]}"
  command -v npm >/dev/null || install_packages npm ca-certificates
  "$(dirname "$0")/format.sh" install
fi
log "dependencies ready ($PROFILE)"
