// The text widget's model: defaults, setup, focus and blink, lines, the
// cursor's line and column, the selection, measuring and scrolling.
#include "support/HistoryStates.h"
#include "support/WidgetFixture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testsupport::State;

TEST(WidgetModel, NewWidgetHasTheDefaults) {
    TextWidget widget;
    TextWidgetTestPeer peer(widget);
    EXPECT_EQ(widget.getText(), "");
    EXPECT_EQ(peer.cursorPos(), 0);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
    EXPECT_FALSE(widget.isMultiline());
    EXPECT_TRUE(widget.editable);
    const std::array<float, 4> box{widget.x, widget.y, widget.width, widget.height};
    EXPECT_EQ(box, (std::array<float, 4>{0, 0, 200, 30}));
    EXPECT_EQ(widget.paddingX, 8.0f);
    EXPECT_EQ(widget.paddingY, 6.0f);
    EXPECT_EQ(peer.fontHeight(), 16);
    EXPECT_FALSE(widget.hasFocus());
    EXPECT_EQ(peer.cursorBlink(), 0.0f);
    EXPECT_EQ(peer.scrollX(), 0.0f);
    EXPECT_EQ(peer.scrollY(), 0.0f);
    EXPECT_FALSE(peer.isDragging());
    EXPECT_TRUE(widget.getHistory().getUndoStack().empty());
    EXPECT_TRUE(widget.getHistory().getRedoStack().empty());
    EXPECT_EQ(widget.getFont(), nullptr);
    EXPECT_EQ(EditHistory::MAX_UNDO_HISTORY, 100u);

    const TextWidget::Colors& c = widget.colors;
    const std::vector<std::array<float, 4>> actual = {
        {c.bgR, c.bgG, c.bgB, c.bgA},
        {c.textR, c.textG, c.textB, c.textA},
        {c.cursorR, c.cursorG, c.cursorB, c.cursorA},
        {c.selectionR, c.selectionG, c.selectionB, c.selectionA},
        {c.borderR, c.borderG, c.borderB, c.borderA},
        {c.focusBorderR, c.focusBorderG, c.focusBorderB, c.focusBorderA},
    };
    const std::vector<std::array<float, 4>> expected = {
        {0.15f, 0.15f, 0.2f, 1.0f}, {1, 1, 1, 1},          {1, 1, 1, 1},
        {0.3f, 0.5f, 0.8f, 0.5f},   {0.4f, 0.4f, 0.5f, 1}, {0.3f, 0.6f, 1.0f, 1},
    };
    EXPECT_EQ(actual, expected);
}

TEST_F(WidgetTest, InitTakesTheFontHeightOnlyFromAFont) {
    EXPECT_EQ(peer.fontHeight(), TTF_GetFontHeight(gfx.font));
    EXPECT_EQ(widget.getFont(), gfx.font);

    TextWidget fontless;
    TextWidgetTestPeer fontlessPeer(fontless);
    fontless.init(gfx.renderer, gfx.texts.get(), nullptr, &platform);
    EXPECT_EQ(fontlessPeer.fontHeight(), 16);
    EXPECT_EQ(fontless.getFont(), nullptr);
    EXPECT_EQ(fontlessPeer.renderer(), gfx.renderer);
    EXPECT_EQ(fontlessPeer.texts(), gfx.texts.get());
    EXPECT_EQ(fontlessPeer.platform(), &platform);
}

TEST(WidgetModel, HitTestIncludesLeftAndTopEdgesOnly) {
    TextWidget widget;
    widget.setPosition(10, 20);
    widget.setSize(200, 30);
    struct Case {
        float px, py;
        bool inside;
    };
    for (const Case& c : {Case{10, 20, true}, Case{209.5f, 49.5f, true}, Case{210, 20, false}, Case{10, 50, false},
                          Case{9.9f, 30, false}, Case{100, 19.9f, false}}) {
        EXPECT_EQ(widget.hitTest(c.px, c.py), c.inside) << c.px << "," << c.py;
    }
    // At a fraction of a pixel the field is drawn from the whole pixel at
    // or above and left of its position, and presses follow the drawn box.
    widget.setPosition(40.7f, 40.7f);
    for (const Case& c : {Case{40, 50, true}, Case{50, 40, true}, Case{239.9f, 69.9f, true}, Case{240, 50, false},
                          Case{50, 70, false}, Case{39.9f, 50, false}}) {
        EXPECT_EQ(widget.hitTest(c.px, c.py), c.inside) << c.px << "," << c.py << " at a fraction";
    }
}

