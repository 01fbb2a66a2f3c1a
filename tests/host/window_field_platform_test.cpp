// The text fields' platform on a window: SDL's text input on the attached
// window only, and the host's clipboard.
#include "host/WindowFieldPlatform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowFieldPlatform, TextInputFollowsTheAttachedWindowAndTheClipboardIsTheHosts) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    Clipboard clipboard;
    WindowFieldPlatform platform(clipboard);

    platform.startTextInput();
    EXPECT_FALSE(SDL_TextInputActive(gfx.window)) << "no window attached yet";
    platform.attach(gfx.window);
    platform.startTextInput();
    EXPECT_TRUE(SDL_TextInputActive(gfx.window));
    platform.attach(nullptr);
    platform.stopTextInput();
    EXPECT_TRUE(SDL_TextInputActive(gfx.window)) << "detached: the window is left as it is";
    platform.attach(gfx.window);
    platform.stopTextInput();
    EXPECT_FALSE(SDL_TextInputActive(gfx.window));

    EXPECT_TRUE(platform.setClipboardText("copied"));
    EXPECT_EQ(clipboard.read(), "copied");
    ASSERT_TRUE(clipboard.write("pasted"));
    EXPECT_EQ(platform.clipboardText(), "pasted");
    EXPECT_FALSE(platform.setClipboardText(std::string("a\0b", 3)));
}

}  // namespace
