// EditHistory: a text field's bounded undo and redo history.
//
// The scheme: every recorded state (a text and a cursor) is stored as its
// difference to a neighbour, never whole. The newest state of each stack is
// stored against the field's current text; every other state against the
// state above it on its stack. A difference is one range: the neighbour with
// `length` bytes from `start` replaced by `text` gives the recorded text.
// Neighbouring states differ by one edit, so a state costs about the size of
// that edit, and typing into a text of many megabytes records a few bytes per
// key instead of a copy of the whole text.
//
// Keeping the newest states against the current text has one duty: before
// the field changes its text, it calls followEdit, which widens those two
// differences to cover the bytes about to change. Undo and redo take the
// newest state of one stack, and put the current state onto the other,
// stored against the text they restore.
//
// The stacks together hold at most MAX_UNDO_HISTORY states: recording drops
// the oldest state beyond the bound and empties the redo stack, and undo and
// redo move one state from one stack to the other.
#pragma once

#include "field/TextBuffer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class EditHistory {
public:
    // One recorded state: the text as a difference to its neighbour, and the
    // cursor's byte offset in the recorded text.
    struct UndoState {
        int start = 0;
        int length = 0;
        std::string text;
        int cursorPos = 0;
    };

    static constexpr std::size_t MAX_UNDO_HISTORY = 100;

    // Records `text` and `cursorPos` before an edit, unless the newest state
    // already holds this very text (an undo step that changes nothing).
    void saveUndoState(const TextBuffer& text, int cursorPos);

    // Must be called before the `len` bytes of `text` from `pos` are
    // replaced by `replacementLength` others, while `text` is unchanged.
    void followEdit(const TextBuffer& text, int pos, int len, int replacementLength);

    // Take the newest state to go back (or forward) to, keeping `text` and
    // `cursorPos` on the other stack. The caller applies the result to its
    // text: `length` bytes from `start` replaced by `text`. Nothing when the
    // stack is empty.
    std::optional<UndoState> undo(const TextBuffer& text, int cursorPos);
    std::optional<UndoState> redo(const TextBuffer& text, int cursorPos);

    const std::vector<UndoState>& getUndoStack() const { return undoStack; }
    const std::vector<UndoState>& getRedoStack() const { return redoStack; }

private:
    static std::optional<UndoState> restoreFrom(std::vector<UndoState>& source, std::vector<UndoState>& keeper,
                                                const TextBuffer& text, int cursorPos);
    static void follow(UndoState& state, const TextBuffer& text, int pos, int len, int replacementLength);
    static bool recordsText(const UndoState& state, const TextBuffer& neighbour);

    std::vector<UndoState> undoStack;
    std::vector<UndoState> redoStack;
};
