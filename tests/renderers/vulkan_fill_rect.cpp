// The smallest program that shows Mesa's software Vulkan driver (lavapipe)
// failing under SDL's vulkan renderer: one filled rectangle, presented. It
// uses SDL3 alone, no code of ours. run.py runs it before the pixel tests;
// when it dies, the vulkan renderer is skipped with that reason. The same
// driver serves SDL's gpu renderer, which draws the same scene fine.
//
// Exit status: 0 drawn and presented, 2 no vulkan renderer here (the
// reason on stderr); a crash ends it with the driver's signal.
#include <SDL3/SDL.h>

#include <cstdio>

int main() {
    if (!SDL_Init(SDL_INIT_VIDEO)) return std::fprintf(stderr, "%s\n", SDL_GetError()), 2;
    SDL_Window* window = SDL_CreateWindow("vulkan fill rect", 320, 240, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, "vulkan") : nullptr;
    if (!renderer) return std::fprintf(stderr, "%s\n", SDL_GetError()), 2;
    for (int frame = 0; frame < 3; ++frame) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        const SDL_FRect rect{10.0f, 10.0f, 50.0f, 50.0f};
        SDL_RenderFillRect(renderer, &rect);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
