// Full states of an edit history, for tests: the history stores each state
// as its difference to a neighbour, and these helpers rebuild the texts by
// walking down a stack from the current text.
#pragma once

#include "field/EditHistory.h"
#include "field/TextWidget.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A recorded state as the text and cursor it stands for.
using State = std::pair<std::string, int>;

// The full states of a stack, oldest first.
inline std::vector<State> statesOf(const std::vector<EditHistory::UndoState>& stack, std::string current) {
    std::vector<State> states(stack.size());
    for (std::size_t i = stack.size(); i-- > 0;) {
        const EditHistory::UndoState& s = stack[i];
        current.replace(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length), s.text);
        states[i] = {current, s.cursorPos};
    }
    return states;
}

inline std::vector<State> undoStates(const TextWidget& w) {
    return statesOf(w.getHistory().getUndoStack(), w.getText());
}

inline std::vector<State> redoStates(const TextWidget& w) {
    return statesOf(w.getHistory().getRedoStack(), w.getText());
}

}  // namespace testsupport
