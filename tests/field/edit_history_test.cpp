// The edit history on its own: states recorded before edits, stored as
// differences, and given back whole by undo and redo.
#include "field/EditHistory.h"
#include "support/HistoryStates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::State;
using testsupport::statesOf;

// A text and a cursor with their history, edited the way the text field
// edits: record, then tell the history about each change before making it.
struct Editor {
    TextBuffer text;
    int cursor = 0;
    EditHistory history;

    void edit(int pos, int len, const std::string& replacement) {
        history.followEdit(text, pos, len, static_cast<int>(replacement.size()));
        text.replace(pos, len, replacement);
        cursor = pos + static_cast<int>(replacement.size());
    }
    void recordAndEdit(int pos, int len, const std::string& replacement) {
        history.saveUndoState(text, cursor);
        edit(pos, len, replacement);
    }
    void apply(const std::optional<EditHistory::UndoState>& state) {
        if (!state) return;
        text.replace(state->start, state->length, state->text);
        cursor = state->cursorPos;
    }
    void undo() { apply(history.undo(text, cursor)); }
    void redo() { apply(history.redo(text, cursor)); }

    std::vector<State> undoStates() const { return statesOf(history.getUndoStack(), text.str()); }
    std::vector<State> redoStates() const { return statesOf(history.getRedoStack(), text.str()); }
};

TEST(EditHistory, EditsAreRecordedAsTheStatesBeforeThem) {
    struct Case {
        const char* what;
        const char* start;
        std::vector<testsupport::TextEdit> edits;
        std::vector<State> recorded;
        const char* textAfter;
    };
    const Case cases[] = {
        {"typing", "", {{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}}, {{"", 0}, {"a", 1}, {"ab", 2}}, "abc"},
        {"edits far apart",
         "0123456789",
         {{9, 1, "X"}, {0, 2, ""}, {4, 0, "--"}},
         {{"0123456789", 0}, {"012345678X", 10}, {"2345678X", 0}},
         "2345--678X"},
        {"a replacement of everything", "old text", {{0, 8, "new"}}, {{"old text", 0}}, "new"},
        {"line feeds and multi-byte characters",
         "a\nb",
         {{1, 1, "\xE2\x82\xAC"}, {4, 0, "\n\n"}},
         {{"a\nb", 0},
          {"a\xE2\x82\xAC"
           "b",
           4}},
         "a\xE2\x82\xAC\n\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.text.replace(0, 0, c.start);
        for (const testsupport::TextEdit& edit : c.edits) e.recordAndEdit(edit.pos, edit.len, edit.replacement);
        EXPECT_EQ(e.text.str(), c.textAfter);
        EXPECT_EQ(e.undoStates(), c.recorded);

        // Undo all the way back gives every recorded state, newest first;
        // redo all the way forward gives back each state undo left.
        std::vector<State> left;
        for (std::size_t i = c.recorded.size(); i-- > 0;) {
            left.insert(left.begin(), {e.text.str(), e.cursor});
            e.undo();
            EXPECT_EQ(State(e.text.str(), e.cursor), c.recorded[i]);
        }
        EXPECT_TRUE(e.history.getUndoStack().empty());
        for (const State& expected : left) {
            e.redo();
            EXPECT_EQ(State(e.text.str(), e.cursor), expected);
        }
        EXPECT_EQ(e.undoStates(), c.recorded);
        EXPECT_TRUE(e.history.getRedoStack().empty());
    }
}

// Several edits between two records widen one difference; it still gives
// back exactly the text from before the first of them.
TEST(EditHistory, EditsBetweenRecordsWidenOneDifference) {
    Editor e;
    e.text.replace(0, 0, "hello world");
    e.history.saveUndoState(e.text, 5);
    e.edit(5, 0, ",");
    e.edit(0, 1, "J");
    e.edit(12, 0, "!");
    e.edit(7, 5, "there");
    ASSERT_EQ(e.text.str(), "Jello, there!");
    ASSERT_EQ(e.history.getUndoStack().size(), 1u);
    const EditHistory::UndoState& state = e.history.getUndoStack().back();
    EXPECT_EQ(state.start, 0);
    EXPECT_EQ(state.length, 13) << "the current text's bytes from the first to the last any edit touched";
    EXPECT_EQ(state.text, "hello world");
    EXPECT_EQ(e.undoStates(), (std::vector<State>{{"hello world", 5}}));
}

TEST(EditHistory, TheSameTextIsNotRecordedTwiceAndRecordingEndsRedo) {
    Editor e;
    e.recordAndEdit(0, 0, "a");
    e.history.saveUndoState(e.text, 1);
    e.edit(1, 0, "b");
    e.undo();  // "a"; redo holds "ab"
    ASSERT_EQ(e.redoStates(), (std::vector<State>{{"ab", 2}}));

    // The newest state already holds "" once the text is back to it.
    e.edit(0, 1, "");
    e.history.saveUndoState(e.text, 0);
    EXPECT_EQ(e.undoStates(), (std::vector<State>{{"", 0}}));
    EXPECT_EQ(e.history.getRedoStack().size(), 1u) << "nothing recorded, so redo survives";

    // Same text with another cursor: still not a new state.
    e.history.saveUndoState(e.text, 7);
    EXPECT_EQ(e.undoStates(), (std::vector<State>{{"", 0}}));

    e.edit(0, 0, "z");
    e.history.saveUndoState(e.text, 1);
    EXPECT_EQ(e.undoStates(), (std::vector<State>{{"", 0}, {"z", 1}}));
    EXPECT_TRUE(e.history.getRedoStack().empty());
}

TEST(EditHistory, EmptyStacksGiveNothingAndChangeNothing) {
    Editor e;
    e.text.replace(0, 0, "text");
    EXPECT_FALSE(e.history.undo(e.text, 2));
    EXPECT_FALSE(e.history.redo(e.text, 2));
    EXPECT_TRUE(e.history.getUndoStack().empty());
    EXPECT_TRUE(e.history.getRedoStack().empty());
}

TEST(EditHistory, TheOldestStateGoesPastOneHundred) {
    Editor e;
    for (int i = 0; i < 101; ++i) e.recordAndEdit(i, 0, "x");
    EXPECT_EQ(e.history.getUndoStack().size(), EditHistory::MAX_UNDO_HISTORY);
    EXPECT_EQ(e.undoStates().front().first, "x") << "the empty text from before the first edit is gone";
    for (int i = 0; i < 100; ++i) e.undo();
    EXPECT_EQ(e.text.str(), "x");
    e.undo();
    EXPECT_EQ(e.text.str(), "x") << "nothing older left";
    EXPECT_EQ(e.history.getRedoStack().size(), EditHistory::MAX_UNDO_HISTORY);
    for (int i = 0; i < 100; ++i) e.redo();
    EXPECT_EQ(e.text.str(), std::string(101, 'x'));
    EXPECT_EQ(e.history.getUndoStack().size(), EditHistory::MAX_UNDO_HISTORY) << "redo never passes the bound";
}

}  // namespace
