// Clipboard: the system clipboard as text, for the script globals and the
// text fields. The host has one; it owns what the host remembers of the
// clipboard between questions:
//
// - Text another program holds is read once per change and kept until the
//   clipboard changes (SDL reports changes as SDL_EVENT_CLIPBOARD_UPDATE,
//   and on X11 a new owner is a change too): a script that asks every frame
//   makes one transfer, not one per frame. Whether there is text comes from
//   the kinds of data the owner offers, when SDL knows them for the owner of
//   now, without a transfer; otherwise from a transfer.
// - version() tells a caller that keeps its own copy of the text (the script
//   face keeps the Lua string) whether it may hand that copy out again.
// - On X11 another program's text is read over the host's own connection
//   (host/WindowSystem.h): an owner that has not handed its text over within
//   a deadline keeps its clipboard, and the read gives up. Every kind of
//   text is asked for, in SDL's order, whatever SDL last heard the owner
//   offers: an owner that does not say what it offers still gives text.
//   Text typed STRING, which is ISO 8859-1, arrives as UTF-8 unless it is
//   UTF-8 already; text of any other kind is handed on as it is.
// - Elsewhere (Wayland) SDL reads another program's text, one kind after
//   the other in SDL's order, until the same deadline: an owner that falls
//   silent gives nothing, not the part it sent. A paste that comes back
//   empty while the window system has meanwhile offered the clipboard anew
//   is asked again, once. There too text taken as STRING arrives as UTF-8
//   unless it is UTF-8 already.
// - Text with a NUL byte, or longer than the window system takes in one
//   transfer, is refused rather than stored cut short; so is any text while
//   the window system would keep it from other programs (on Wayland, before
//   the user's first input: host/WindowSystem.h).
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

    // A number that stays the same while the clipboard's text cannot have
    // changed since: no write, no change reported, no new owner, and no read
    // that gave up on a silent owner.
    Uint64 version();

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
    // The owner when SDL last reported a change, with the kinds of data it
    // offers: SDL's list is that owner's.
    unsigned long listedOwner = 0;
    // What version() counts, and the owner it last saw.
    Uint64 changes = 0;
    unsigned long versionOwner = 0;
};
