// The widget's bounded undo and redo history, driven through its keys and
// typed text as a user would.
#include "support/HistoryStates.h"
#include "support/WidgetFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class WidgetUndoTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        widget.setFocus(true);
    }

    void ctrl(const char* key, bool shift = false) {
        ASSERT_EQ(widget.handleKeyDown(key, shift, true), InputResult::Consumed) << key;
    }

    std::pair<std::string, int> state() { return {widget.getText(), peer.cursorPos()}; }
};

using testsupport::State;
using testsupport::undoStates;

TEST_F(WidgetUndoTest, EachTypedTextIsOneStepBackAndForth) {
    for (const char* t : {"a", "b", "c"}) widget.handleTextInput(t);
    EXPECT_EQ(undoStates(widget), (std::vector<State>{{"", 0}, {"a", 1}, {"ab", 2}}));
    EXPECT_EQ(widget.getText(), "abc");

    const State back[] = {{"ab", 2}, {"a", 1}, {"", 0}, {"", 0}};  // the fourth finds nothing left
    for (const State& expected : back) {
        ctrl("z");
        EXPECT_EQ(state(), expected);
    }
    const State forth[] = {{"a", 1}, {"ab", 2}, {"abc", 3}};
    for (const State& expected : forth) {
        ctrl("y");
        EXPECT_EQ(state(), expected);
    }
    EXPECT_TRUE(widget.getHistory().getRedoStack().empty());
}

TEST_F(WidgetUndoTest, AStateHoldingTheSameTextIsNotRecordedAndRedoSurvives) {
    widget.handleTextInput("a");
    widget.handleTextInput("b");
    ctrl("z");                   // text "a", newest undo state ""; redo holds "ab"
    widget.setText("");          // the script puts back exactly the newest recorded text
    widget.handleTextInput("");  // an edit: records nothing, as "" is on top
    EXPECT_EQ(undoStates(widget), (std::vector<State>{{"", 0}}));
    ctrl("y");
    EXPECT_EQ(widget.getText(), "ab");

    // Backspace twice at offset 0 records at most one state.
    prepare("q", 0);
    const std::size_t before = widget.getHistory().getUndoStack().size();
    widget.handleKeyDown("Backspace", false, false);
    widget.handleKeyDown("Backspace", false, false);
    EXPECT_EQ(widget.getHistory().getUndoStack().size(), before + 1);
}

TEST_F(WidgetUndoTest, BackspaceAtTheStartAfterUndoRecordsAndDropsRedo) {
    widget.handleTextInput("a");
    widget.handleTextInput("b");
    ctrl("z");
    ASSERT_EQ(state(), (State{"a", 1}));
    widget.handleKeyDown("Home", false, false);
    EXPECT_EQ(widget.handleKeyDown("Backspace", false, false), InputResult::Consumed);
    EXPECT_EQ(widget.getText(), "a");
    EXPECT_EQ(undoStates(widget), (std::vector<State>{{"", 0}, {"a", 0}}));
    EXPECT_TRUE(widget.getHistory().getRedoStack().empty());
    ctrl("y");
    EXPECT_EQ(widget.getText(), "a") << "\"ab\" can no longer come back";
}

TEST_F(WidgetUndoTest, UndoClearsTheSelectionAndScrollsOnlyWhenItRestores) {
    widget.setText("hello");
    peer.place(5, 1, 3);
    ctrl("z");  // empty history: the selection stays
    EXPECT_EQ(peer.selection(), std::make_pair(1, 3));

    prepare(std::string(300, 'w'), 300);
    widget.handleKeyDown("Backspace", false, false);
    peer.scrollX() = 0.0f;
    peer.place(0, 0, 2);
    ctrl("z");
    EXPECT_EQ(state(), (State{std::string(300, 'w'), 300}));
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));
    EXPECT_EQ(peer.scrollX(), static_cast<float>(prefix(widget.getText(), 300)) - (widget.width - 2 * widget.paddingX));
}

TEST_F(WidgetUndoTest, UndoThenRedoRestoresTextAndCursor) {
    prepare("hello", 5);
    widget.handleKeyDown("Backspace", false, false);
    ctrl("z");
    EXPECT_EQ(state(), (State{"hello", 5}));
    EXPECT_EQ(peer.selection(), std::make_pair(-1, -1));

    peer.cursorPos() = 2;
    const State beforeUndo = state();
    widget.handleTextInput("XY");
    const State edited = state();
    ctrl("z");
    EXPECT_EQ(state(), beforeUndo);
    ctrl("y");
    EXPECT_EQ(state(), edited);
}

}  // namespace
