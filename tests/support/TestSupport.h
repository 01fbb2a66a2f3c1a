// Shared helpers for tests and benchmarks: a real SDL video subsystem on the
// dummy driver with a software renderer, SDL_ttf with a DejaVu font, and
// pixel read-back.
#pragma once

#include "text/FontRegistry.h"
#include "text/TextCache.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Paths of the DejaVu fonts that fonts-dejavu-core installs.
extern const char* const SANS_PATH;
extern const char* const MONO_PATH;

// Selects the dummy video driver and the software renderer for everything
// created afterwards in this process (also by an Application).
void useHeadlessDrivers();

// The font file at `path` opened at `size` from its bytes, as the host opens
// fonts; null when it cannot be.
FontHandle openFont(const char* path, float size);

// A window, software renderer, text engine with the text objects kept for
// it, and one open font, released in reverse order (the font closes with its last owner: widgets given it must
// go first). Construct inside a test; check ok() first.
class Graphics {
public:
    explicit Graphics(float fontSize = 16.0f, const char* fontPath = SANS_PATH);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool ok() const { return window && renderer && engine && font; }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    TTF_TextEngine* engine = nullptr;
    std::unique_ptr<TextCache> texts;
    FontHandle fontHandle;
    TTF_Font* font = nullptr;
};

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Lets test failures print colours as "(r,g,b,a)".
void PrintTo(const Rgba& c, std::ostream* os);

// Reads the whole render target back. The surface is owned by the caller's
// PixelBuffer and freed with it.
class PixelBuffer {
public:
    explicit PixelBuffer(SDL_Renderer* renderer);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    bool ok() const { return surface != nullptr; }
    int width() const;
    int height() const;
    Rgba at(int x, int y) const;
    // Number of pixels inside the rectangle that have exactly this colour.
    int count(const Rgba& colour, int x, int y, int w, int h) const;
    // The pixels of the top-left `w` by `h`, row by row, to compare whole.
    std::vector<Rgba> rows(int w, int h) const;

private:
    SDL_Surface* surface = nullptr;
};

// Real input events put on SDL's queue, as the platform would.
void pushKey(Uint32 type, SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE);
void pushText(const char* text);
// What an input method is composing, its cursor `cursor` characters in.
void pushComposition(const char* text, int cursor);
// `which` is the mouse; SDL_TOUCH_MOUSEID marks SDL's mouse copy of a touch.
void pushButton(Uint32 type, float x, float y, Uint8 button = SDL_BUTTON_LEFT, SDL_MouseID which = 0);
void pushFinger(Uint32 type, SDL_FingerID id, float x, float y, float dx, float dy, float pressure);
void pushMotion(float x, float y);

// One change of a text: `len` bytes from `pos` replaced by `replacement`.
struct TextEdit {
    int pos, len;
    const char* replacement;
};

// Width in pixels of the first `len` bytes of `text` in `font` (0 for len 0).
int prefixWidth(TTF_Font* font, const std::string& text, std::size_t len);

// The offset of the character boundary of `text` whose width in `font` is
// nearest `x`, a tie going left, by SDL_ttf's widths of the text's own
// prefixes: where a press at `x` belongs.
int offsetFromX(TTF_Font* font, const std::string& text, float x);

// Tabs as the field places them, written out plainly for comparing: the
// distance between stops (eight spaces of `font`); each run between the
// tabs of `line` (its bytes and the x it stands at: each tab takes the pen
// to the first stop right of the run before it, measured by SDL_ttf on its
// own); and the width of the first `len` bytes of `line` so placed.
struct TabbedRun {
    std::size_t offset, length;
    int x;
};
int tabStop(TTF_Font* font);
std::vector<TabbedRun> tabbedRuns(TTF_Font* font, const std::string& line);
int tabbedWidth(TTF_Font* font, const std::string& line, std::size_t len);

// Whether the layout of a long line it accepted (well-formed UTF-8) is meant
// to give the width of the first `n` bytes: wherever `n` ends a character,
// except for a prefix without the line's first letter, which SDL_ttf would
// shape in another script than the whole line. Letters are told by code
// point ranges that cover the scripts the tests use (Latin, Greek,
// Cyrillic, Hebrew, Han); digits, punctuation, symbols and marks have no
// script of their own.
bool layoutMeantToAnswer(std::string_view line, std::size_t n);

}  // namespace testsupport

std::ostream& operator<<(std::ostream& os, const testsupport::Rgba& c);
