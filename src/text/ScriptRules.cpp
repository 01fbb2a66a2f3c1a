// The script rules (see ScriptRules.h), answered by HarfBuzz's own Unicode
// data, as SDL_ttf's shaping answers them.
#include "text/ScriptRules.h"

#include "base/Utf8.h"

#include <hb.h>

namespace {

hb_script_t scriptOf(std::uint32_t codePoint) {
    const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), codePoint);
    const bool own = script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
    return own ? script : HB_SCRIPT_INVALID;
}

}  // namespace

namespace scriptrules {

bool isRightToLeft(std::uint32_t script) {
    return script != HB_SCRIPT_INVALID &&
           hb_script_get_horizontal_direction(static_cast<hb_script_t>(script)) == HB_DIRECTION_RTL;
}

bool isWrittenEitherWay(std::uint32_t script) {
    return script != HB_SCRIPT_INVALID &&
           hb_script_get_horizontal_direction(static_cast<hb_script_t>(script)) == HB_DIRECTION_INVALID;
}

// HarfBuzz picks the script for a string it is given without one. A byte
// that is not UTF-8 is a replacement character to HarfBuzz, which has no
// script of its own.
ScriptGuess guessScript(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // ASCII first, at a byte's cost: its letters are Latin, the rest
        // has no script of its own.
        const auto byte = static_cast<unsigned char>(s[pos]);
        if (byte < 0x80) {
            if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') return {HB_SCRIPT_LATIN, pos};
            ++pos;
            continue;
        }
        const utf8::Decoded c = utf8::decode(s, pos);
        if (c.length == 0) {
            ++pos;
            continue;
        }
        const hb_script_t script = scriptOf(c.codePoint);
        if (script != HB_SCRIPT_INVALID) return {script, pos};
        pos += c.length;
    }
    return {0, s.size()};
}

bool shapesLeftToRight(std::string_view text) {
    const ScriptGuess guess = guessScript(text);
    return guess.script != HB_SCRIPT_INVALID &&
           hb_script_get_horizontal_direction(static_cast<hb_script_t>(guess.script)) == HB_DIRECTION_LTR;
}

}  // namespace scriptrules
