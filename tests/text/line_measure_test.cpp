// The line measure: widths, the offset nearest a point and the parts of a
// line to draw, against SDL_ttf's plain measurement of the whole line,
// whether the line is short (measured the plain way) or long (measured from
// its layout).
#include "support/TestSupport.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/TextCache.h"
#include "text/TextService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testsupport::PixelBuffer;

int sdlWidth(const testsupport::Graphics& gfx, const std::string& s, std::size_t n) {
    return testsupport::prefixWidth(gfx.font, s, n);
}

class LineMeasureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gfx.ok());
        measure.setFont(gfx.fontHandle);
    }
    testsupport::Graphics gfx;
    LineMeasure measure;
};

TEST_F(LineMeasureTest, OffsetAtPicksTheNearerBoundaryAndTiesGoLeft) {
    const std::string ab = "ab";
    const WholeLine line(ab);
    const float w1 = static_cast<float>(sdlWidth(gfx, ab, 1));
    const float w2 = static_cast<float>(sdlWidth(gfx, ab, 2));
    const float mid01 = w1 / 2.0f;
    const float mid12 = (w1 + w2) / 2.0f;
    struct Case {
        float x;
        int offset;
    };
    const Case cases[] = {{-5, 0},    {0, 0},  {mid01 - 0.5f, 0}, {mid01, 0}, {mid01 + 0.5f, 1},
                          {mid12, 1}, {w1, 1}, {mid12 + 0.5f, 2}, {w2, 2},    {1000, 2}};
    for (const Case& c : cases) EXPECT_EQ(measure.offsetAt(line, c.x), c.offset) << "x " << c.x;

    EXPECT_EQ(measure.offsetAt(WholeLine(""), 50), 0);
    EXPECT_EQ(measure.prefixWidth(WholeLine("anything"), 0), 0);
    EXPECT_EQ(measure.prefixWidth(WholeLine("anything"), 3), sdlWidth(gfx, "anything", 3));
}

TEST_F(LineMeasureTest, OffsetAtFindsEveryOffsetOfALongerText) {
    const std::string s = "The quick brown fox, jumps!";
    for (std::size_t n = 0; n <= s.size(); ++n) {
        EXPECT_EQ(measure.offsetAt(WholeLine(s), static_cast<float>(sdlWidth(gfx, s, n))), static_cast<int>(n));
    }
}

TEST_F(LineMeasureTest, OffsetsAreCharacterBoundaries) {
    const std::string s =
        "x\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC"
        "y\xC3\xA9";
    const std::vector<int> boundaries = {0, 1, 3, 6, 9, 10, 12};
    const int end = sdlWidth(gfx, s, s.size());
    for (int px = -3; px <= end + 3; ++px) {
        const int offset = measure.offsetAt(WholeLine(s), static_cast<float>(px));
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), offset), boundaries.end()) << "x " << px;
    }
    // Each boundary's own x finds that boundary.
    for (const int b : boundaries) {
        const auto x = static_cast<float>(sdlWidth(gfx, s, static_cast<std::size_t>(b)));
        EXPECT_EQ(measure.offsetAt(WholeLine(s), x), b);
    }
}

TEST(LineMeasure, WithoutAFontNothingIsMeasured) {
    LineMeasure fontless;
    EXPECT_EQ(fontless.prefixWidth(WholeLine("abc"), 3), 0);
    EXPECT_EQ(fontless.offsetAt(WholeLine("abc"), 100), 0);
    EXPECT_EQ(fontless.inkHeight(WholeLine("abc"), 0.0f, SDL_Rect{0, 0, -1, -1}), 0);
    EXPECT_EQ(fontless.face(), nullptr);
}

// Printable ASCII with kerning pairs and ligatures, `bytes` long.
std::string longAscii(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += "AVATAR office: To fluffy {\"Wavy\": 12345} ";
    return s;
}

