// Pointer selection: press, shift-press, drag and release.
#include "support/WidgetFixture.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

// Adds two helpers that turn byte offsets into window coordinates for the single-line layout, so a
// test can press exactly on a character boundary instead of on hard-coded pixels.
class WidgetPointerTest : public WidgetTest {
protected:
    // Window x of the boundary after `n` bytes of the single-line text.
    float xOf(int n) {
        // Reverses the layout: box x, plus left padding, minus horizontal scroll, plus the
        // measured width of the first n bytes. For example, with x 0, padding 8, no scroll and a
        // 20-pixel prefix, the boundary lies at window x 28.
        return widget.x + widget.paddingX - peer.scrollX() +
               static_cast<float>(prefix(widget.getText(), static_cast<std::size_t>(n)));
    }
    // The box's vertical centre always passes the hit test, and in single-line mode it always
    // falls on the only line.
    float midY() const { return widget.y + widget.height / 2.0f; }
};

// A tie at the exact midpoint between two boundaries goes to the earlier one. Presses past the
// text clamp to its length, and presses in the left padding clamp to 0.
TEST_F(WidgetPointerTest, APressPutsTheCursorOnTheNearerBoundary) {
    widget.setText("ab");
    const float w1 = static_cast<float>(prefix("ab", 1));
    const float w2 = static_cast<float>(prefix("ab", 2));
    const float left = widget.paddingX;
    struct Case {
        float mx;
        int cursor;
    };
    // If the first glyph were 10 pixels wide, a press at 8 + 5 = 13 would give cursor 0 and one at
    // 14 would give cursor 1.
    const Case cases[] = {
        {left + w1 / 2.0f, 0},         // on the midpoint: left
        {left + w1 / 2.0f + 1.0f, 1},  // past it: right
        {left + (w1 + w2) / 2.0f + 1.0f, 2},
        {100, 2},  // beyond the end
        {3, 0},    // in the left padding
    };
    // Each press is paired with a release to end the drag. Without it, the next press would still
    // start a fresh selection, but the drag state would linger between cases.
    for (const Case& c : cases) {
        EXPECT_TRUE(widget.handleMouseDown(c.mx, 10, 1, false));
        EXPECT_EQ(peer.cursorPos(), c.cursor) << "mx " << c.mx;
        EXPECT_TRUE(widget.handleMouseUp(c.mx, 10, 1));
    }
}

// Glyphs, caret and highlight stand on the whole pixel at or left of the
// field's text origin, so a press is measured from there too: a fifth of a
// pixel past the midpoint between two boundaries, as drawn, lands after it,
// whatever fraction the field's position or scroll has.
TEST_F(WidgetPointerTest, APressMatchesTheGlyphsAtAFractionalPosition) {
    widget.setText("mwmw");
    // The midpoint between boundaries 1 and 2 in text-local pixels. The press lands 0.2 pixels to
    // either side of it.
    const float mid = static_cast<float>(prefix("mwmw", 1) + prefix("mwmw", 2)) / 2.0f;
    struct Case {
        float x, scrollX;
    };
    // Mixes fractional box positions with fractional scrolls. For example, 20.9 + 8 - 0.2 = 28.7
    // floors to 28, so a press at 28 + mid + 0.2 must land on boundary 2.
    const Case cases[] = {{20.0f, 0.0f}, {20.3f, 0.0f}, {20.7f, 0.0f}, {20.0f, 0.6f}, {20.9f, 0.2f}};
    for (const Case& c : cases) {
        widget.setPosition(c.x, 10);
        peer.scrollX() = c.scrollX;
        // Mirrors the drawing rule: the text origin is floored to a whole pixel.
        const float drawnOrigin = std::floor(c.x + widget.paddingX - c.scrollX);
        for (const auto& [offset, cursor] : {std::pair<float, int>{0.2f, 2}, {-0.2f, 1}}) {
            EXPECT_TRUE(widget.handleMouseDown(drawnOrigin + mid + offset, midY(), 1, false));
            EXPECT_EQ(peer.cursorPos(), cursor) << "x " << c.x << ", scroll " << c.scrollX << ", " << offset;
            // Releasing at (0, 0) is fine because a release is never hit-tested.
            widget.handleMouseUp(0, 0, 1);
        }
    }
}

