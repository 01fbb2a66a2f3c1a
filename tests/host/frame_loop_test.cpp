// The frame loop driven in-process: how a quit ends it and what a frame
// draws. (The real binary's lifecycle: application_lifecycle_test.cpp.)
#include "support/ApplicationTestPeer.h"

namespace {

class FrameLoopTest : public HostTest {};

TEST_F(FrameLoopTest, QuitFromUpdateStillRendersThatFrame) {
    ASSERT_EQ(peer.exec(R"(
        updates, renders, firstDt = 0, 0, nil
        function update(dt)
          firstDt = firstDt or dt
          updates = updates + 1
          if updates == 3 then quit() end
        end
        function render() renders = renders + 1 end
    )"),
              "");
    app.run();
    EXPECT_EQ(peer.eval<int>("updates"), 3);
    EXPECT_EQ(peer.eval<int>("renders"), 3);
    EXPECT_GE(peer.eval<double>("firstDt"), 0.0);
    EXPECT_LT(peer.eval<double>("firstDt"), 1.0);
}

TEST_F(FrameLoopTest, RenderClearsToTheBackgroundColourAndPresents) {
    ASSERT_EQ(peer.exec("setBackgroundColor(1, 0, 0); function render() drawRect(0, 0, 10, 10, 0, 0, 1, 1) end"), "");
    app.render();
    testsupport::PixelBuffer pixels(peer.renderer());
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(pixels.at(100, 100), (testsupport::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixels.at(5, 5), (testsupport::Rgba{0, 0, 255, 255}));
}

}  // namespace