// A long line is measured from its layout, read only near what is asked,
// with SDL_ttf's own widths and offsets of the whole line.
TEST_F(LineMeasureTest, ALongLineMeasuresAsSdlTtfMeasuresItWhole) {
    const std::string s = longAscii(6000);
    const WholeLine line(s);
    for (std::size_t n = 0; n <= s.size(); n += 373) {
        EXPECT_EQ(measure.prefixWidth(line, n), sdlWidth(gfx, s, n)) << n;
    }
    ASSERT_NE(measure.face(), nullptr) << "a long line lays out";
    EXPECT_EQ(measure.layouts().size(), 1u);
    for (const std::size_t n : {std::size_t{17}, std::size_t{2999}, s.size() - 5}) {
        const float x = static_cast<float>(sdlWidth(gfx, s, n));
        EXPECT_EQ(measure.offsetAt(line, x), static_cast<int>(n));
        EXPECT_EQ(measure.offsetAt(line, x), testsupport::offsetFromX(gfx.font, s, x)) << n;
    }
}

// A long line is as high as SDL_ttf draws it whole: one row, or more when a
// glyph leaves the row (a capital A with a circumflex and an acute stands above the
// ascent), wherever in the line that glyph is.
TEST_F(LineMeasureTest, ALongLineIsAsHighAsItsInk) {
    const std::string tall = "\xE1\xBA\xA4";
    struct Case {
        const char* what;
        std::string text;
        bool leavesTheRow;
    };
    const Case cases[] = {
        {"every glyph in its row", longAscii(6000), false},
        {"a taller glyph in its middle", longAscii(3000) + tall + longAscii(3000), true},
        {"a taller glyph at its end", longAscii(6000) + tall, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineMeasure fresh;
        fresh.setFont(gfx.fontHandle);
        const int sdl = textservice::textHeight(gfx.font, c.text);
        EXPECT_EQ(sdl > TTF_GetFontHeight(gfx.font), c.leavesTheRow);
        EXPECT_EQ(fresh.inkHeight(WholeLine(c.text), 0.0f, SDL_Rect{0, 0, -1, -1}), sdl);
        EXPECT_NE(fresh.face(), nullptr) << "measured from its layout";
    }
}

// The part of a long line drawn on its own, where the measure says, puts
// the pixels inside the clip that the whole line puts there; it is about
// the clip's width, wherever the clip stands.
TEST_F(LineMeasureTest, APartOfALongLineDrawsTheWholeLinesPixels) {
    const std::string s = longAscii(20000);
    const WholeLine line(s);
    const int total = sdlWidth(gfx, s, s.size());
    for (const int scrolled : {0, 3000, total / 2, total - 400}) {
        SCOPED_TRACE(scrolled);
        const float textX = 20.3f - static_cast<float>(scrolled);
        const SDL_Rect clip{21, 0, 400, 60};
        const LineMeasure::Parts parts = measure.partsToDraw(line, textX, clip);
        ASSERT_EQ(parts.size(), 1u);
        const LineMeasure::Part& part = parts.front();
        ASSERT_LE(part.offset, part.end);
        ASSERT_LE(part.end, s.size());
        EXPECT_LT(part.end - part.offset, 2048u);
        SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
        SDL_RenderClear(gfx.renderer);
        gfx.texts->draw(gfx.font, s, textX, 10.0f, SDL_Color{255, 255, 255, 255});
        const PixelBuffer whole(gfx.renderer);
        SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
        SDL_RenderClear(gfx.renderer);
        gfx.texts->draw(gfx.font, std::string_view(s).substr(part.offset, part.end - part.offset),
                        textX + static_cast<float>(part.x), 10.0f, SDL_Color{255, 255, 255, 255}, part.script);
        const PixelBuffer drawn(gfx.renderer);
        int unlike = 0;
        for (int y = clip.y; y < clip.y + clip.h; ++y) {
            for (int x = clip.x; x < clip.x + clip.w; ++x) unlike += whole.at(x, y) == drawn.at(x, y) ? 0 : 1;
        }
        EXPECT_EQ(unlike, 0);
    }
}

}  // namespace