TEST(WidgetModel, UpdateAdvancesTheBlinkOnlyWhileFocused) {
    struct Case {
        bool focused;
        float phase, dt, expected;
    };
    const Case cases[] = {
        {true, 0.9f, 0.2f, 0.1f},   // wraps once past a full period
        {true, 0.0f, 2.5f, 1.5f},   // one period off per call, not as many as fit
        {true, 0.5f, 0.5f, 1.0f},   // exactly one stays one
        {false, 0.3f, 0.5f, 0.3f},  // an unfocused widget's clock stands still
    };
    for (const Case& c : cases) {
        TextWidget widget;
        TextWidgetTestPeer peer(widget);
        peer.focused() = c.focused;
        peer.cursorBlink() = c.phase;
        widget.update(c.dt);
        EXPECT_NEAR(peer.cursorBlink(), c.expected, 1e-5f) << c.phase << " + " << c.dt;
    }
}

TEST_F(WidgetTest, FocusChangesResetTheBlinkAndDriveTextInput) {
    widget.setFocus(true);
    EXPECT_TRUE(widget.hasFocus());
    EXPECT_TRUE(SDL_TextInputActive(gfx.window));

    // Giving the focus again changes nothing: no blink reset, no restart.
    SDL_StopTextInput(gfx.window);
    peer.cursorBlink() = 0.4f;
    widget.setFocus(true);
    EXPECT_EQ(peer.cursorBlink(), 0.4f);
    EXPECT_FALSE(SDL_TextInputActive(gfx.window));

    SDL_StartTextInput(gfx.window);
    widget.setFocus(false);
    EXPECT_FALSE(widget.hasFocus());
    EXPECT_EQ(peer.cursorBlink(), 0.0f);
    EXPECT_FALSE(SDL_TextInputActive(gfx.window));
}

TEST(WidgetModel, FocusWithoutAWindowStillResetsTheBlink) {
    TextWidget widget;
    TextWidgetTestPeer peer(widget);
    peer.cursorBlink() = 0.7f;
    widget.setFocus(true);
    EXPECT_TRUE(widget.hasFocus());
    EXPECT_EQ(peer.cursorBlink(), 0.0f);
}

TEST(WidgetModel, CursorLineInfoAndLineMovesClamp) {
    TextWidget widget;
    TextWidgetTestPeer peer(widget);
    widget.setText("a\nbc");
    const std::pair<int, std::pair<int, int>> lineInfo[] = {{0, {0, 0}}, {1, {0, 1}}, {2, {1, 0}}, {4, {1, 2}}};
    for (const auto& [cursor, expected] : lineInfo) {
        peer.cursorPos() = cursor;
        EXPECT_EQ(peer.getCursorLineInfo(), expected) << "cursor " << cursor;
    }

    struct Move {
        int line, col, cursor;
    };
    for (const Move& m : {Move{5, 99, 4}, Move{-3, -1, 0}, Move{0, 5, 1}, Move{1, 1, 3}}) {
        peer.place(2, 0, 1);
        peer.moveCursorToLine(m.line, m.col);
        EXPECT_EQ(peer.cursorPos(), m.cursor) << m.line << "," << m.col;
        EXPECT_EQ(peer.selection(), std::make_pair(0, 1)) << "the selection is left alone";
    }
}

