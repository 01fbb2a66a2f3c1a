// WindowFieldPlatform: the text fields' platform (field/FieldPlatform.h) on
// the host's window: SDL's text input on that window, and the host's
// clipboard. Until a window is attached, text input does nothing; the
// clipboard works without one.
#pragma once

#include "field/FieldPlatform.h"
#include "host/Clipboard.h"

#include <SDL3/SDL.h>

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

private:
    Clipboard& board;
    SDL_Window* target = nullptr;
};
