// The undo and redo stacks of a text field, kept against the current text
// (see EditHistory.h).
#include "field/EditHistory.h"

#include <algorithm>
#include <utility>

void EditHistory::saveUndoState(const TextBuffer& text, int cursorPos) {
    if (!undoStack.empty() && recordsText(undoStack.back(), text)) return;
    // The current text against itself: no bytes differ (yet).
    undoStack.push_back({cursorPos, 0, {}, cursorPos});
    if (undoStack.size() > MAX_UNDO_HISTORY) undoStack.erase(undoStack.begin());
    redoStack.clear();
}

void EditHistory::followEdit(const TextBuffer& text, int pos, int len, int replacementLength) {
    if (!undoStack.empty()) follow(undoStack.back(), text, pos, len, replacementLength);
    if (!redoStack.empty()) follow(redoStack.back(), text, pos, len, replacementLength);
}

std::optional<EditHistory::UndoState> EditHistory::undo(const TextBuffer& text, int cursorPos) {
    return restoreFrom(undoStack, redoStack, text, cursorPos);
}

std::optional<EditHistory::UndoState> EditHistory::redo(const TextBuffer& text, int cursorPos) {
    return restoreFrom(redoStack, undoStack, text, cursorPos);
}

// Undo and redo mirror each other. The state taken from `source` is about
// to replace the current text; the current state goes onto `keeper`,
// stored against the text the caller restores.
std::optional<EditHistory::UndoState> EditHistory::restoreFrom(std::vector<UndoState>& source,
                                                               std::vector<UndoState>& keeper, const TextBuffer& text,
                                                               int cursorPos) {
    if (source.empty()) return std::nullopt;
    UndoState state = std::move(source.back());
    source.pop_back();
    keeper.push_back(
        {state.start, static_cast<int>(state.text.size()), text.substr(state.start, state.length), cursorPos});
    return state;
}

// Widens a state's difference to cover the bytes [pos, pos + len) that are
// about to be replaced by `replacementLength` others. Called before the
// change, while `text` is still the state's neighbour.
void EditHistory::follow(UndoState& state, const TextBuffer& text, int pos, int len, int replacementLength) {
    if (state.length == 0 && state.text.empty()) {
        // No difference yet: the recorded bytes are just the ones replaced.
        state.text = text.substr(pos, len);
        state.start = pos;
        state.length = replacementLength;
        return;
    }
    const int low = std::min(state.start, pos);
    const int high = std::max(state.start + state.length, pos + len);
    state.text = text.substr(low, state.start - low) + state.text +
                 text.substr(state.start + state.length, high - state.start - state.length);
    state.start = low;
    state.length = high - low - len + replacementLength;
}

bool EditHistory::recordsText(const UndoState& state, const TextBuffer& neighbour) {
    return state.length == static_cast<int>(state.text.size()) && neighbour.matches(state.start, state.text);
}
