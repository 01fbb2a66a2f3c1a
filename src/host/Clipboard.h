// Clipboard: the system clipboard as text, for the script globals and the
// text fields. The host has one; it owns what the host remembers of the
// clipboard between questions:
//
// - Text another program holds is read once per change and kept until the
//   clipboard changes (SDL reports changes as SDL_EVENT_CLIPBOARD_UPDATE,
//   and on X11 a new owner is a change too): a script that asks every frame
//   makes one transfer, not one per frame. Whether there is text comes from
//   the kinds of data the owner offers, when SDL knows them, without a
//   transfer.
// - On X11 another program's text is read over the host's own connection
//   (host/WindowSystem.h): an owner that does not answer keeps its clipboard.
//   Text typed STRING, which is ISO 8859-1, arrives as UTF-8 unless it is
//   UTF-8 already; text of any other kind is handed on as it is.
// - Text with a NUL byte, or longer than the window system takes in one
//   transfer, is refused rather than stored cut short.
#pragma once

#include <SDL3/SDL.h>

#include <optional>
#include <string>

class Clipboard {
public:
    // The clipboard's text, or an empty string when there is none.
    std::string read();

    // Whether the clipboard holds text.
    bool has();

    // Puts `text` on the clipboard whole; returns false, storing nothing,
    // when it cannot.
    bool write(const std::string& text);

    // Call for each SDL_EVENT_CLIPBOARD_UPDATE: what was kept is forgotten.
    void changed();

private:
    // What is known of another program's clipboard, for the owner it came
    // from.
    struct Kept {
        unsigned long owner = 0;
        std::optional<std::string> text;
        std::optional<bool> hasText;
    };

    unsigned long otherOwner() const;
    Kept& keptFor(unsigned long owner);

    Kept kept;
    // The owner our own last write made, on X11.
    unsigned long ownOwner = 0;
};
