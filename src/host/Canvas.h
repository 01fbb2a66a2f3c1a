// Canvas: the drawing operations of a frame, on the window's renderer and
// the text objects kept for its text engine, with colours from 0..1
// components (base/Color.h). Before the renderer exists and after it is gone
// every operation does nothing.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "text/TextCache.h"

#include <string_view>

class Canvas {
public:
    // Draws on `renderer` and text through `texts`, kept for the renderer's
    // text engine, from now on; null for none.
    void attach(SDL_Renderer* renderer, TextCache* texts);

    void clear(SDL_FColor color);
    void fillRect(float x, float y, float w, float h, float r, float g, float b, float a);
    void outlineRect(float x, float y, float w, float h, float r, float g, float b, float a);
    void line(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
    // `text` with its top-left corner at (x, y), as the text cache draws.
    void text(TTF_Font* font, std::string_view text, float x, float y, SDL_Color color);

private:
    SDL_Renderer* renderer = nullptr;
    TextCache* texts = nullptr;
};
