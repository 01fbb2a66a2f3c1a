// Test-only window into TextWidget's private state and model operations.
// The widget names this class its friend; nothing outside the tests uses it.
#pragma once

#include "TextWidget.h"

#include <map>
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
    SDL_Renderer* renderer() const { return widget.renderer; }
    TTF_TextEngine* textEngine() const { return widget.textEngine; }
    SDL_Window* window() const { return widget.window; }

    // Forgets both histories, as on a new widget.
    void clearHistory() { widget.history = EditHistory(); }

    // Sets cursor and selection together; -1 for both ends means none.
    void place(int cursor, int selStart = -1, int selEnd = -1) {
        widget.cursorPos = cursor;
        widget.selectionStart = selStart;
        widget.selectionEnd = selEnd;
    }
    std::pair<int, int> selection() const { return {widget.selectionStart, widget.selectionEnd}; }

    int getTextWidth(const std::string& str, std::size_t len) const { return widget.getTextWidth(str, len); }
    int getOffsetFromX(const std::string& str, float targetX) const { return widget.getOffsetFromX(str, targetX); }
    std::pair<int, int> getCursorLineInfo() const { return widget.getCursorLineInfo(); }
    void moveCursorToLine(int lineIdx, int col) { widget.moveCursorToLine(lineIdx, col); }
    std::pair<int, int> getSelectionRange() const { return widget.getSelectionRange(); }
    void deleteSelection() { widget.deleteSelection(); }
    std::string getSelectedText() const { return widget.getSelectedText(); }
    void ensureCursorVisible() { widget.ensureCursorVisible(); }
    void undo() { widget.undo(); }
    void redo() { widget.redo(); }
    // Where line `lineIdx` is cut at the end and started, as drawn.
    std::size_t drawnLength(int lineIdx, float textX, const SDL_Rect& clip) const {
        return widget.drawnLength(widget.layoutLine(lineIdx), textX, clip);
    }
    // The remembered layouts of long lines, by first byte, and the face they
    // were made with.
    const std::map<int, LongLineLayout>& longLines() const { return widget.longLines; }
    const GlyphFace* glyphFace() const { return widget.glyphFace.get(); }
    std::size_t drawnStart(int lineIdx, float textX, const SDL_Rect& clip) const {
        const TextWidget::LineInfo line = widget.layoutLine(lineIdx);
        return widget.drawnStart(line, widget.drawnLength(line, textX, clip), textX, clip).offset;
    }

private:
    TextWidget& widget;
};
