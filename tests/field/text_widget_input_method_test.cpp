// Input methods: the focused field keeps the platform's text input area on
// its caret, and shows what an input method is composing at the caret
// without editing anything until it commits. Read back from the dummy
// video driver's window and the software renderer.
#include "support/WidgetFixture.h"

#include <cmath>
#include <string>

namespace {

using testsupport::PixelBuffer;
using testsupport::Rgba;

const Rgba CLEAR{0, 0, 0, 255};

class InputMethodTest : public WidgetTest {
protected:
    struct Area {
        SDL_Rect rect{};
        int cursor = -1;
    };

    Area area() const {
        Area a;
        SDL_GetTextInputArea(gfx.window, &a.rect, &a.cursor);
        return a;
    }

    void renderOnClear() {
        SDL_SetRenderDrawColor(gfx.renderer, CLEAR.r, CLEAR.g, CLEAR.b, CLEAR.a);
        SDL_RenderClear(gfx.renderer);
        widget.render();
    }

    // The caret's window x, as the field draws it.
    int caretX() {
        return static_cast<int>(std::floor(widget.x + widget.paddingX - peer.scrollX())) +
               prefix(widget.getText(), static_cast<std::size_t>(peer.cursorPos()));
    }
};

// The area is the caret's line across the field's inside, in window
// pixels, with the caret's distance from its left; it follows the caret,
// a move, a scroll and a new size, and the program's own area comes back
// when the field lets go.
TEST_F(InputMethodTest, TheInputAreaFollowsTheCaret) {
    const SDL_Rect programs{5, 6, 7, 8};
    platform.setProgramArea(programs, 3);
    widget.setPosition(40.5f, 50.0f);
    widget.setSize(300.0f, 40.0f);
    prepare("hello", 5);

    struct Step {
        const char* what;
        void (*act)(TextWidget&);
    };
    const Step steps[] = {
        {"focused", [](TextWidget&) {}},
        {"caret moved", [](TextWidget& w) { w.handleKeyDown("Home", false, false); }},
        {"typed", [](TextWidget& w) { w.handleTextInput("abc"); }},
        {"field moved", [](TextWidget& w) { w.setPosition(100.25f, 70.0f); }},
        {"field resized", [](TextWidget& w) { w.setSize(120.0f, 30.0f); }},
        {"scrolled", [](TextWidget& w) { w.handleTextInput(std::string(40, 'w')); }},
    };
    for (const Step& step : steps) {
        step.act(widget);
        renderOnClear();
        const Area a = area();
        const int left = static_cast<int>(widget.x) + 1;
        EXPECT_EQ(a.rect.x, left) << step.what;
        EXPECT_EQ(a.rect.y, static_cast<int>(widget.y + widget.paddingY)) << step.what;
        EXPECT_EQ(a.rect.w, static_cast<int>(widget.width) - 2) << step.what;
        EXPECT_EQ(a.rect.h, TTF_GetFontHeight(gfx.font)) << step.what;
        EXPECT_EQ(a.cursor, caretX() - left) << step.what;
    }
    EXPECT_GT(peer.scrollX(), 0.0f) << "the last step scrolls";

    widget.setFocus(false);
    const Area back = area();
    EXPECT_TRUE(SDL_RectsEqual(&back.rect, &programs));
    EXPECT_EQ(back.cursor, 3);
}

// A composition shows at the caret, underlined and on the field's
// background, and nowhere else; the text, cursor and history stay; keys
// edit nothing while it shows; the committed text then arrives as typed.
TEST_F(InputMethodTest, ACompositionShowsAtTheCaretAndEditsNothing) {
    widget.setSize(400.0f, 40.0f);
    prepare("ab", 2);
    widget.colors.cursorA = 0;  // the caret's blink is not what is looked at
    peer.clearHistory();
    renderOnClear();
    const PixelBuffer before(gfx.renderer);

    widget.setComposition("xyz", 1);
    ASSERT_TRUE(widget.isComposing());
    EXPECT_EQ(widget.handleKeyDown("Backspace", false, false), InputResult::Consumed);
    EXPECT_EQ(widget.handleKeyDown("Left", false, false), InputResult::Consumed);
    renderOnClear();
    const PixelBuffer during(gfx.renderer);
    EXPECT_EQ(widget.getText(), "ab");
    EXPECT_EQ(peer.cursorPos(), 2);
    EXPECT_TRUE(widget.getHistory().getUndoStack().empty());

    const int left = caretX();
    const int top = static_cast<int>(widget.y + widget.paddingY);
    const int composedWidth = prefix("xyz", 3);
    const int height = TTF_GetFontHeight(gfx.font);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < during.height(); ++y) {
        for (int x = 0; x < during.width(); ++x) {
            if (during.at(x, y) == before.at(x, y)) continue;
            const bool inside = x >= left && x < left + composedWidth && y >= top && y < top + height;
            ++(inside ? changedInside : changedOutside);
        }
    }
    EXPECT_GT(changedInside, composedWidth) << "the glyphs and the underline";
    EXPECT_EQ(changedOutside, 0);
    const Rgba white{255, 255, 255, 255};
    const int underline = top + TTF_GetFontAscent(gfx.font) + 2;
    EXPECT_EQ(during.count(white, left, underline, composedWidth, 1), composedWidth);

    EXPECT_EQ(widget.handleTextInput("XYZ"), InputResult::Consumed);
    EXPECT_FALSE(widget.isComposing());
    EXPECT_EQ(widget.getText(), "abXYZ");
    EXPECT_TRUE(!widget.getHistory().getUndoStack().empty());

    widget.setComposition("q", 0);
    widget.setFocus(false);
    EXPECT_FALSE(widget.isComposing()) << "a field that loses the focus drops the composition";
}

}  // namespace