// The pointer's y picks the line, and its x picks the column within that line.
TEST_F(WidgetPointerTest, MultiLinePressesChooseTheRowUnderThePointer) {
    widget.setMultiline(true);
    widget.setSize(200, 200);
    widget.setText("aa\nbb\ncc");
    const int fh = peer.fontHeight();
    struct Case {
        float my;
        int cursor;
    };
    const Case cases[] = {
        {2, 0},                                                // top padding: line 0
        {widget.paddingY + static_cast<float>(fh) + 4.0f, 3},  // line 1
        {widget.paddingY + static_cast<float>(fh) - 0.5f, 0},  // just above line 1
        {190, 6},                                              // far below: the last line
    };
    for (const Case& c : cases) {
        // An x equal to paddingX is the left edge of the text, so each press lands on the start of
        // the chosen line.
        widget.handleMouseDown(widget.paddingX, c.my, 1, false);
        EXPECT_EQ(peer.cursorPos(), c.cursor) << "my " << c.my;
    }
    widget.handleMouseDown(190, 190, 1, false);
    EXPECT_EQ(peer.cursorPos(), 8) << "right of the last line's end";
}

// A press starts a drag with the empty selection (3, 3), anchored at the cursor. The release then
// discards that empty selection.
TEST_F(WidgetPointerTest, PressAndReleaseWithoutMotionLeaveOnlyTheCursor) {
    widget.setText("hello");
    EXPECT_TRUE(widget.handleMouseDown(xOf(3), midY(), 1, false));
    EXPECT_TRUE(widget.hasFocus());
    EXPECT_TRUE(SDL_TextInputActive(gfx.window));
    EXPECT_TRUE(peer.isDragging());
    EXPECT_EQ(peer.selection(), std::make_pair(3, 3));
    // A release outside the box, and with another button, still ends the drag.
    EXPECT_TRUE(widget.handleMouseUp(500, 500, 3)) << "the release is not hit-tested";
    EXPECT_EQ(peer.cursorPos(), 3);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
    EXPECT_FALSE(peer.isDragging());
}

// The selection pair holds (anchor, cursor) in that order and may run backwards. getSelectionRange
// returns it in ascending order.
TEST_F(WidgetPointerTest, DraggingMovesTheFreeEndBothWays) {
    widget.setText("hello world");
    widget.handleMouseDown(xOf(2), midY(), 1, false);
    EXPECT_TRUE(widget.handleMouseMove(xOf(5), midY()));
    EXPECT_EQ(peer.selection(), std::make_pair(2, 5));
    EXPECT_EQ(peer.cursorPos(), 5);
    EXPECT_TRUE(widget.handleMouseMove(xOf(0), 500)) << "no hit test during a drag";
    EXPECT_EQ(peer.selection(), std::make_pair(2, 0));
    EXPECT_EQ(peer.cursorPos(), 0);
    EXPECT_EQ(peer.getSelectionRange(), std::make_pair(0, 2));
    widget.handleMouseUp(0, 0, 1);
    EXPECT_EQ(peer.selection(), std::make_pair(2, 0)) << "the release keeps a real selection";
    EXPECT_FALSE(widget.handleMouseMove(xOf(4), midY())) << "no drag after the release";
    EXPECT_EQ(peer.cursorPos(), 0);
}

TEST_F(WidgetPointerTest, ShiftPressExtendsOnlyAnExistingSelection) {
    widget.setText("hello world");

    widget.handleMouseDown(xOf(4), midY(), 1, true);
    EXPECT_EQ(peer.selection(), std::make_pair(4, 4)) << "no selection: a plain press";
    widget.handleMouseUp(0, 0, 1);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));

    // Sets the cursor to 5 with the selection (2, 5). The shift-press then keeps anchor 2 and
    // moves only the free end.
    peer.place(5, 2, 5);
    widget.handleMouseDown(xOf(7), midY(), 1, true);
    EXPECT_EQ(peer.selection(), std::make_pair(2, 7));
    EXPECT_EQ(peer.cursorPos(), 7);

    widget.handleMouseDown(xOf(9), midY(), 1, false);
    EXPECT_EQ(peer.selection(), std::make_pair(9, 9)) << "without Shift a press starts afresh";
}

TEST_F(WidgetPointerTest, ReleaseWithoutADragDropsAnEmptySelection) {
    widget.setText("abc");
    widget.setFocus(true);
    // Shift+Left at offset 0 makes an empty selection without starting a drag.
    widget.handleKeyDown("Left", true, false);  // Shift+Left at 0: the empty selection (0, 0)
    ASSERT_EQ(peer.selection(), std::make_pair(0, 0));
    EXPECT_TRUE(widget.handleMouseUp(0, 0, 1));
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));

    widget.setFocus(false);
    // The return value of a release is the focus state, not whether the release hit the box.
    EXPECT_FALSE(widget.handleMouseUp(0, 0, 1)) << "a release reports the focus";
}

