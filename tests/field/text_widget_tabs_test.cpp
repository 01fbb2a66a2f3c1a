// Tabs in a field: the caret, the highlight, presses and the glyphs drawn
// put the end of a tab on its stop, eight spaces apart, in short lines and
// long ones, read back as pixels where drawing matters.
#include "support/WidgetFixture.h"

#include <cmath>
#include <string>

namespace {

using testsupport::PixelBuffer;

using fieldpixels::BACKGROUND;
using fieldpixels::GREEN;
using fieldpixels::RED;

class WidgetTabsTest : public WidgetDrawingTest {
protected:
    void SetUp() override {
        WidgetDrawingTest::SetUp();
        widget.setPosition(0, 0);
        widget.setSize(600, 60);
    }

    int stop() const { return testsupport::tabStop(gfx.font); }
    float originX() { return std::floor(widget.x + widget.paddingX - peer.scrollX()); }
    int top() { return static_cast<int>(std::floor(widget.y + widget.paddingY - peer.scrollY())); }
};

// Before a tab the caret stands at its run's end; after it, on the first
// stop past that end: one stop on after a run a stop wide or wider.
TEST_F(WidgetTabsTest, TheCaretAfterATabStandsOnTheNextStop) {
    useTestColours(true);
    const std::string wide = "a run wider than one stop of eight spaces";
    const int wideWidth = prefix(wide, wide.size());
    struct Case {
        std::string text;
        int cursor;
        int x;
    };
    const Case cases[] = {
        {"id\tage\tcity", 2, prefix("id", 2)},
        {"id\tage\tcity", 3, stop()},
        {"id\tage\tcity", 7, 2 * stop()},
        {"id\tage\tcity", 9, 2 * stop() + prefix("city", 2)},
        {"\t\tx", 2, 2 * stop()},
        {std::string(8, ' ') + "\tx", 9, 2 * stop()},
        {wide + "\tx", static_cast<int>(wide.size()) + 1, (wideWidth / stop() + 1) * stop()},
    };
    ASSERT_LT(prefix("id", 2), stop());
    ASSERT_LT(prefix("age", 3), stop());
    ASSERT_EQ(prefix(std::string(8, ' '), 8), stop());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.cursor));
        prepare(c.text, c.cursor);
        EXPECT_EQ(peer.caretX(), c.x);
        peer.cursorBlink() = 0.0f;
        widget.render();
        const PixelBuffer pixels(gfx.renderer);
        const int fh = peer.fontHeight();
        EXPECT_EQ(pixels.count(RED, static_cast<int>(originX()) + c.x, top() + 2, 1, fh - 3), fh - 3);
    }
}

// The highlight of a selection that holds a tab covers the tab's span up
// to its stop: from the first byte selected to the last, nothing more.
TEST_F(WidgetTabsTest, ASelectionAcrossATabCoversItUpToItsStop) {
    useTestColours(false);
    struct Case {
        int from, to;
        int left, right;
    };
    const std::string text = "ac\tce";
    const Case cases[] = {
        {2, 3, prefix("ac", 2), stop()},
        {1, 4, prefix("ac", 1), stop() + prefix("ce", 1)},
        {0, 5, 0, stop() + prefix("ce", 2)},
    };
    const int fh = peer.fontHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        prepare(text, c.to);
        widget.setFocus(false);
        peer.place(c.to, c.from, c.to);
        clear();
        widget.render();
        const PixelBuffer pixels(gfx.renderer);
        const int left = static_cast<int>(originX()) + c.left;
        EXPECT_EQ(pixels.count(GREEN, left, top(), c.right - c.left, fh), (c.right - c.left) * fh);
        EXPECT_EQ(pixels.count(GREEN, 0, 0, 600, 60), (c.right - c.left) * fh);
    }
}

