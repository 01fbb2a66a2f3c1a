// FontRegistry: the fonts scripts load, the current font and size, and the
// open handles per point size. Plain C++; the script face calls it.
//
// A font file is read once, at load; every point size is opened from those
// bytes, so a script that animates a size holds one file, not one descriptor
// per size. Handles are shared: the registry holds one per font and size,
// and a text field holds the one it was created with, so a field keeps
// drawing after the script closes its font. The last owner closes the
// handle.
//
// Point sizes outside MIN_FONT_SIZE..MAX_FONT_SIZE (NaN included) are refused.
// Below the range SDL_ttf gives the same 2-pixel font whatever the size;
// above it, glyphs outgrow the renderer's 1024-pixel glyph atlas and every
// draw allocates memory that is never given back.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

// An open font at one size, shared by everything that draws with it.
using FontHandle = std::shared_ptr<TTF_Font>;

class FontRegistry {
public:
    static constexpr float MIN_FONT_SIZE = 1.0f;
    static constexpr float MAX_FONT_SIZE = 500.0f;

    struct TextSize {
        int width = 0;
        int height = 0;
    };

    static bool isUsableFontSize(float size);

    // Registration and the current font. loadFont prints the reason of a
    // failure on standard error and returns nothing.
    std::optional<int> loadFont(const std::string& path, float size);
    bool setFont(int fontId);
    bool setFontSize(float size);
    float getFontSize() const { return currentFontSize; }
    void closeFont(int fontId);
    void closeAll();

    // The handle of a registered font at a size, opened on first use; null
    // for an unknown font or an unusable size.
    TTF_Font* getOrCreateFontAtSize(int fontId, float size);
    TTF_Font* getCurrentFont() const { return currentFont; }
    int getCurrentFontId() const { return currentFontId; }
    FontHandle currentFontHandle() const;

    // Measuring with the current font; neutral results without one.
    TextSize measureText(const std::string& text) const;
    int getFontHeight() const;
    int measureTextToOffset(const std::string& text, int byteOffset) const;
    int getOffsetFromX(const std::string& text, float targetX) const;

    // Observers for tests and diagnostics.
    std::size_t fontCount() const { return fonts.size(); }
    std::size_t sizeCount(int fontId) const;
    int getNextFontId() const { return nextFontId; }

private:
    // The bytes of a font file, kept alive by every handle opened from them.
    using FontFile = std::shared_ptr<const std::string>;

    struct FontEntry {
        std::string path;
        std::map<float, FontHandle> sizeCache;
        FontFile file;
    };

    FontHandle* findHandle(int fontId, float size);
    bool makeCurrent(int fontId, float size);

    std::map<int, FontEntry> fonts;
    int nextFontId = 1;
    int currentFontId = 0;
    float currentFontSize = 16.0f;
    TTF_Font* currentFont = nullptr;
};
