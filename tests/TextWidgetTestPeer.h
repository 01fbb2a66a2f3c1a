// Test-only window into TextWidget's private state and model operations.
// The widget names this class its friend; nothing outside the tests uses it.
#pragma once

#include "TextWidget.h"

#include <string>
#include <utility>
#include <vector>

class TextWidgetTestPeer {
public:
    using LineInfo = TextWidget::LineInfo;
    using UndoState = TextWidget::UndoState;

    explicit TextWidgetTestPeer(TextWidget& w) : widget(w) {}

    static constexpr std::size_t maxUndoHistory() { return TextWidget::MAX_UNDO_HISTORY; }

    std::string& text() { return widget.text; }
    int& cursorPos() { return widget.cursorPos; }
    int& selectionStart() { return widget.selectionStart; }
    int& selectionEnd() { return widget.selectionEnd; }
    bool& focused() { return widget.focused; }
    float& cursorBlink() { return widget.cursorBlink; }
    float& scrollX() { return widget.scrollX; }
    float& scrollY() { return widget.scrollY; }
    bool& isDragging() { return widget.isDragging; }
    int& fontHeight() { return widget.fontHeight; }
    std::vector<UndoState>& undoStack() { return widget.undoStack; }
    std::vector<UndoState>& redoStack() { return widget.redoStack; }

    // A recorded state as the text and cursor it stands for.
    using State = std::pair<std::string, int>;

    // The full states of a stack, oldest first, rebuilt from the stored
    // differences by walking down from the widget's current text.
    std::vector<State> undoStates() const { return statesOf(widget.undoStack); }
    std::vector<State> redoStates() const { return statesOf(widget.redoStack); }

    // Replaces both histories with these full states, oldest first.
    void setHistory(const std::vector<State>& undo, const std::vector<State>& redo) {
        widget.undoStack = stackOf(undo);
        widget.redoStack = stackOf(redo);
    }
    SDL_Renderer* renderer() const { return widget.renderer; }
    TTF_TextEngine* textEngine() const { return widget.textEngine; }
    SDL_Window* window() const { return widget.window; }

    // Sets cursor and selection together; -1 for both ends means none.
    void place(int cursor, int selStart = -1, int selEnd = -1) {
        widget.cursorPos = cursor;
        widget.selectionStart = selStart;
        widget.selectionEnd = selEnd;
    }
    std::pair<int, int> selection() const { return {widget.selectionStart, widget.selectionEnd}; }

    int getTextWidth(const std::string& str, std::size_t len) const { return widget.getTextWidth(str, len); }
    int getOffsetFromX(const std::string& str, float targetX) const { return widget.getOffsetFromX(str, targetX); }
    std::vector<LineInfo> getLines() const { return widget.getLines(); }
    std::pair<int, int> getCursorLineInfo() const { return widget.getCursorLineInfo(); }
    void moveCursorToLine(int lineIdx, int col) { widget.moveCursorToLine(lineIdx, col); }
    void clearSelection() { widget.clearSelection(); }
    std::pair<int, int> getSelectionRange() const { return widget.getSelectionRange(); }
    void deleteSelection() { widget.deleteSelection(); }
    std::string getSelectedText() const { return widget.getSelectedText(); }
    void ensureCursorVisible() { widget.ensureCursorVisible(); }
    void saveUndoState() { widget.saveUndoState(); }
    void undo() { widget.undo(); }
    void redo() { widget.redo(); }

private:
    std::vector<State> statesOf(const std::vector<UndoState>& stack) const {
        std::vector<State> states(stack.size());
        std::string neighbour = widget.text;
        for (std::size_t i = stack.size(); i-- > 0;) {
            const UndoState& s = stack[i];
            neighbour.replace(static_cast<std::size_t>(s.start), static_cast<std::size_t>(s.length), s.text);
            states[i] = {neighbour, s.cursorPos};
        }
        return states;
    }

    // Each state is stored whole against its neighbour.
    std::vector<UndoState> stackOf(const std::vector<State>& states) const {
        std::vector<UndoState> stack(states.size());
        for (std::size_t i = 0; i < states.size(); ++i) {
            const std::string& neighbour = i + 1 < states.size() ? states[i + 1].first : widget.text;
            stack[i] = {0, static_cast<int>(neighbour.size()), states[i].first, states[i].second};
        }
        return stack;
    }

    TextWidget& widget;
};
