// Colour conversion shared by the drawing globals and the text widget.
#pragma once

#include <SDL3/SDL.h>

// Turns a colour component from 0..1 into an 8-bit channel: times 255,
// truncated toward zero (0.5 gives 127). Components outside 0..1 (and NaN)
// are clamped, so no out-of-range float is ever converted to an integer.
inline Uint8 colorChannel(float component) {
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<Uint8>(scaled);
}

inline SDL_Color makeColor(float r, float g, float b, float a) {
    return SDL_Color{colorChannel(r), colorChannel(g), colorChannel(b), colorChannel(a)};
}

// Sets the renderer's draw colour from 0..1 components, converted as above.
inline void setDrawColor(SDL_Renderer* renderer, float r, float g, float b, float a) {
    SDL_SetRenderDrawColor(renderer, colorChannel(r), colorChannel(g), colorChannel(b), colorChannel(a));
}
