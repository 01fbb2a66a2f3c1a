// The glyph face against SDL_ttf: the fonts and releases it mirrors, and
// the ink and advance it gives a glyph.
#include "base/Utf8.h"
#include "support/TestSupport.h"
#include "text/GlyphFace.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/ScriptRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A font with a setting the face does not reproduce, or given without its
// bytes, gets no face.
TEST(GlyphFace, OnlyAFontAtSdlTtfsDefaultsIsMirrored) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    EXPECT_TRUE(GlyphFace::mirror(gfx.font, gfx.fontHandle->file()));

    TTF_Font* byPath = TTF_OpenFont(testsupport::SANS_PATH, 16.0f);
    ASSERT_TRUE(byPath);
    EXPECT_FALSE(GlyphFace::mirror(byPath, nullptr));
    TTF_CloseFont(byPath);

    struct Setting {
        const char* what;
        void (*apply)(TTF_Font*);
        void (*undo)(TTF_Font*);
    };
    const Setting settings[] = {
        {"bold", [](TTF_Font* f) { TTF_SetFontStyle(f, TTF_STYLE_BOLD); },
         [](TTF_Font* f) { TTF_SetFontStyle(f, TTF_STYLE_NORMAL); }},
        {"outline", [](TTF_Font* f) { TTF_SetFontOutline(f, 1); }, [](TTF_Font* f) { TTF_SetFontOutline(f, 0); }},
        {"light hinting", [](TTF_Font* f) { TTF_SetFontHinting(f, TTF_HINTING_LIGHT); },
         [](TTF_Font* f) { TTF_SetFontHinting(f, TTF_HINTING_NORMAL); }},
        {"no kerning", [](TTF_Font* f) { TTF_SetFontKerning(f, false); },
         [](TTF_Font* f) { TTF_SetFontKerning(f, true); }},
        {"right to left", [](TTF_Font* f) { TTF_SetFontDirection(f, TTF_DIRECTION_RTL); },
         [](TTF_Font* f) { TTF_SetFontDirection(f, TTF_DIRECTION_INVALID); }},
    };
    for (const Setting& s : settings) {
        s.apply(gfx.font);
        EXPECT_FALSE(GlyphFace::mirror(gfx.font, gfx.fontHandle->file())) << s.what;
        s.undo(gfx.font);
        EXPECT_TRUE(GlyphFace::mirror(gfx.font, gfx.fontHandle->file())) << s.what << " undone";
    }
}

// The face mirrors only the SDL_ttf releases it was checked against. The
// ctest entry long_lines_under_another_sdl_ttf runs this test with an
// SDL_ttf that says it is 3.3.0 (LUAHOST_OTHER_SDL_TTF set): a line measure
// then measures a long line the plain way, with the same widths.
TEST(GlyphFace, OnlyACheckedSdlTtfReleaseIsMirrored) {
    const bool otherRelease = std::getenv("LUAHOST_OTHER_SDL_TTF") != nullptr;
    ASSERT_EQ(TTF_Version() != SDL_VERSIONNUM(3, 2, 2), otherRelease) << TTF_Version();
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    EXPECT_EQ(GlyphFace::mirror(gfx.font, gfx.fontHandle->file()) != nullptr, !otherRelease);

    LineMeasure measure;
    measure.setFont(gfx.fontHandle);
    std::string line;
    while (line.size() < 5000) line += "AVATAR office: To fluffy {\"Wavy\": 12345} ";
    EXPECT_EQ(measure.prefixWidth(WholeLine(line), 3000), testsupport::prefixWidth(gfx.font, line, 3000));
    EXPECT_EQ(measure.face() != nullptr, !otherRelease);
    EXPECT_EQ(measure.layouts().size(), otherRelease ? 0u : 1u);
}

// Beyond the printable ASCII the face checks as it opens, a glyph's ink
// and advance are SDL_ttf's own, in several fonts and sizes.
TEST(GlyphFace, GlyphsHaveSdlTtfsInkAndAdvance) {
    struct FontCase {
        float size;
        const char* path;
    };
    const FontCase fonts[] = {{16.0f, testsupport::SANS_PATH},
                              {13.5f, testsupport::SANS_PATH},
                              {37.0f, testsupport::SANS_PATH},
                              {11.0f, testsupport::MONO_PATH}};
    const char* const characters[] = {"\xC3\xA9", "\xC3\x85", "\xD0\x96", "\xCE\xB2", "\xD7\xA9", "\xE2\x82\xAC", "g"};
    for (const FontCase& f : fonts) {
        testsupport::Graphics gfx(f.size, f.path);
        ASSERT_TRUE(gfx.ok());
        const auto face = GlyphFace::mirror(gfx.font, gfx.fontHandle->file());
        ASSERT_TRUE(face) << f.size;
        for (const char* c : characters) {
            SCOPED_TRACE(testing::Message() << f.path << " " << f.size << ": " << c);
            const std::string text = c;
            GlyphFace::Run run;
            ASSERT_TRUE(face->shape(text, 0, text.size(), scriptrules::guessScript(text).script, true, run));
            ASSERT_EQ(run.glyphs.size(), text.size());
            const GlyphFace::Glyph& g = face->glyph(run.glyphs[0]);
            int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
            ASSERT_TRUE(
                TTF_GetGlyphMetrics(gfx.font, utf8::decode(text, 0).codePoint, &minx, &maxx, &miny, &maxy, &advance));
            EXPECT_EQ(g.left, minx);
            EXPECT_EQ(g.right, maxx);
            EXPECT_EQ(g.top, maxy);
            EXPECT_EQ(g.bottom, miny);
            EXPECT_EQ(GlyphFace::ceilPixel(g.advance), advance);
        }
    }
}

}  // namespace
