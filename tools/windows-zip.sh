#!/usr/bin/env bash
# Makes luahost-<version>-windows-x86_64.zip in OUT from the Windows build in
# BUILD and the libraries in PREFIX (see `make windows`): luahost.exe, the
# DLLs of SDL3 and SDL3_ttf, the README, the examples and the DejaVu Sans
# font they load. Stops when luahost.exe or a DLL imports a DLL that is
# neither in the zip nor Windows' own.
#
#   tools/windows-zip.sh BUILD PREFIX OUT
set -euo pipefail
[ $# -eq 3 ] || {
  echo "usage: $0 BUILD PREFIX OUT" >&2
  exit 2
}
build=$1 prefix=$2 out=$(cd "$3" && pwd)
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(luahost VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=luahost-$version-windows-x86_64
stage=$build/$name
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/luahost.exe" "$prefix/bin/SDL3.dll" "$prefix/bin/SDL3_ttf.dll" "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll
cp README.md "$stage/"
cp -r examples "$stage/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$stage/examples/"

# Windows' own DLLs: the system's and the C runtime every Windows has.
system_dll() {
  case ${1,,} in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | imm32.dll | \
      winmm.dll | version.dll | setupapi.dll | cfgmgr32.dll | shlwapi.dll | msvcrt.dll | ws2_32.dll | \
      dwmapi.dll | uxtheme.dll | hid.dll | dinput8.dll | dxgi.dll | d3d11.dll | d3d12.dll | uuid.dll | \
      api-ms-win-*) return 0 ;;
    *) return 1 ;;
  esac
}
for binary in "$stage"/*.exe "$stage"/*.dll; do
  x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | while read -r dll; do
    [ -f "$stage/$dll" ] || system_dll "$dll" || {
      echo "windows-zip: $(basename "$binary") needs $dll, which is neither in the zip nor Windows' own" >&2
      exit 1
    }
  done
done

rm -f "$out/$name.zip"
(cd "$build" && zip -qr "$out/$name.zip" "$name")
echo "wrote $out/$name.zip ($(du -k "$out/$name.zip" | cut -f1) KiB)"
