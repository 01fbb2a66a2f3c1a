// FontRegistry: the fonts scripts load, the current font and size, and the
// open handles per point size. Plain C++; the script face calls it.
//
// A font file is read once, at load; every point size is opened from those
// bytes, so a script that animates a size holds one file, not one descriptor
// per size. Loads share the bytes of a file: files are known by their
// contents, so loading one file a thousand times (under any name) holds it
// once, and a file rewritten since its last load gives its new bytes. The
// registry keeps only weak references to the bytes; every font opened from
// them holds them. Handles are shared: the registry holds one per font and
// size, and a text field holds the one it was created with, so a field keeps
// drawing (and measuring from the font's bytes) after the script closes its
// font. The last owner closes the handle.
//
// The registry keeps at most KEPT_SIZES open sizes (of all its fonts
// together) beside the current one: a script that animates a size opens a
// new one every frame, each holding its glyph caches. Beyond the bound the
// least recently used size is closed, one at a time, and opened again from
// the bytes when asked for once more; ids and answers stay as they were.
// A text field keeps its own handle, so a size closed here goes on drawing
// there.
//
// A relative path that names no file from the working directory is looked
// for in the fallback folder next (the host gives the script's own folder),
// so an app finds its fonts from wherever it is started.
//
// Point sizes outside MIN_FONT_SIZE..MAX_FONT_SIZE (NaN included) are refused.
// Below the range SDL_ttf gives the same 2-pixel font whatever the size;
// above it, glyphs outgrow the renderer's 1024-pixel glyph atlas and every
// draw allocates memory that is never given back.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// The bytes of a font file, shared by every font opened from them.
using FontFile = std::shared_ptr<const std::string>;

// A font open at one size, with the bytes it was opened from: SDL_ttf reads
// glyphs from them as it needs them, and the long-line layout reads the
// font from them too.
class OpenFont {
public:
    // Face `face` of `file` opened at `size`; null, with SDL's error set,
    // when SDL_ttf cannot open it.
    static std::shared_ptr<const OpenFont> open(FontFile file, float size, int face = 0);
    ~OpenFont();
    OpenFont(const OpenFont&) = delete;
    OpenFont& operator=(const OpenFont&) = delete;

    TTF_Font* ttf() const { return font; }
    const FontFile& file() const { return bytes; }

private:
    OpenFont(TTF_Font* font, FontFile bytes);

    TTF_Font* font;
    FontFile bytes;
};

// An open font shared by everything that draws with it; the last owner
// closes it.
using FontHandle = std::shared_ptr<const OpenFont>;

class FontRegistry {
public:
    static constexpr float MIN_FONT_SIZE = 1.0f;
    static constexpr float MAX_FONT_SIZE = 500.0f;
    static constexpr std::size_t KEPT_SIZES = 64;

    struct TextSize {
        int width = 0;
        int height = 0;
    };

    static bool isUsableFontSize(float size);

    // Registration and the current font. loadFont prints the reason of a
    // failure on standard error and returns nothing. Every size of a font
    // loaded with `fallback` draws the characters it lacks from installed
    // fonts (FallbackFonts.h); without it, from the font alone.
    std::optional<int> loadFont(const std::string& path, float size, bool fallback = true);
    // Where relative paths are looked for when they name no file from the
    // working directory; empty for nowhere else.
    void setFallbackFolder(std::string folder) { fallbackFolder = std::move(folder); }
    bool setFont(int fontId);
    bool setFontSize(float size);
    float getFontSize() const { return currentFontSize; }
    void closeFont(int fontId);
    void closeAll();

    // The handle of a registered font at a size, opened on first use; null
    // for an unknown font or an unusable size.
    TTF_Font* getOrCreateFontAtSize(int fontId, float size);
    TTF_Font* getCurrentFont() const { return currentFont; }
    // Call where text is about to be drawn with the current font: without
    // one, says once on standard error that text draws nothing until a font
    // is loaded.
    void noticeIfNoFont() {
        if (!currentFont && !noFontNoticed) noticeNoFont();
    }
    int getCurrentFontId() const { return currentFontId; }
    FontHandle currentFontHandle() const;

    // Measuring with the current font; neutral results without one.
    TextSize measureText(const std::string& text) const;
    int getFontHeight() const;
    int measureTextToOffset(const std::string& text, int byteOffset) const;
    int getOffsetFromX(const std::string& text, float targetX) const;

    // Observers for tests and diagnostics: the fonts, and the sizes open of
    // one font or of all.
    std::size_t fontCount() const { return fonts.size(); }
    std::size_t sizeCount(int fontId) const;
    std::size_t sizeCount() const { return openSizes; }
    int getNextFontId() const { return nextFontId; }

private:
    // One open size and its last use, a tick of `useClock`.
    struct OpenSize {
        FontHandle handle;
        std::uint64_t used = 0;
    };
    struct FontEntry {
        std::string path;
        std::map<float, OpenSize> sizeCache;
        FontFile file;
        bool fallback = true;
    };

    void noticeNoFont();
    FontHandle* findHandle(int fontId, float size);
    TTF_Font* keepSize(FontEntry& entry, float size, FontHandle font);
    void closeLeastRecentlyUsedSize();
    bool makeCurrent(int fontId, float size);
    std::string locate(const std::string& path) const;
    FontFile readFontFile(const std::string& path);
    FontFile findOpenFile(std::size_t key, std::string_view bytes) const;
    void forgetClosedFiles();

    std::string fallbackFolder;
    std::map<int, FontEntry> fonts;
    // The bytes of the files loaded, by a hash of their contents, for as
    // long as a font uses them.
    std::unordered_multimap<std::size_t, std::weak_ptr<const std::string>> openFiles;
    int nextFontId = 1;
    int currentFontId = 0;
    float currentFontSize = 16.0f;
    TTF_Font* currentFont = nullptr;
    bool noFontNoticed = false;
    std::size_t openSizes = 0;
    std::uint64_t useClock = 0;
};
