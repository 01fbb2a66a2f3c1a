// FallbackFonts: the installed fonts that draw the characters a loaded font
// lacks, found through fontconfig and handed to SDL_ttf as the font's
// fallback fonts (TTF_AddFallbackFont).
//
// Which font. SDL_ttf shapes a string in its font, then shapes each run of
// characters the font has no glyph for in its first fallback font, what
// that one lacks in the next, and so on; what none has is drawn as the
// font's own missing-glyph box. The fonts come from fontconfig's order of
// the installed fonts for the font's family (FcFontSort, as `fc-match -s
// FAMILY` lists it): for each character the font lacks, the first font in
// that order that has it and draws from outlines (a font of bitmaps alone,
// such as Noto Color Emoji, would draw at its one size whatever the text's,
// since SDL_ttf does not scale bitmaps). The fonts a font is given keep that
// order, so a character is drawn from the first of them in fontconfig's
// order that has it: from its own first choice once that is among them.
//
// When. A font gets the fonts a string needs before SDL_ttf lays the string
// out with it: the text cache covers a string when it makes a text object
// for it, the font registry before it measures, a text field when its text
// changes (LineMeasure). Each character is looked up once per font; a
// string of ASCII in a font that has every printable ASCII character costs
// one pass over its bytes. A font becomes one that falls back only through
// enable(): the registry enables the fonts scripts load, unless a script
// asks for its font alone.
//
// Lifetimes and bounds. A fallback font is opened once per file, face and
// point size, from the file's bytes read once, and shared by every font of
// that size that needs it; the fonts that use it hold it (a property of
// theirs whose cleanup SDL_ttf runs when it closes them), so it closes with
// the last of them, and the font registry's bound on open sizes bounds the
// fallback fonts too. A fallback font falls back to nothing itself.
//
// Without fontconfig (the Windows build) no font is found: text draws from
// the loaded font alone, as before.
#pragma once

#include "text/FontRegistry.h"

#include <SDL3_ttf/SDL_ttf.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace fallbackfonts {

// Lets `font` draw the characters it lacks from installed fonts from now on.
void enable(TTF_Font* font);

bool isEnabled(TTF_Font* font);

// Gives `font`, when enabled, the fallback fonts that the characters of
// `text` need.
void cover(TTF_Font* font, std::string_view text);

// The fallback fonts of `font`, in the order SDL_ttf tries them (none for
// a font not enabled), and a count that changes whenever one is added.
const std::vector<FontHandle>& of(TTF_Font* font);
std::uint64_t generation(TTF_Font* font);

}  // namespace fallbackfonts
