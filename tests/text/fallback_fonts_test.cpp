// Fallback fonts: a character the loaded font lacks is measured and drawn
// from the installed font fontconfig puts first for it (Droid Sans Fallback
// for Han), on the pixels that font draws it on alone, whatever was drawn
// before; an emoji only a font of bitmaps has (Noto Color Emoji, which
// SDL_ttf would draw 109 pixels high at any size) stays the font's own
// missing-glyph box; a font loaded without fallback draws its own
// missing-glyph box; a fallback font is opened once per file and size,
// shared, and closes with the last font that uses it; a long line is as
// high as its fallback glyphs make it.
#include "support/TestSupport.h"
#include "text/FallbackFonts.h"
#include "text/FontRegistry.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/TextService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

const char* const DROID_PATH = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
const std::string HAN = "\xe4\xb8\xad\xe6\x96\x87";  // two Han characters
const std::string CRAB = "\xf0\x9f\xa6\x80";         // U+1F980, in no DejaVu font
const std::string KA = "\xe0\xa4\x95";               // U+0915, Devanagari, in Lohit Devanagari

std::vector<Rgba> drawn(testsupport::Graphics& gfx, TTF_Font* font, const std::string& text) {
    SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
    SDL_RenderClear(gfx.renderer);
    gfx.texts->draw(font, text, 10.0f, 10.0f, SDL_Color{255, 255, 255, 255});
    return PixelBuffer(gfx.renderer).rows(400, 200);
}

// A window with its text cache, and a registry of fonts.
class FallbackFontsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gfx.ok()); }

    // The font at `path` loaded at `size`; null when it cannot be.
    TTF_Font* loadedAt(const char* path, float size) {
        const auto id = fonts.loadFont(path, size);
        return id ? fonts.getOrCreateFontAtSize(*id, size) : nullptr;
    }

    testsupport::Graphics gfx{24.0f};
    FontRegistry fonts;
};

// A text the font lacks and the font that draws it (the font itself, with
// its missing-glyph box, for null).
struct Case {
    const char* what;
    std::string text;
    const char* fallbackPath;
};

const std::vector<Case> CASES = {
    {"Han", HAN, DROID_PATH},
    {"an emoji only a colour font of bitmaps has", CRAB, nullptr},
};

TEST(FallbackFonts, WhatTheFontLacksIsMeasuredAndDrawnAsTheFontThatHasItDrawsIt) {
    testsupport::Graphics gfx(24.0f);
    ASSERT_TRUE(gfx.ok());
    for (const Case& c : CASES) {
        FontRegistry fonts;
        ASSERT_TRUE(fonts.loadFont(testsupport::SANS_PATH, 24.0f)) << c.what;
        const char* drawnBy = c.fallbackPath ? c.fallbackPath : testsupport::SANS_PATH;
        const FontHandle alone = testsupport::openFont(drawnBy, 24.0f);
        ASSERT_TRUE(alone) << c.what << ": " << drawnBy << " is not installed";
        const int ownWidth = textservice::prefixWidth(alone->ttf(), c.text, c.text.size());
        EXPECT_EQ(fonts.measureText(c.text).width, ownWidth) << c.what;
        EXPECT_EQ(fonts.measureTextToOffset(c.text, static_cast<int>(c.text.size())), ownWidth) << c.what;
        EXPECT_EQ(drawn(gfx, fonts.getCurrentFont(), c.text), drawn(gfx, alone->ttf(), c.text)) << c.what;
    }
}

TEST(FallbackFonts, AFontLoadedWithoutFallbackDrawsItsOwnMissingGlyph) {
    testsupport::Graphics gfx(24.0f);
    ASSERT_TRUE(gfx.ok());
    FontRegistry fonts;
    ASSERT_TRUE(fonts.loadFont(testsupport::SANS_PATH, 24.0f, false));
    const FontHandle plain = testsupport::openFont(testsupport::SANS_PATH, 24.0f);
    for (const Case& c : CASES) {
        EXPECT_EQ(fonts.measureText(c.text).width, textservice::prefixWidth(plain->ttf(), c.text, c.text.size()))
            << c.what;
        EXPECT_EQ(drawn(gfx, fonts.getCurrentFont(), c.text), drawn(gfx, plain->ttf(), c.text)) << c.what;
    }
    EXPECT_TRUE(fallbackfonts::of(fonts.getCurrentFont()).empty());
}

