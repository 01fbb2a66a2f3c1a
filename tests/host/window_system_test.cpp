// The window system's seam on a driver it has no code for (the dummy one):
// every question gets its neutral answer. Its X11 code runs against a real
// X server in tests/e2e, and what it knows of Wayland under a real
// compositor there too (wayland_e2e.py).
#include "host/WindowSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WindowSystem, AWindowOfAnotherDriverGetsTheNeutralAnswers) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    windowsystem::attach(gfx.window);
    EXPECT_TRUE(windowsystem::canOfferClipboard());
    EXPECT_FALSE(windowsystem::watchesClipboard());
    EXPECT_EQ(windowsystem::clipboardOwner(), 0u);
    EXPECT_EQ(windowsystem::maxTransferBytes(), SIZE_MAX);
    const windowsystem::Selection read = windowsystem::readClipboard("UTF8_STRING", 10);
    EXPECT_EQ(read.status, windowsystem::Selection::Unavailable);
    EXPECT_EQ(read.bytes, "");
    windowsystem::waitForInput(SDL_NS_PER_MS);
    windowsystem::settleKeymap();
    windowsystem::attach(nullptr);
}

}  // namespace
