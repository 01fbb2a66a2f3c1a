// TextWidget: a native single- or multi-line editable text field.
//
// The widget holds UTF-8 text with a byte-indexed cursor, a selection, a
// bounded undo/redo history, scroll offsets that keep the cursor in view, and
// draws itself into an SDL renderer with SDL_ttf. It knows nothing of Lua: the
// script face lives in the script API unit and only calls the public
// operations below.
//
// Positions are byte offsets everywhere. Positions the widget picks by
// itself (pointer hits, cursor steps, line moves, single-character deletes)
// always land on UTF-8 character boundaries, so editing never splits a
// multi-byte character; a byte that is not part of a well-formed sequence
// counts as a character of its own.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
    bool multiline = false;
    bool editable = true;
    Colors colors;
    float paddingX = 8.0f;
    float paddingY = 6.0f;

    TextWidget() = default;

    // Stores the host's handles (none owned). A non-null font also sets the
    // line pitch from the font's height.
    void init(SDL_Renderer* r, TTF_TextEngine* te, TTF_Font* f, SDL_Window* w);

    void setText(const std::string& t);
    std::string getText() const;
    void setPosition(float newX, float newY);
    void setSize(float w, float h);
    void setMultiline(bool m);
    void setEditable(bool e);
    void setFocus(bool f);
    bool hasFocus() const;
    bool hitTest(float px, float py) const;
    void update(float dt);

    // The font handle this widget measures and draws with (not owned); the
    // host uses it to know which font handles are still in use.
    TTF_Font* getFont() const { return font; }

    // Input; each returns true when the widget consumed the input.
    bool handleKeyDown(const std::string& key, bool shift, bool ctrl);
    bool handleTextInput(const std::string& inputText);
    bool handleMouseDown(float mx, float my, int button);
    bool handleMouseUp(float mx, float my, int button);
    bool handleMouseMove(float mx, float my);

    void render();

private:
    friend class TextWidgetTestPeer;

    struct LineInfo {
        int start;
        int length;
    };

    struct UndoState {
        std::string text;
        int cursorPos;
    };

    static constexpr std::size_t MAX_UNDO_HISTORY = 100;

    std::string text;
    int cursorPos = 0;
    int selectionStart = -1;
    int selectionEnd = -1;
    bool focused = false;
    float cursorBlink = 0.0f;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    bool isDragging = false;
    std::vector<UndoState> undoStack;
    std::vector<UndoState> redoStack;
    SDL_Renderer* renderer = nullptr;
    TTF_TextEngine* textEngine = nullptr;
    TTF_Font* font = nullptr;
    int fontHeight = 16;
    SDL_Window* window = nullptr;

    int getTextWidth(const std::string& str, std::size_t len) const;
    int getOffsetFromX(const std::string& str, float targetX) const;
    std::vector<LineInfo> getLines() const;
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
};
