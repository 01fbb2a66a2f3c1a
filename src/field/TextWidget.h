// TextWidget: a native single- or multi-line editable text field.
//
// The widget holds UTF-8 text with a byte-indexed cursor, a selection, a
// bounded undo/redo history, scroll offsets that keep the cursor in view, and
// draws itself into an SDL renderer with SDL_ttf. It knows nothing of Lua: the
// script face lives in the script API unit and only calls the public
// operations below.
//
// The text lives in a TextBuffer (a gap buffer that keeps the index of its
// line starts up to date), and the history in an EditHistory; both keep the
// cost of an edit proportional to the edit, so fields holding millions of
// lines stay as quick as small ones. A LineMeasure gives the widths,
// offsets and parts to draw of its lines, long ones too, at the cost of a
// few glyphs; a tab stands on a tab stop there (text/TabStops.h), in
// drawing, the caret, the highlight and presses alike.
//
// The text holds at most TextBuffer::MAX_SIZE bytes. An edit that would
// take it past (typed or pasted text, Return, setText) is refused whole:
// text, cursor, selection and history stay as they were, and the call that
// asked for it says so (InputResult::Refused, or false from setText).
//
// The field reaches the platform (clipboard, text input) only through its
// FieldPlatform; the modifier keys come with each input event. While it has
// the focus it tells the platform where its caret is at every render, and
// shows the text an input method is composing at the caret, underlined and
// with its own cursor, without touching its text, selection or history
// until the input method commits (the text then arrives as typed text).
// Keys that reach it while a composition shows are the input method's:
// they edit nothing.
//
// Positions are byte offsets everywhere. Positions the widget picks by
// itself (pointer hits, cursor steps, line moves, single-character deletes)
// always land on UTF-8 character boundaries, so editing never splits a
// multi-byte character; a byte that is not part of a well-formed sequence
// counts as a character of its own.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "field/EditHistory.h"
#include "field/FieldPlatform.h"
#include "field/TextBuffer.h"
#include "text/FontRegistry.h"
#include "text/LineMeasure.h"
#include "text/LineReader.h"
#include "text/TextCache.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What a field did with an input offered to it: nothing (it goes on to the
// next taker), took it, or took it and refused the edit it asked for (the
// text would have grown past TextBuffer::MAX_SIZE).
enum class InputResult { Ignored, Consumed, Refused };

class TextWidget {
public:
    struct Colors {
        float bgR, bgG, bgB, bgA;
        float textR, textG, textB, textA;
        float cursorR, cursorG, cursorB, cursorA;
        float selectionR, selectionG, selectionB, selectionA;
        float borderR, borderG, borderB, borderA;
        float focusBorderR, focusBorderG, focusBorderB, focusBorderA;
        Colors();
    };

    float x = 0.0f;
    float y = 0.0f;
    float width = 200.0f;
    float height = 30.0f;
    bool editable = true;
    Colors colors;
    float paddingX = 8.0f;
    float paddingY = 6.0f;

    TextWidget() = default;

    // Stores the host's handles: the renderer, the text objects kept for its
    // text engine (through which the field draws its lines and the parts of
    // long lines it shows) and the platform are borrowed, the font is shared (the field keeps it open, and its bytes
    // for the long-line layout). A non-null font also sets the line pitch
    // from the font's height. All null lets go of them.
    void init(SDL_Renderer* r, TextCache* t, FontHandle f, FieldPlatform* p);

    // Replaces the whole text as one undo step; false, changing nothing,
    // when the text would not fit.
    bool setText(std::string_view t);
    std::string getText() const;
    void setPosition(float newX, float newY);
    void setSize(float w, float h);
    void setMultiline(bool m);
    bool isMultiline() const { return multiline; }
    void setEditable(bool e);
    void setFocus(bool f);
    bool hasFocus() const;
    bool hitTest(float px, float py) const;
    void update(float dt);

    // The font this widget measures and draws with, or null.
    TTF_Font* getFont() const { return ttf(); }

    // The undo and redo history, read only.
    const EditHistory& getHistory() const { return history; }

    // Input, each with the modifier keys held at its event. Keys and typed
    // text may edit; the pointer's handlers return true when the widget
    // consumed the input.
    InputResult handleKeyDown(const std::string& key, bool shift, bool ctrl);
    InputResult handleTextInput(const std::string& inputText);
    bool handleMouseDown(float mx, float my, int button, bool shift);
    bool handleMouseUp(float mx, float my, int button);
    bool handleMouseMove(float mx, float my);

