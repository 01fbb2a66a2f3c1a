// The text service's rules for SDL_ttf: an empty prefix measures 0 (SDL_ttf
// reads a count of 0 as the whole string), nothing happens without a font or
// an engine, and text goes to the whole pixel at or left of its position.
#include "support/TestSupport.h"
#include "text/TextService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextService, MeasuringTakesPrefixesAndNeutralAnswersWithoutAFont) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const std::string text = "Wave";
    int whole = 0, height = 0;
    ASSERT_TRUE(TTF_GetStringSize(gfx.font, text.data(), text.size(), &whole, &height));
    EXPECT_EQ(textservice::prefixWidth(gfx.font, text, 0), 0) << "SDL_ttf alone would measure the whole string";
    EXPECT_EQ(textservice::prefixWidth(gfx.font, text, text.size()), whole);
    EXPECT_LT(textservice::prefixWidth(gfx.font, text, 2), whole);
    EXPECT_EQ(textservice::textHeight(gfx.font, text), height);
    EXPECT_EQ(textservice::textHeight(gfx.font, ""), 0);
    EXPECT_EQ(textservice::prefixWidth(nullptr, text, 2), 0);
    EXPECT_EQ(textservice::textHeight(nullptr, text), 0);
    EXPECT_EQ(textservice::textPixel(-0.5f), -1.0f);
    EXPECT_EQ(textservice::textPixel(3.99f), 3.0f);
}

// Without an engine or a font nothing is drawn (the script a part of a line
// is drawn in is checked by the pixels of long lines, in line_measure_test
// and the field's render tests).
TEST(TextService, DrawingNeedsAnEngineAndAFont) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    const auto blackPixels = [&](auto draw) {
        SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
        SDL_RenderClear(gfx.renderer);
        draw();
        const testsupport::PixelBuffer pixels(gfx.renderer);
        return pixels.count({0, 0, 0, 255}, 0, 0, pixels.width(), pixels.height());
    };
    const SDL_Color white{255, 255, 255, 255};
    const int blank = blackPixels([] {});
    EXPECT_EQ(blackPixels([&] { textservice::drawString(nullptr, gfx.font, "text", 10, 10, white); }), blank);
    EXPECT_EQ(blackPixels([&] { textservice::drawString(gfx.engine, nullptr, "text", 10, 10, white); }), blank);
    EXPECT_LT(blackPixels([&] { textservice::drawString(gfx.engine, gfx.font, "text", 10, 10, white); }), blank);
}

}  // namespace
