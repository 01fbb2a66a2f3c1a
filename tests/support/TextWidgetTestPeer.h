// Test-only window into TextWidget's private state and model operations.
// The widget names this class its friend; nothing outside the tests uses it.
#pragma once

#include "field/TextWidget.h"
#include "text/TextService.h"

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
    TextBuffer& buffer() { return widget.text; }
    SDL_Renderer* renderer() const { return widget.renderer; }
    TTF_TextEngine* textEngine() const { return widget.textEngine; }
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

    // The width of a prefix of any string, and the offset nearest an x in
    // it, measured the plain way.
    int getTextWidth(const std::string& str, std::size_t len) const {
        return textservice::prefixWidth(widget.ttf(), str, len);
    }
    int getOffsetFromX(const std::string& str, float targetX) const {
        return widget.measure.offsetFromX(str, targetX, [&](std::size_t len) { return getTextWidth(str, len); });
    }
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
        return widget.measure.drawnLength(widget.measured(widget.layoutLine(lineIdx)), textX, clip);
    }
    // The remembered layouts of long lines, by first byte, and the face they
    // were made with.
    std::map<int, const LongLineLayout*> longLines() const {
        std::map<int, const LongLineLayout*> layouts;
        for (const auto& [start, entry] : widget.measure.longLines.byStart) layouts.emplace(start, &entry.layout);
        return layouts;
    }
    // The bytes of the lines remembered, as the widget counts them, and how
    // many layouts it has made so far.
    std::size_t layoutBytes() const { return widget.measure.longLines.lineBytes; }
    std::size_t layoutsMade() const { return widget.measure.longLines.added; }
    // Lowers the bounds on the layouts remembered, so that tests reach them
    // with small texts.
    void boundLayouts(std::size_t lines, std::size_t bytes) {
        widget.measure.longLines.maxLines = lines;
        widget.measure.longLines.maxBytes = bytes;
    }
    const GlyphFace* glyphFace() const { return widget.measure.glyphFace.get(); }
    int caretX() const { return widget.caret().xInLine; }
    LineMeasure::Part drawnRange(int lineIdx, float textX, const SDL_Rect& clip) const {
        return widget.measure.partToDraw(widget.measured(widget.layoutLine(lineIdx)), textX, clip);
    }
    std::size_t drawnStart(int lineIdx, float textX, const SDL_Rect& clip) const {
        const LineMeasure::Line line = widget.measured(widget.layoutLine(lineIdx));
        return widget.measure.drawnStart(line, widget.measure.drawnLength(line, textX, clip), textX, clip).offset;
    }

private:
    TextWidget& widget;
};
