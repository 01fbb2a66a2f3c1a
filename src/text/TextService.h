// The rules for talking to SDL_ttf, in one place for the script globals and
// the text widget.
//
// - SDL_ttf reads a byte count of 0 as "up to the terminator", so an empty
//   prefix is measured here as 0 without asking it.
// - A string is drawn through a text object of the renderer's text engine,
//   kept between frames by the text cache (TextCache.h), at a whole pixel.
//   The engine hands each glyph to the renderer as a quad sampled from its
//   glyph atlas; a quad at a fraction of a pixel samples across texel edges
//   on GPU renderers, which shows as cut letters and stray marks of the
//   neighbouring glyphs. Dropping the fraction puts text where the software
//   renderer, which truncates, has always put it.
#pragma once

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

// The whole pixel that text given at `position` is drawn at: its floor,
// worked out inline (std::floor is a call into the maths library here, and
// labels are drawn thousands of times a frame). Positions of 2^23 and
// beyond, infinities and NaN are whole already, or stay as they are.
inline float textPixel(float position) {
    if (!(std::fabs(position) < 8388608.0f)) return position;
    const float truncated = static_cast<float>(static_cast<int>(position));
    return truncated > position ? truncated - 1.0f : truncated;
}

}  // namespace textservice
