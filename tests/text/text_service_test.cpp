// The text service's rules for SDL_ttf: an empty prefix measures 0 (SDL_ttf
// reads a count of 0 as the whole string), nothing is measured without a
// font, and text goes to the whole pixel at or left of its position (drawing
// is tested with the text cache, which draws).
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

}  // namespace
