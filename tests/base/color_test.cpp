// Colour components to 8-bit channels (base/Color.h): times 255 truncated,
// clamped to 0..255 whatever a script passes, and the channels as the
// software renderer draws them.
#include "base/Color.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Color, ChannelIsTruncatedAndClamped) {
    using limits = std::numeric_limits<float>;
    const struct {
        float component;
        int channel;
    } cases[] = {
        {limits::quiet_NaN(), 0},
        {-limits::quiet_NaN(), 0},
        {-limits::infinity(), 0},
        {limits::lowest(), 0},
        {-1.0f, 0},
        {-0.0f, 0},
        {limits::denorm_min(), 0},
        {0.003921f, 0},  // 0.99985 after scaling
        {0.00393f, 1},
        {0.1f, 25},   // 25.5
        {0.5f, 127},  // 127.5
        {0.999f, 254},
        {1.0f, 255},
        {1.0001f, 255},
        {1e30f, 255},
        {limits::infinity(), 255},
    };
    for (const auto& c : cases) EXPECT_EQ(colorChannel(c.component), c.channel) << c.component;
}

// Scripts write colours as k/255: every such component gives exactly k.
// Between them the channel never steps back.
TEST(Color, EveryChannelIsReachedInOrder) {
    for (int k = 0; k <= 255; ++k) EXPECT_EQ(colorChannel(static_cast<float>(k) / 255.0f), k);
    int previous = 0;
    for (int step = -1000; step <= 21000; ++step) {
        const int channel = colorChannel(static_cast<float>(step) / 20000.0f);
        ASSERT_GE(channel, previous) << step;
        previous = channel;
    }
    EXPECT_EQ(previous, 255);
}

TEST(Color, ComponentsGoToTheirChannels) {
    const SDL_Color c = makeColor(0.2f, -5.0f, 7.0f, 0.5f);
    EXPECT_EQ(c.r, 51);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 127);

    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok()) << SDL_GetError();
    setDrawColor(gfx.renderer, std::numeric_limits<float>::quiet_NaN(), 0.2f, std::numeric_limits<float>::infinity(),
                 1.0f);
    ASSERT_TRUE(SDL_RenderClear(gfx.renderer));
    testsupport::PixelBuffer pixels(gfx.renderer);
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(pixels.at(0, 0), (testsupport::Rgba{0, 51, 255, 255}));
    EXPECT_EQ(pixels.at(pixels.width() - 1, pixels.height() - 1), (testsupport::Rgba{0, 51, 255, 255}));
}

}  // namespace
