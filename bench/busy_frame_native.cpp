// The scene of busy_frame.lua written straight against SDL3 and SDL3_ttf:
// what a frame of 2,000 rectangles and 2,000 short strings costs without a
// script. tools/scene_cost.py counts the instructions of both per frame; the
// difference is the price of calling the host from Lua.
//
// It does what the host does around the scene, and no more: one resizable
// window with the renderer SDL picks, its event queue drained, the frame
// cleared, drawn and presented, a 16 ms pause. Colours become 8-bit channels
// as the script globals convert them. Each string is shaped every frame
// (its text object made, drawn and destroyed), or with `kept` shaped once:
// its text object made on the first frame and drawn on every frame, the
// least that drawing a kept object can cost.
//
//   busy_frame_native FRAMES [kept]
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Uint8 channel(float value) { return static_cast<Uint8>(value * 255.0f); }

// `kept` holds the text object of each label, or is empty: then each is made
// and destroyed here.
void drawScene(SDL_Renderer* renderer, TTF_TextEngine* engine, TTF_Font* font, const std::vector<std::string>& labels,
               const std::vector<TTF_Text*>& kept) {
    for (int i = 1; i <= 2000; ++i) {
        const auto x = static_cast<float>(((i - 1) % 20) * 40);
        const auto y = static_cast<float>(std::floor((i - 1) / 20.0) * 6.0);
        SDL_SetRenderDrawColor(renderer, channel(0.2f), channel(0.3f + static_cast<float>(i % 7) * 0.1f), channel(0.8f),
                               channel(1.0f));
        const SDL_FRect rect{x, y, 38.0f, 5.0f};
        SDL_RenderFillRect(renderer, &rect);
        const std::string& label = labels[static_cast<std::size_t>(i - 1)];
        TTF_Text* text = kept.empty() ? TTF_CreateText(engine, font, label.data(), label.size())
                                      : kept[static_cast<std::size_t>(i - 1)];
        if (!text) continue;
        TTF_SetTextColor(text, 255, 255, 255, 255);
        TTF_DrawRendererText(text, x, y);
        if (kept.empty()) TTF_DestroyText(text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const bool keep = argc > 2 && std::string(argv[2]) == "kept";
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_Window* window = SDL_CreateWindow("busy frame", 800, 600, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, nullptr) : nullptr;
    TTF_TextEngine* engine = renderer ? TTF_CreateRendererTextEngine(renderer) : nullptr;
    TTF_Font* font = engine ? TTF_OpenFont(FONT_PATH, 12.0f) : nullptr;
    if (!font) return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;

    std::vector<std::string> labels;
    for (int i = 1; i <= 2000; ++i) labels.push_back("item " + std::to_string(i));
    std::vector<TTF_Text*> kept;
    if (keep)
        for (const std::string& label : labels)
            kept.push_back(TTF_CreateText(engine, font, label.data(), label.size()));
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        SDL_SetRenderDrawColorFloat(renderer, 0.1f, 0.1f, 0.15f, 1.0f);
        SDL_RenderClear(renderer);
        drawScene(renderer, engine, font, labels, kept);
        SDL_RenderPresent(renderer);
        SDL_Delay(16);
    }
    for (TTF_Text* text : kept) TTF_DestroyText(text);
    TTF_CloseFont(font);
    TTF_DestroyRendererTextEngine(engine);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