// Two fonts given the same characters in the opposite order get the same
// fallback fonts (Droid Sans Fallback and Lohit Devanagari) in the same
// order.
TEST_F(FallbackFontsTest, TheFallbackFontsKeepFontconfigsOrderWhateverCameFirst) {
    TTF_Font* a = loadedAt(testsupport::SANS_PATH, 24.0f);
    TTF_Font* b = loadedAt(testsupport::SANS_PATH, 30.0f);
    ASSERT_TRUE(a && b);
    fallbackfonts::cover(a, HAN);
    fallbackfonts::cover(a, KA);
    fallbackfonts::cover(b, KA + HAN);
    const auto files = [](TTF_Font* font) {
        std::vector<const std::string*> bytes;
        for (const FontHandle& f : fallbackfonts::of(font)) bytes.push_back(f->file().get());
        return bytes;
    };
    ASSERT_EQ(files(a).size(), 2u);
    EXPECT_EQ(files(a), files(b));
}

TEST_F(FallbackFontsTest, AFallbackFontIsOpenedOncePerSizeAndClosesWithTheLastFontUsingIt) {
    TTF_Font* sans24 = loadedAt(testsupport::SANS_PATH, 24.0f);
    TTF_Font* mono24 = loadedAt(testsupport::MONO_PATH, 24.0f);
    ASSERT_TRUE(sans24 && mono24);
    const int sans = fonts.getNextFontId() - 2;
    const int mono = sans + 1;
    TTF_Font* sans30 = fonts.getOrCreateFontAtSize(sans, 30.0f);
    for (TTF_Font* font : {sans24, mono24, sans30}) {
        for (int draw = 0; draw < 3; ++draw) gfx.texts->draw(font, HAN, 0.0f, 0.0f, SDL_Color{255, 255, 255, 255});
        ASSERT_EQ(fallbackfonts::of(font).size(), 1u);
    }
    const std::weak_ptr<const OpenFont> shared = fallbackfonts::of(sans24).front();
    EXPECT_EQ(fallbackfonts::of(mono24).front(), shared.lock());
    EXPECT_NE(fallbackfonts::of(sans30).front(), shared.lock());
    EXPECT_EQ(TTF_GetFontSize(shared.lock()->ttf()), 24.0f);
    fonts.closeFont(sans);
    EXPECT_FALSE(shared.expired());
    fonts.closeFont(mono);
    EXPECT_TRUE(shared.expired());
}

// A fallback glyph stands at its own font's ascent, so it can leave the
// font's row where the font's own glyph of that size would not: at 24
// pixels Droid Sans Fallback's Han reaches below DejaVu Sans's row, at 16 a
// full-width parenthesis does and Han does not. A long line's layout
// judges each as SDL_ttf draws the line whole.
TEST(FallbackFonts, ALongLineIsAsHighAsItsFallbackGlyphsDrawIt) {
    const std::string parenthesis = "\xef\xbc\x88";
    std::string words;
    while (words.size() < 3000) words += "office AVAT 42, ";
    struct Height {
        float size;
        std::string lacked;
        bool leavesTheRow;
    };
    const Height cases[] = {{24.0f, HAN, true}, {16.0f, HAN, false}, {16.0f, parenthesis, true}};
    for (const Height& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.lacked);
        testsupport::Graphics gfx(c.size);
        ASSERT_TRUE(gfx.ok());
        fallbackfonts::enable(gfx.font);
        const std::string line = words + c.lacked + words;
        fallbackfonts::cover(gfx.font, line);
        LineMeasure measure;
        measure.setFont(gfx.fontHandle);
        const int sdl = textservice::textHeight(gfx.font, line);
        EXPECT_EQ(sdl > TTF_GetFontHeight(gfx.font), c.leavesTheRow);
        EXPECT_EQ(measure.inkHeight(WholeLine(line), 0.0f, SDL_Rect{0, 0, -1, -1}), sdl);
        EXPECT_NE(measure.face(), nullptr) << "measured from its layout";
    }
}

}  // namespace
