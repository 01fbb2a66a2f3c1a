// ScriptRules: which script SDL_ttf shapes a string in, and which way that
// script is written. SDL_ttf hands HarfBuzz a string without a script, and
// HarfBuzz takes the one of the string's first character that has a script
// of its own (digits, punctuation, spaces and marks have none); the
// direction follows from the script. The glyph face, the long-line layout
// and the line measure all decide from these rules how SDL_ttf will lay a
// line or a part of it out.
//
// Scripts are HarfBuzz script tags (ISO 15924, as TTF_SetTextScript takes
// them), 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace scriptrules {

// Whether a script is written right to left (Arabic, Hebrew, ...).
bool isRightToLeft(std::uint32_t script);
// Whether a script has no one horizontal direction to HarfBuzz: the old
// scripts written either way (Old Italic, Old Hungarian, Runic, ...).
bool isWrittenEitherWay(std::uint32_t script);

// A script as HarfBuzz picks it for a string (a script tag, 0 for none) and
// the byte of the character that decides it.
struct ScriptGuess {
    std::uint32_t script = 0;
    std::size_t at = 0;
};

// The script SDL_ttf shapes `text` in: that of its first character with a
// script of its own, and where that character is (0 and the text's size
// when none has one).
ScriptGuess guessScript(std::string_view text);

// Whether SDL_ttf shapes `text` left to right in the script of a character
// of it (not in none, which a longer text holding one would change).
bool shapesLeftToRight(std::string_view text);

}  // namespace scriptrules