// A press inside a tab's span lands before the tab up to the span's middle
// (a tie goes left), after it past the middle; a drag across it selects it.
TEST_F(WidgetTabsTest, APressInsideATabLandsOnItsNearerSide) {
    const std::string text = "ac\tce";
    prepare(text, 0);
    const float runEnd = static_cast<float>(prefix("ac", 2));
    const float middle = (runEnd + static_cast<float>(stop())) / 2.0f;
    struct Case {
        float x;
        int cursor;
    };
    const Case cases[] = {{runEnd + 1.0f, 2},
                          {middle, 2},
                          {middle + 0.5f, 3},
                          {static_cast<float>(stop()) - 1.0f, 3},
                          {static_cast<float>(stop()) + 0.4f, 3}};
    const float y = static_cast<float>(top()) + 5.0f;
    for (const Case& c : cases) {
        EXPECT_TRUE(widget.handleMouseDown(originX() + c.x, y, 1, false));
        EXPECT_EQ(peer.cursorPos(), c.cursor) << "x " << c.x;
        widget.handleMouseUp(originX() + c.x, y, 1);
    }
    widget.handleMouseDown(originX() + runEnd - 1.0f, y, 1, false);
    widget.handleMouseMove(originX() + static_cast<float>(stop()) - 1.0f, y);
    widget.handleMouseUp(originX() + static_cast<float>(stop()) - 1.0f, y, 1);
    EXPECT_EQ(peer.getSelectedText(), "\t");
}

// Where tabs stand the field shows its background: no box for a glyph the
// font lacks, as SDL_ttf would draw for a tab. The text after them starts on
// its stop.
TEST_F(WidgetTabsTest, ATabDrawsNothingWhereItStands) {
    const std::string text = "ac\t\tce";
    prepare(text, 0);
    widget.setFocus(false);
    widget.render();
    const PixelBuffer pixels(gfx.renderer);
    const int spanLeft = static_cast<int>(originX()) + prefix("ac", 2) + 1;
    const int spanWidth = static_cast<int>(originX()) + 2 * stop() - spanLeft;
    const int inside = static_cast<int>(widget.height) - 2;
    EXPECT_EQ(pixels.count(BACKGROUND, spanLeft, 1, spanWidth, inside), spanWidth * inside);
    const int after = static_cast<int>(originX()) + 2 * stop();
    EXPECT_LT(pixels.count(BACKGROUND, after, 1, prefix("ce", 2), inside), prefix("ce", 2) * inside)
        << "the text after the tabs is drawn on their stop";
}

// In a line long enough for its tab runs to be remembered (and a long run
// between tabs its own layout), the caret and presses agree with the rule,
// wherever the cursor stands and after typing a tab into it.
TEST_F(WidgetTabsTest, ALongLineWithTabsPlacesTheCaretAsAShortOne) {
    std::string text;
    while (text.size() < 8000) text += "Ada Lovelace\t36\tLondon\t\t12.50\t";
    text += std::string(3000, 'w') + "\tend";
    for (const bool multiline : {false, true}) {
        SCOPED_TRACE(multiline ? "multi-line" : "single-line");
        prepare(text, 0, multiline);
        for (const int cursor : {5, 13, 4000, 4001, 8000, 10500, static_cast<int>(text.size())}) {
            SCOPED_TRACE(cursor);
            std::string now = widget.getText();
            peer.cursorPos() = cursor;
            peer.ensureCursorVisible();
            widget.render();
            EXPECT_EQ(peer.caretX(), testsupport::tabbedWidth(gfx.font, now, static_cast<std::size_t>(cursor)));
            const float x = originX() + static_cast<float>(peer.caretX());
            widget.handleMouseDown(x, static_cast<float>(top()) + 5.0f, 1, false);
            widget.handleMouseUp(x, static_cast<float>(top()) + 5.0f, 1);
            EXPECT_EQ(peer.cursorPos(), cursor);
            widget.handleTextInput("\t");
            now = widget.getText();
            EXPECT_EQ(peer.caretX(), testsupport::tabbedWidth(gfx.font, now, static_cast<std::size_t>(cursor) + 1));
            widget.handleKeyDown("Backspace", false, false);
        }
    }
}

}  // namespace