TEST(WidgetModel, SelectionRangeTextAndDeletion) {
    TextWidget widget;
    TextWidgetTestPeer peer(widget);
    widget.setText("hello world");

    peer.place(2, 5, 2);
    EXPECT_EQ(peer.getSelectionRange(), std::make_pair(2, 5));
    EXPECT_EQ(peer.getSelectedText(), "llo");
    peer.place(2, -1, 7);
    EXPECT_EQ(peer.getSelectionRange(), std::make_pair(-1, -1)) << "only the anchor tells";
    EXPECT_EQ(peer.getSelectedText(), "");
    peer.place(3, 3, 3);
    EXPECT_EQ(peer.getSelectedText(), "");

    // An empty selection is deleted like any other: nothing goes, it is gone.
    peer.deleteSelection();
    EXPECT_EQ(widget.getText(), "hello world");
    EXPECT_EQ(peer.cursorPos(), 3);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));

    peer.cursorPos() = 9;
    peer.deleteSelection();
    EXPECT_EQ(peer.cursorPos(), 9) << "no selection, no change";

    peer.place(1, 8, 2);
    peer.deleteSelection();
    EXPECT_EQ(widget.getText(), "herld");
    EXPECT_EQ(peer.cursorPos(), 2);
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
}

TEST(WidgetModel, WithoutAFontNothingIsMeasuredOrScrolled) {
    TextWidget widget;
    TextWidgetTestPeer peer(widget);
    widget.setText(std::string(500, 'w'));
    peer.cursorPos() = 500;
    peer.scrollX() = -3.0f;
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollX(), -3.0f) << "not even clamped";
    EXPECT_EQ(peer.getTextWidth("abc", 3), 0);
    EXPECT_TRUE(widget.handleMouseDown(150, 15, 1, false));
    EXPECT_EQ(peer.cursorPos(), 0) << "a press finds no offset but the first";
}

// Widths come from the font: the widget is sized so that the cursor after
// `edge` characters stands exactly on the content area's right edge.
TEST_F(WidgetTest, HorizontalScrollFollowsTheCursorOnlyAsFarAsNeeded) {
    const std::string s = "abcdefghijklmnopqrstuvwxyz0123456789";
    const int edge = 12;
    const float contentWidth = static_cast<float>(prefix(s, edge));
    widget.setSize(contentWidth + 2.0f * widget.paddingX, 30);
    widget.setText(s);

    struct Step {
        int cursor;
        float scrollX;
    };
    const Step steps[] = {
        {edge, 0.0f},                                            // on the edge: no scroll
        {30, static_cast<float>(prefix(s, 30)) - contentWidth},  // cursor comes to the right edge
        {25, static_cast<float>(prefix(s, 30)) - contentWidth},  // still inside: the view stays
        {3, static_cast<float>(prefix(s, 3))},                   // cursor comes to the left edge
        {0, 0.0f},
    };
    for (const Step& st : steps) {
        peer.cursorPos() = st.cursor;
        peer.ensureCursorVisible();
        EXPECT_EQ(peer.scrollX(), st.scrollX) << "cursor " << st.cursor;
    }
}

TEST_F(WidgetTest, VerticalScrollKeepsTheCursorLineInView) {
    const int fh = peer.fontHeight();
    widget.setMultiline(true);
    widget.setText("l0\nl1\nl2\nl3");
    const float contentHeight = widget.height - 2.0f * widget.paddingY;

    peer.cursorPos() = 3;  // line 1
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollY(), static_cast<float>(2 * fh) - contentHeight);
    peer.cursorPos() = 0;
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollY(), 0.0f);

    // Single-line mode neither revises nor resets the vertical offset.
    peer.scrollY() = 40.0f;
    widget.setMultiline(false);
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollY(), 40.0f);
}

