// The host's clipboard as text on the dummy video driver, where SDL keeps it
// in the process (another program's clipboard on X11: tests/e2e).
#include "host/Clipboard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Clipboard, TextIsStoredWholeOrNotAtAll) {
    testsupport::Graphics gfx;
    ASSERT_TRUE(gfx.ok());
    Clipboard clipboard;
    ASSERT_TRUE(clipboard.write(""));
    EXPECT_FALSE(clipboard.has());
    EXPECT_EQ(clipboard.read(), "");

    const std::string text = "größer\tthan\nzwei ✓";
    EXPECT_TRUE(clipboard.write(text));
    EXPECT_TRUE(clipboard.has());
    EXPECT_EQ(clipboard.read(), text);

    EXPECT_FALSE(clipboard.write(std::string("cut\0short", 9))) << "a NUL byte would cut the text";
    EXPECT_EQ(clipboard.read(), text) << "the refused text stored nothing";

    clipboard.changed();
    EXPECT_EQ(clipboard.read(), text) << "a change forgets only what was kept of another program's text";
    EXPECT_TRUE(clipboard.write("other"));
    EXPECT_EQ(clipboard.read(), "other");
}

}  // namespace