// Motion is ignored unless a drag is active and the widget has focus. The drag itself survives
// losing the focus, so motion resumes once the focus is back.
TEST_F(WidgetPointerTest, MotionNeedsADragAndTheFocus) {
    widget.setText("hello");
    EXPECT_FALSE(widget.handleMouseMove(xOf(3), midY()));
    EXPECT_EQ(peer.cursorPos(), 0);

    widget.handleMouseDown(xOf(1), midY(), 1, false);
    widget.setFocus(false);
    EXPECT_FALSE(widget.handleMouseMove(xOf(4), midY()));
    EXPECT_EQ(peer.cursorPos(), 1);
    EXPECT_TRUE(peer.isDragging()) << "losing the focus does not end the drag";
    widget.setFocus(true);
    EXPECT_TRUE(widget.handleMouseMove(xOf(4), midY()));
    EXPECT_EQ(peer.selection(), std::make_pair(1, 4));
}

// The drag scrolls just far enough that the cursor stands on the content's right edge.
TEST_F(WidgetPointerTest, DraggingPastTheRightEdgeScrollsTheCursorToTheEdge) {
    const std::string longText(100, 'x');
    widget.setText(longText);
    widget.handleMouseDown(xOf(1), midY(), 1, false);
    EXPECT_EQ(peer.scrollX(), 0.0f) << "a press does not scroll";
    widget.handleMouseMove(widget.x + widget.width + 60.0f, midY());
    // With the default width of 200 and a padding of 8, the content area is 184 pixels wide.
    const float contentWidth = widget.width - 2 * widget.paddingX;
    const int cursor = peer.cursorPos();
    EXPECT_GT(cursor, 1);
    EXPECT_EQ(peer.scrollX(), static_cast<float>(prefix(longText, static_cast<std::size_t>(cursor))) - contentWidth);
}

TEST_F(WidgetPointerTest, PressInsideAFocusedWidgetOnlyResetsTheBlink) {
    widget.setText("hello");
    widget.setFocus(true);
    // Text input is stopped by hand so the assertion below can show the press does not start it
    // again.
    SDL_StopTextInput(gfx.window);
    peer.cursorBlink() = 0.8f;
    EXPECT_TRUE(widget.handleMouseDown(xOf(2), midY(), 1, false));
    EXPECT_EQ(peer.cursorBlink(), 0.0f);
    EXPECT_FALSE(SDL_TextInputActive(gfx.window)) << "text input is not restarted";
}

TEST_F(WidgetPointerTest, PressOutsideGivesUpTheFocusAndKeepsTheSelection) {
    widget.setPosition(10, 20);
    widget.setText("hello");
    widget.setFocus(true);
    peer.place(4, 1, 4);
    // These three points lie right of, below and left of the box at (10, 20). Each press returns
    // false, removes the focus and stops text input, but leaves the cursor and the selection as
    // they were.
    for (const auto& [mx, my] : {std::pair<float, float>{210, 30}, {50, 50}, {9, 30}}) {
        widget.setFocus(true);
        EXPECT_FALSE(widget.handleMouseDown(mx, my, 1, false)) << mx << "," << my;
        EXPECT_FALSE(widget.hasFocus());
        EXPECT_FALSE(SDL_TextInputActive(gfx.window));
        EXPECT_EQ(peer.cursorPos(), 4);
        EXPECT_EQ(peer.selection(), std::make_pair(1, 4));
    }
    EXPECT_TRUE(widget.handleMouseDown(10, 20, 1, false)) << "the top-left corner is inside";
}

// On a long line the press lands where the search over SDL_ttf's own widths
// puts it, wherever the view stands: kerning and ligatures ("ff", "fi")
// included, and at a box position with a fraction.
TEST_F(WidgetPointerTest, PressesOnALongLineLandWhereSdlTtfsWidthsPutThem) {
    std::string line;
    while (line.size() < 8000) line += "AVATAR office: To fluffy {\"Wavy\": 12345} ";
    widget.setPosition(20.3f, 10);
    widget.setSize(500, 30);
    prepare(line, 0);
    // The three views are scrolled to the start, the middle and near the end of the line by moving
    // the cursor there and calling ensureCursorVisible.
    for (const int cursor : {0, 4000, 7990}) {
        peer.place(cursor);
        peer.ensureCursorVisible();
        for (float mx = 30.0f; mx < 130.0f; mx += 3.0f) {
            // Converts the window x back to text-local x using the box, the padding and the
            // scroll. offsetFromX serves as the reference search over the font's widths.
            const float localX = mx - widget.x - widget.paddingX + peer.scrollX();
            widget.handleMouseDown(mx, midY(), 1, false);
            widget.handleMouseUp(mx, midY(), 1);
            EXPECT_EQ(peer.cursorPos(), testsupport::offsetFromX(gfx.font, line, localX))
                << "view at " << cursor << ", x " << mx;
        }
    }
}

}  // namespace
