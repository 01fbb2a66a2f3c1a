// The frame's drawing operations on the software renderer, read back, and
// the host's text objects kept between frames as a script's frames see them.
#include "host/Canvas.h"
#include "support/ApplicationTestPeer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

// Everything the renderer holds, as one comparable list of pixels.
std::vector<Rgba> frame(SDL_Renderer* renderer) {
    const PixelBuffer pixels(renderer);
    return pixels.rows(pixels.width(), pixels.height());
}

TEST(Canvas, DrawsOnlyWhileAttached) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    Canvas canvas;
    canvas.clear({0.0f, 0.0f, 1.0f, 1.0f});
    canvas.fillRect(0, 0, 50, 50, 1, 1, 1, 1);
    canvas.text(gfx.font, "never", 0, 0, {255, 255, 255, 255});

    canvas.attach(gfx.renderer, gfx.texts.get());
    canvas.clear({0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(PixelBuffer(gfx.renderer).at(10, 10), (Rgba{0, 0, 0, 255})) << "nothing drawn while detached";
    canvas.fillRect(0, 0, 50, 50, 1, 0.5f, 0.2f, 1);
    canvas.outlineRect(100, 0, 50, 50, 0, 1, 0, 1);
    canvas.line(200, 0, 260, 60, 0, 0, 1, 1);
    const PixelBuffer pixels(gfx.renderer);
    EXPECT_EQ(pixels.at(10, 10), (Rgba{255, 127, 51, 255}));
    EXPECT_EQ(pixels.at(100, 10), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixels.at(120, 10), (Rgba{0, 0, 0, 255})) << "an outline leaves its inside";
    EXPECT_EQ(pixels.at(230, 30), (Rgba{0, 0, 255, 255}));

    canvas.attach(nullptr, nullptr);
    canvas.fillRect(0, 0, 50, 50, 1, 1, 1, 1);
    EXPECT_EQ(PixelBuffer(gfx.renderer).at(10, 10), (Rgba{255, 127, 51, 255})) << "nothing drawn once detached";
}

// Text goes to the whole pixel at or above and left of its position, so a
// fraction never samples the glyph atlas between texels.
TEST(Canvas, TextLandsOnTheWholePixelOfItsPosition) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    Canvas canvas;
    canvas.attach(gfx.renderer, gfx.texts.get());
    const auto drawAt = [&](float x, float y) {
        canvas.clear({0.0f, 0.0f, 0.0f, 1.0f});
        canvas.text(gfx.font, "Wave", x, y, {255, 255, 255, 255});
        return frame(gfx.renderer);
    };
    const std::vector<Rgba> whole = drawAt(10.0f, 20.0f);
    EXPECT_EQ(drawAt(10.9f, 20.9f), whole);
    EXPECT_NE(drawAt(11.0f, 20.0f), whole);
}

// A label drawn every frame looks as it would if nothing were kept: in the
// font the script has at that frame, whichever fonts it closed and loaded
// before, and in the colour of that frame. The host shuts down holding kept
// objects (AddressSanitizer checks that they go before the text engine).
TEST_F(HostTest, ALabelDrawnEveryFrameFollowsTheScriptsFontAndColour) {
    const std::string sans = testsupport::SANS_PATH;
    ASSERT_EQ(peer.exec("first = loadFont('" + sans +
                        "', 16)\n"
                        "red = 1\n"
                        "function render() drawText('Label', 10, 10, red, 1, 1) end"),
              "");
    const auto drawFrame = [&] {
        app.render();
        return frame(peer.renderer());
    };
    const std::vector<Rgba> white16 = drawFrame();
    EXPECT_EQ(drawFrame(), white16) << "the kept label";
    ASSERT_EQ(peer.exec("red = 0"), "");
    const std::vector<Rgba> cyan16 = drawFrame();
    EXPECT_NE(cyan16, white16);
    ASSERT_EQ(peer.exec("red = 1 closeFont(first) second = loadFont('" + sans + "', 30)"), "");
    const std::vector<Rgba> white30 = drawFrame();
    EXPECT_NE(white30, white16);
    EXPECT_EQ(drawFrame(), white30);
    ASSERT_EQ(peer.exec("setFontSize(16)"), "");
    EXPECT_EQ(drawFrame(), white16) << "another font of the same file and size draws the same";
    ASSERT_EQ(peer.exec("red = 0"), "");
    EXPECT_EQ(drawFrame(), cyan16);
}

}  // namespace
