// Test-only window into TextWidget's private state and model operations.
// The widget names this class its friend; nothing outside the tests uses it.
#pragma once

#include "field/TextWidget.h"
#include "text/TextService.h"

#include <string>
#include <utility>

class TextWidgetTestPeer {
public:
    explicit TextWidgetTestPeer(TextWidget& w) : widget(w) {}

    int& cursorPos() { return widget.cursorPos; }
    bool& focused() { return widget.focused; }
    float& cursorBlink() { return widget.cursorBlink; }
    float& scrollX() { return widget.scrollX; }
    float& scrollY() { return widget.scrollY; }
    bool& isDragging() { return widget.isDragging; }
    int& fontHeight() { return widget.fontHeight; }
    int fontHeight() const { return widget.fontHeight; }
    const TextBuffer& buffer() const { return widget.text; }
    TextBuffer& buffer() { return widget.text; }
    SDL_Renderer* renderer() const { return widget.renderer; }
    TextCache* texts() const { return widget.texts; }
    FieldPlatform* platform() const { return widget.platform; }

    // Gives a new widget's text a lower limit than the most a text holds,
    // so that tests reach it with small texts.
    void limitText(int bytes) { widget.text = TextBuffer(bytes); }

    // Forgets both histories, as on a new widget.
    void clearHistory() { widget.history = EditHistory(); }

    // Sets cursor and selection together; -1 for both ends means none.
    void place(int cursor, int selStart = -1, int selEnd = -1) {
        widget.cursorPos = cursor;
        widget.selectionStart = selStart;
        widget.selectionEnd = selEnd;
    }
    std::pair<int, int> selection() const { return {widget.selectionStart, widget.selectionEnd}; }

    // The width of a prefix of any string, measured the plain way with the
    // field's font.
    int getTextWidth(const std::string& str, std::size_t len) const {
        return textservice::prefixWidth(widget.ttf(), str, len);
    }
    std::pair<int, int> getCursorLineInfo() const { return widget.getCursorLineInfo(); }
    void moveCursorToLine(int lineIdx, int col) { widget.moveCursorToLine(lineIdx, col); }
    std::pair<int, int> getSelectionRange() const { return widget.getSelectionRange(); }
    void deleteSelection() { widget.deleteSelection(); }
    std::string getSelectedText() const { return widget.getSelectedText(); }
    void ensureCursorVisible() { widget.ensureCursorVisible(); }
    void undo() { widget.undo(); }
    void redo() { widget.redo(); }
    // The field's measure of its lines, with what it remembers of them.
    const LineMeasure& measure() const { return widget.measure; }
    LineMeasure& measure() { return widget.measure; }
    int caretX() const { return widget.caret().xInLine; }
    // The parts of line `lineIdx` drawn from `textX` within `clip`.
    LineMeasure::Parts drawnParts(int lineIdx, float textX, const SDL_Rect& clip) const {
        return widget.measure.partsToDraw(widget.measured(widget.layoutLine(lineIdx)), textX, clip);
    }

private:
    TextWidget& widget;
};