    // The text an input method is composing, with its cursor as a count of
    // characters into it (clamped); an empty text ends the composition.
    void setComposition(std::string_view composing, int cursorChars);
    bool isComposing() const { return !composition.empty(); }

    void render();

private:
    friend class TextWidgetTestPeer;

    // One line as laid out: its first byte and its length without the line
    // feed that ends it.
    struct LineInfo {
        int start;
        int length;
    };

    TextBuffer text;
    bool multiline = false;
    int cursorPos = 0;
    int selectionStart = -1;
    int selectionEnd = -1;
    bool focused = false;
    float cursorBlink = 0.0f;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    bool isDragging = false;
    EditHistory history;
    SDL_Renderer* renderer = nullptr;
    TextCache* texts = nullptr;
    FontHandle font;
    int fontHeight = 16;
    FieldPlatform* platform = nullptr;
    // What an input method is composing, and the byte offset of its cursor.
    std::string composition;
    std::size_t compositionCursor = 0;
    // The caret's place last told to the platform: x, y, w, h, cursor.
    std::optional<std::array<int, 5>> placedCaret;
    // Widths, offsets and the parts of lines to draw, with what it keeps to
    // answer them fast.
    mutable LineMeasure measure;

    // Cursor moves of the navigation keys.
    enum class Move { CharLeft, CharRight, LineUp, LineDown, LineStart, LineEnd };

    // Where the cursor stands as drawn: its line and its x within that line.
    struct Caret {
        int lineIdx;
        int xInLine;
    };

    // Half-open range [first, last) of line indices.
    struct LineRange {
        int first;
        int last;
    };

    // A line of the text as the measure reads it: from the text as it is
    // when asked.
    class TextLine final : public LineReader {
    public:
        TextLine(const TextBuffer& text, const LineInfo& line);
        std::string_view read(std::size_t from, std::size_t count) const override;

    private:
        const TextBuffer& text;
    };

    TTF_Font* ttf() const { return font ? font->ttf() : nullptr; }
    int lineWidth(const LineInfo& line, std::size_t len) const;
    TextLine measured(const LineInfo& line) const;
    void applyEdit(int pos, int len, std::string_view replacement);
    std::pair<int, int> getCursorLineInfo() const;
    void moveCursorToLine(int lineIdx, int col);
    void clearSelection();
    std::pair<int, int> getSelectionRange() const;
    void deleteSelection();
    std::string getSelectedText() const;
    void ensureCursorVisible();

    void saveUndoState();
    void undo();
    void redo();
    void restore(std::optional<EditHistory::UndoState> state);
    void replaceText(int pos, int len, std::string_view replacement);

    // Lines as laid out: split at line feeds in multi-line mode, the whole
    // text as one line otherwise.
    int layoutLineCount() const;
    LineInfo layoutLine(int lineIdx) const;
    int layoutLineOf(int pos) const;
    Caret caret() const;
    float rowTop(int lineIdx) const;
    SDL_FPoint textOrigin() const;
    int lineIndexAt(float localY, int lineCount) const;
    int offsetAtPoint(float mx, float my) const;

    std::optional<Move> moveForKey(const std::string& key) const;
    bool navigate(Move move, bool shift);
    void moveCursor(Move move);
    void moveCursorAlongLines(Move move);
    std::pair<int, int> characterBeforeCursor() const;
    std::pair<int, int> characterAtCursor() const;
    InputResult handleCommandKey(char letter, bool shift);
    InputResult handleEditKey(const std::string& key);
    void selectAll();
    void copySelection() const;
    void cutSelection();
    InputResult paste();
    void eraseSelectionOr(std::pair<int, int> character);
    InputResult replaceSelectionWith(const std::string& incoming);

    float lineTop(float textY, int lineIdx) const;
    LineRange linesInClip(int lineCount, float textY, const SDL_Rect& clip) const;
    void holdLayoutsOf(LineRange shown) const;
    int firstLineWithInkIn(LineRange shown, float textX, float textY, const SDL_Rect& clip) const;
    void drawSelection(LineRange shown, float textX, float textY) const;
    void drawText(LineRange shown, float textX, float textY, const SDL_Rect& clip) const;
    void drawCaretLine(float across, float top) const;
    void drawComposition(SDL_FPoint caretAt) const;
    void placeTextInputAt(SDL_FPoint caretAt, const SDL_Rect& clip);
};