TEST_F(WidgetTest, TopAlignmentWinsWhenTheContentIsLowerThanALine) {
    const int fh = peer.fontHeight();
    widget.setMultiline(true);
    widget.setSize(200, 2.0f * widget.paddingY + static_cast<float>(fh) / 2.0f);
    widget.setText("l0\nl1\nl2");
    const float contentHeight = static_cast<float>(fh) / 2.0f;

    peer.cursorPos() = 6;  // line 2, below the view: aligned at its bottom
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollY(), static_cast<float>(3 * fh) - contentHeight);
    peer.cursorPos() = 3;  // line 1, above the view: aligned at its top
    peer.ensureCursorVisible();
    EXPECT_EQ(peer.scrollY(), static_cast<float>(fh));
}

TEST_F(WidgetTest, SetTextClampsTheCursorAndKeepsTheHistories) {
    // Undo holds "older" at 2, redo "newer" at 1.
    widget.setFocus(true);
    widget.setText("older");
    peer.place(2);
    widget.handleTextInput("X");
    widget.setText("ab");
    peer.place(0);
    widget.handleTextInput("Y");
    widget.setText("newer");
    peer.place(1);
    widget.handleKeyDown("z", false, true);
    struct Case {
        int cursorBefore, cursorAfter;
    };
    for (const Case& c : {Case{10, 3}, Case{1, 1}}) {
        peer.place(c.cursorBefore, 0, 2);
        widget.setText("abc");
        EXPECT_EQ(widget.getText(), "abc");
        EXPECT_EQ(peer.cursorPos(), c.cursorAfter);
        EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
    }
    EXPECT_EQ(testsupport::undoStates(widget), (std::vector<State>{{"older", 2}}));
    EXPECT_EQ(testsupport::redoStates(widget), (std::vector<State>{{"newer", 1}}));

    // Line breaks set by the script stay, also in single-line mode.
    widget.setText("a\r\nb");
    EXPECT_EQ(widget.getText(), "a\r\nb");
}

TEST_F(WidgetTest, SetTextScrollsAShortenedTextBackIntoView) {
    widget.setText(std::string(200, 'm'));
    peer.cursorPos() = 200;
    peer.ensureCursorVisible();
    ASSERT_GT(peer.scrollX(), 0.0f);
    widget.setText("mm");
    EXPECT_EQ(peer.scrollX(), static_cast<float>(prefix("mm", 2)));
}

}  // namespace

namespace {

// A huge font times a million lines puts the last line far beyond what an
// int holds (about 2.3e9 pixels down); scrolling to it, clicking it and
// drawing stay defined and land where float arithmetic puts them.
TEST_F(WidgetTest, FarLinesInAHugeFontScrollAndClickWithoutOverflow) {
    const FontHandle huge = testsupport::openFont(testsupport::SANS_PATH, 2000.0f);
    ASSERT_NE(huge, nullptr);
    TextWidget tall;
    TextWidgetTestPeer tallPeer(tall);
    tall.init(gfx.renderer, gfx.texts.get(), huge, &platform);
    tall.setMultiline(true);
    tall.setSize(200, 400);
    const int lineCount = 1000000;
    tall.setText(std::string(lineCount - 1, '\n'));
    tall.setFocus(true);
    const int fh = tallPeer.fontHeight();
    ASSERT_GT(static_cast<double>(fh) * (lineCount - 1), 2147483647.0);

    tallPeer.cursorPos() = lineCount - 1;  // the last line
    tallPeer.ensureCursorVisible();
    const auto lastTop = static_cast<float>(static_cast<std::int64_t>(fh) * (lineCount - 1));
    const float contentHeight = tall.height - 2.0f * tall.paddingY;
    EXPECT_EQ(tallPeer.scrollY(), lastTop + static_cast<float>(fh) - contentHeight);

    tall.render();
    EXPECT_TRUE(tall.handleMouseDown(50, 390, 1, false));
    EXPECT_EQ(tallPeer.cursorPos(), lineCount - 1) << "the bottom of the view is the last line";
    tall.handleMouseUp(50, 390, 1);
    EXPECT_EQ(tall.handleKeyDown("Up", false, false), InputResult::Consumed);
    EXPECT_EQ(tallPeer.cursorPos(), lineCount - 2);
}

}  // namespace
