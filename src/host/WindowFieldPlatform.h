// WindowFieldPlatform: the text fields' platform (field/FieldPlatform.h) on
// the host's window: SDL's text input on that window, and the host's
// clipboard. Until a window is attached, text input does nothing; the
// clipboard works without one.
//
// The text input area (where input methods draw) is the focused field's
// caret while a field has the focus, and the program's own otherwise: the
// program's area is kept, and given back when the field lets go.
#pragma once

#include "field/FieldPlatform.h"
#include "host/Clipboard.h"

#include <SDL3/SDL.h>

#include <optional>
#include <string>

class WindowFieldPlatform : public FieldPlatform {
public:
    explicit WindowFieldPlatform(Clipboard& clipboard) : board(clipboard) {}

    // Turns text input on and off for `window` from now on; null for none.
    void attach(SDL_Window* window) { target = window; }

    std::string clipboardText() override { return board.read(); }
    bool setClipboardText(const std::string& text) override { return board.write(text); }
    void startTextInput() override;
    void stopTextInput() override;
    void placeTextInput(int x, int y, int w, int h, int cursor) override;

    // The program's own text input area; it applies while no field has
    // placed one.
    void setProgramArea(const SDL_Rect& area, int cursor);

private:
    void applyArea();

    Clipboard& board;
    SDL_Window* target = nullptr;
    struct Area {
        SDL_Rect rect;
        int cursor;
    };
    std::optional<Area> programArea;
    std::optional<Area> fieldArea;
};
