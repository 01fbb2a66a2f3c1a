// The rules for talking to SDL_ttf, in one place for the script globals and
// the text widget.
//
// - SDL_ttf reads a byte count of 0 as "up to the terminator", so an empty
//   prefix is measured here as 0 without asking it.
// - A string is drawn through a short-lived text object of the renderer's
//   text engine: created, coloured, drawn, destroyed, at a whole pixel. The
//   engine hands each glyph to the renderer as a quad sampled from its glyph
//   atlas; a quad at a fraction of a pixel samples across texel edges on GPU
//   renderers, which shows as cut letters and stray marks of the neighbouring
//   glyphs. Dropping the fraction puts text where the software renderer,
//   which truncates, has always put it.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace textservice {

// Width in pixels of the first `length` bytes of `text` (0 for no bytes or
// no font).
inline int prefixWidth(TTF_Font* font, std::string_view text, std::size_t length) {
    if (!font || length == 0) return 0;
    int w = 0;
    int h = 0;
    TTF_GetStringSize(font, text.data(), length, &w, &h);
    return w;
}

// Height in pixels of `text` as laid out by the font (0 for empty text).
inline int textHeight(TTF_Font* font, std::string_view text) {
    if (!font || text.empty()) return 0;
    int w = 0;
    int h = 0;
    TTF_GetStringSize(font, text.data(), text.size(), &w, &h);
    return h;
}

// The whole pixel that text given at `position` is drawn at.
inline float textPixel(float position) { return std::floor(position); }

// Draws `text` with its top-left corner at the whole pixel at or above and
// left of (x, y), shaped in `script` (an ISO 15924 tag; 0 lets SDL_ttf take
// the script of the first character that has one).
inline void drawString(TTF_TextEngine* engine, TTF_Font* font, std::string_view text, float x, float y, SDL_Color color,
                       Uint32 script = 0) {
    if (!engine || !font) return;
    TTF_Text* object = TTF_CreateText(engine, font, text.data(), text.size());
    if (!object) return;
    if (script != 0) TTF_SetTextScript(object, script);
    TTF_SetTextColor(object, color.r, color.g, color.b, color.a);
    TTF_DrawRendererText(object, textPixel(x), textPixel(y));
    TTF_DestroyText(object);
}

}  // namespace textservice
