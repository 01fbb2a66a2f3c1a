#include "support/TestSupport.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

bool isLetter(std::uint32_t codePoint) {
    struct Range {
        std::uint32_t first, last;
    };
    // Latin-1's letters leave out the multiplication and division signs.
    static const Range LETTERS[] = {
        {'A', 'Z'},     {'a', 'z'},     {0xC0, 0xD6},   {0xD8, 0xF6},     {0xF8, 0x24F},
        {0x370, 0x3FF}, {0x400, 0x52F}, {0x5D0, 0x5EA}, {0x4E00, 0x9FFF},
    };
    for (const Range& r : LETTERS)
        if (codePoint >= r.first && codePoint <= r.last) return true;
    return false;
}

}  // namespace

const char* const SANS_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const MONO_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

void useHeadlessDrivers() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

FontHandle openFont(const char* path, float size) {
    std::size_t length = 0;
    void* data = SDL_LoadFile(path, &length);
    if (!data) return nullptr;
    auto file = std::make_shared<const std::string>(static_cast<const char*>(data), length);
    SDL_free(data);
    return OpenFont::open(std::move(file), size);
}

Graphics::Graphics(float fontSize, const char* fontPath) {
    useHeadlessDrivers();
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) return;
    window = SDL_CreateWindow("test", 800, 600, 0);
    if (!window) return;
    renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer) return;
    engine = TTF_CreateRendererTextEngine(renderer);
    if (engine) texts = std::make_unique<TextCache>(engine);
    fontHandle = openFont(fontPath, fontSize);
    if (fontHandle) font = fontHandle->ttf();
}

Graphics::~Graphics() {
    texts.reset();
    fontHandle.reset();
    if (engine) TTF_DestroyRendererTextEngine(engine);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
}

PixelBuffer::PixelBuffer(SDL_Renderer* renderer) {
    SDL_Surface* raw = SDL_RenderReadPixels(renderer, nullptr);
    if (!raw) return;
    surface = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(raw);
}

PixelBuffer::~PixelBuffer() {
    if (surface) SDL_DestroySurface(surface);
}

int PixelBuffer::width() const { return surface ? surface->w : 0; }
int PixelBuffer::height() const { return surface ? surface->h : 0; }

Rgba PixelBuffer::at(int x, int y) const {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a);
    return {r, g, b, a};
}

int PixelBuffer::count(const Rgba& colour, int x, int y, int w, int h) const {
    int n = 0;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            if (px >= 0 && py >= 0 && px < width() && py < height() && at(px, py) == colour) ++n;
    return n;
}

std::vector<Rgba> PixelBuffer::rows(int w, int h) const {
    std::vector<Rgba> all;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) all.push_back(at(x, y));
    return all;
}

void pushKey(Uint32 type, SDL_Keycode key, SDL_Keymod mod) {
    SDL_Event e{};
    e.type = type;
    e.key.key = key;
    e.key.mod = mod;
    e.key.down = type == SDL_EVENT_KEY_DOWN;
    SDL_PushEvent(&e);
}

namespace {

// A pushed text event carries only a pointer, so the bytes are kept alive
// until the event has surely been handled.
const char* keptText(const char* text) {
    static std::string storage[8];
    static int next = 0;
    std::string& slot = storage[next++ % 8];
    slot = text;
    return slot.c_str();
}

}  // namespace

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = keptText(text);
    SDL_PushEvent(&e);
}

void pushComposition(const char* text, int cursor) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_EDITING;
    e.edit.text = keptText(text);
    e.edit.start = cursor;
    e.edit.length = 0;
    SDL_PushEvent(&e);
}

void pushButton(Uint32 type, float x, float y, Uint8 button, SDL_MouseID which) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    SDL_PushEvent(&e);
}

void pushFinger(Uint32 type, SDL_FingerID id, float x, float y, float dx, float dy, float pressure) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerID = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    e.tfinger.pressure = pressure;
    SDL_PushEvent(&e);
}

void pushMotion(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

int prefixWidth(TTF_Font* font, const std::string& text, std::size_t len) {
    if (len == 0) return 0;
    int w = 0, h = 0;
    TTF_GetStringSize(font, text.data(), len, &w, &h);
    return w;
}

int offsetFromX(TTF_Font* font, const std::string& text, float x) {
    if (!font || text.empty() || !(x > 0.0f)) return 0;
    std::vector<std::size_t> boundaries;
    for (std::size_t b = 0; b < text.size(); b = utf8::characterEnd(text, b)) boundaries.push_back(b);
    boundaries.push_back(text.size());
    const auto width = [&](std::size_t n) { return static_cast<float>(prefixWidth(font, text, n)); };
    const auto after =
        std::partition_point(boundaries.begin() + 1, boundaries.end(), [&](std::size_t b) { return width(b) <= x; });
    const std::size_t before = *(after - 1);
    if (after == boundaries.end()) return static_cast<int>(before);
    return static_cast<int>(x > (width(before) + width(*after)) / 2.0f ? *after : before);
}

int tabStop(TTF_Font* font) { return 8 * prefixWidth(font, " ", 1); }

std::vector<TabbedRun> tabbedRuns(TTF_Font* font, const std::string& line) {
    std::vector<TabbedRun> runs;
    int x = 0;
    for (std::size_t from = 0;;) {
        const std::size_t tab = std::min(line.find('\t', from), line.size());
        runs.push_back({from, tab - from, x});
        if (tab == line.size()) return runs;
        const int end = x + prefixWidth(font, line.substr(from, tab - from), tab - from);
        x = (end / tabStop(font) + 1) * tabStop(font);
        from = tab + 1;
    }
}

int tabbedWidth(TTF_Font* font, const std::string& line, std::size_t len) {
    for (const TabbedRun& run : tabbedRuns(font, line)) {
        if (len <= run.offset + run.length) {
            return run.x + prefixWidth(font, line.substr(run.offset, run.length), len - run.offset);
        }
    }
    return 0;
}

bool layoutMeantToAnswer(std::string_view line, std::size_t n) {
    if (n > line.size() || (n < line.size() && utf8::isContinuation(line[n]))) return false;
    for (std::size_t i = 0; i < line.size();) {
        const utf8::Decoded c = utf8::decode(line, i);
        if (c.length == 0) return false;
        if (isLetter(c.codePoint)) return n > i;
        i += c.length;
    }
    return true;
}

void PrintTo(const Rgba& c, std::ostream* os) { *os << c; }

}  // namespace testsupport

std::ostream& operator<<(std::ostream& os, const testsupport::Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// LeakSanitizer asks a program for its own suppressions through this hook;
// the test programs (the unit tests and the long-line fuzzer) give it the
// leaks that are not the host's to free. Debian 13's fontconfig (2.15)
// leaves three of its own allocations, 320 bytes, unfreed once a process
// first asks it for a family's fonts (src/text/FallbackFonts.cpp), though
// the host destroys the font set and the configuration it was given; they
// are the same three at exit however much text follows. Not seen with
// Debian 12's fontconfig (2.14).
#if defined(__SANITIZE_ADDRESS__)
#define LUAHOST_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUAHOST_LEAKS_CHECKED 1
#endif
#endif
#ifdef LUAHOST_LEAKS_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
