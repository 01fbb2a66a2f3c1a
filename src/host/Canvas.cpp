// The frame's drawing operations (see Canvas.h).
#include "host/Canvas.h"

#include "base/Color.h"

void Canvas::attach(SDL_Renderer* r, TextCache* t) {
    renderer = r;
    texts = t;
}

void Canvas::clear(SDL_FColor color) {
    if (!renderer) return;
    SDL_SetRenderDrawColorFloat(renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(renderer);
}

void Canvas::fillRect(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRect(renderer, &rect);
}

void Canvas::outlineRect(float x, float y, float w, float h, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderRect(renderer, &rect);
}

void Canvas::line(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    if (!renderer) return;
    setDrawColor(renderer, r, g, b, a);
    SDL_RenderLine(renderer, x1, y1, x2, y2);
}

void Canvas::text(TTF_Font* font, std::string_view bytes, float x, float y, SDL_Color color) {
    if (!renderer || !texts) return;
    texts->draw(font, bytes, x, y, color);
}
