// Text input, clipboard and modifier globals against the real platform
// state of the dummy video driver.
#include "support/ApplicationTestPeer.h"

namespace {

class TextInputTest : public HostTest {};

TEST_F(TextInputTest, StartAndStopSwitchTheWindowsTextInput) {
    EXPECT_FALSE(peer.eval<bool>("isTextInputActive()"));
    ASSERT_EQ(peer.exec("startTextInput()"), "");
    EXPECT_TRUE(SDL_TextInputActive(peer.window()));
    EXPECT_TRUE(peer.eval<bool>("isTextInputActive()"));
    ASSERT_EQ(peer.exec("stopTextInput()"), "");
    EXPECT_FALSE(peer.eval<bool>("isTextInputActive()"));
}

TEST_F(TextInputTest, TextInputAreaIsTruncatedTowardZero) {
    ASSERT_EQ(peer.exec("setTextInputArea(10.7, 20.2, 100.9, 30.5, 3)"), "");
    SDL_Rect rect{};
    int cursor = -1;
    ASSERT_TRUE(SDL_GetTextInputArea(peer.window(), &rect, &cursor));
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 20);
    EXPECT_EQ(rect.w, 100);
    EXPECT_EQ(rect.h, 30);
    EXPECT_EQ(cursor, 3);
    ASSERT_EQ(peer.exec("setTextInputArea(-0.5, 0, 1, 1, 0)"), "");
    ASSERT_TRUE(SDL_GetTextInputArea(peer.window(), &rect, &cursor));
    EXPECT_EQ(rect.x, 0);
}

TEST_F(TextInputTest, ClipboardRoundTrip) {
    EXPECT_TRUE(peer.eval<bool>("setClipboardText('abc \xE2\x82\xAC')"));
    EXPECT_TRUE(peer.eval<bool>("hasClipboardText()"));
    EXPECT_EQ(peer.eval<std::string>("getClipboardText()"), "abc \xE2\x82\xAC");
    // The clipboard holds C strings: text with a NUL byte is refused whole
    // rather than stored cut short.
    EXPECT_EQ(peer.eval<std::string>(
                  "(function() return tostring(setClipboardText('cut\\0here')) .. ':' .. getClipboardText() end)()"),
              "false:abc \xE2\x82\xAC");
}

// A script gets the text it got before only while nothing can have changed
// it: its own write and a change SDL reports (another program's copy, here
// SDL's own) each give the new text.
TEST_F(TextInputTest, ClipboardTextFollowsEveryChange) {
    ASSERT_TRUE(peer.eval<bool>("setClipboardText('first')"));
    EXPECT_EQ(peer.eval<std::string>("getClipboardText()"), "first");
    ASSERT_TRUE(peer.eval<bool>("setClipboardText('second')"));
    EXPECT_EQ(peer.eval<std::string>("getClipboardText()"), "second");
    ASSERT_TRUE(SDL_SetClipboardText("from elsewhere"));
    app.handleEvents();
    EXPECT_EQ(peer.eval<std::string>("getClipboardText()"), "from elsewhere");
}

// What an input method composes goes to the focused field as SDL hands it
// over, and its committed text is typed into that field.
TEST_F(TextInputTest, ACompositionGoesToTheFocusedField) {
    ASSERT_EQ(peer.exec("w = createTextWidget({x = 10, y = 10, width = 200, height = 30}) w:setFocus(true)"), "");
    testsupport::pushComposition("ka", 2);
    app.handleEvents();
    EXPECT_TRUE(peer.widget(1)->isComposing());
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "");
    testsupport::pushText("\xE3\x81\x8B");
    app.handleEvents();
    EXPECT_FALSE(peer.widget(1)->isComposing());
    EXPECT_EQ(peer.eval<std::string>("w:getText()"), "\xE3\x81\x8B");
}

TEST_F(TextInputTest, EmptyClipboardGivesTheEmptyString) {
    SDL_ClearClipboardData();
    EXPECT_FALSE(peer.eval<bool>("hasClipboardText()"));
    EXPECT_EQ(peer.eval<std::string>("type(getClipboardText()) .. ':' .. getClipboardText()"), "string:");
}

TEST_F(TextInputTest, KeyModifiersReportTheFourKeysAndIgnoreLocks) {
    struct Case {
        SDL_Keymod mod;
        const char* expected;  // shift, ctrl, alt, gui
    };
    const Case cases[] = {
        {SDL_KMOD_NONE, "false,false,false,false"},
        {SDL_KMOD_RCTRL, "false,true,false,false"},
        {SDL_KMOD_CAPS, "false,false,false,false"},
        {SDL_KMOD_NUM | SDL_KMOD_SCROLL | SDL_KMOD_MODE, "false,false,false,false"},
        {SDL_KMOD_LSHIFT | SDL_KMOD_RALT, "true,false,true,false"},
        {SDL_KMOD_RSHIFT | SDL_KMOD_LCTRL | SDL_KMOD_LGUI, "true,true,false,true"},
    };
    for (const Case& c : cases) {
        SDL_SetModState(c.mod);
        EXPECT_EQ(peer.eval<std::string>("(function() local m = getKeyModifiers(); return tostring(m.shift) .. ',' .. "
                                         "tostring(m.ctrl) .. ',' .. tostring(m.alt) .. ',' .. tostring(m.gui) end)()"),
                  c.expected)
            << c.mod;
    }
    SDL_SetModState(SDL_KMOD_NONE);
}

}  // namespace
