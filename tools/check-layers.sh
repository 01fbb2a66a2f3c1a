#!/usr/bin/env bash
# Checks that the folders of src/ stay layers: a file includes only its own
# layer and the ones below it, LuaJIT and sol2 appear only in the script
# layer, and the text field reaches the platform (clipboard, text input,
# keyboard state) only through its platform interface. The launcher of packed
# apps shares only the packed format, and needs nothing but glibc.
#
#   tools/check-layers.sh      (part of `make lint`)
set -euo pipefail
cd "$(dirname "$0")/../src"

LAYERS=(base pack text field host script)
rank() {
  local i
  for i in "${!LAYERS[@]}"; do [ "${LAYERS[i]}" = "$1" ] && echo "$i" && return; done
  echo -1
}

status=0
fail() {
  echo "check-layers: $*" >&2
  status=1
}

for layer in "${LAYERS[@]}"; do
  own=$(rank "$layer")
  for file in "$layer"/*; do
    while IFS= read -r included; do
      target=${included%%/*}
      [ "$(rank "$target")" -le "$own" ] || fail "$file includes $included, a layer above it"
      [ "$(rank "$target")" -ge 0 ] || fail "$file includes $included, outside the layers"
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    if [ "$layer" != script ] && grep -Eq '^#include <(sol/|lua|lauxlib|lualib|luajit)' "$file"; then
      fail "$file includes Lua or sol2, which only the script layer may"
    fi
  done
done

if grep -En 'SDL_(Start|Stop)TextInput|SDL_SetTextInputArea|SDL_GetModState|SDL_[A-Za-z]*Clipboard' field/*; then
  fail "the text field reaches the platform other than through field/FieldPlatform.h (above)"
fi
while IFS= read -r included; do
  [ "$included" = pack/PackFormat.h ] || fail "launcher/ includes $included: it shares only pack/PackFormat.h"
done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' launcher/*)
if grep -En '^#include <(SDL|sol/|lua|lauxlib|lualib|luajit|ft2build|hb)' launcher/* pack/PackFormat.h; then
  fail "the launcher needs only glibc (above)"
fi
if grep -En '^#include <(sol/|lua|lauxlib|lualib|luajit)' main.cpp; then
  fail "main.cpp includes Lua or sol2 (above): ask the script layer"
fi
exit "$status"
