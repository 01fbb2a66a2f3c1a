// Clipboard: the system clipboard as text, for the script globals and the
// text fields. It owns what the host remembers of the clipboard between
// questions:
//
// - Text another program holds is read once per change and kept until the
//   clipboard changes (SDL reports changes as SDL_EVENT_CLIPBOARD_UPDATE,
//   and on X11 a new owner is a change too): a script that asks every frame
//   makes one transfer, not one per frame. Whether there is text comes from
//   the kinds of data the owner offers, when SDL knows them, without a
//   transfer.
// - On X11 another program's text is read over the host's own connection
//   (WindowSystem.h): an owner that does not answer keeps its clipboard.
//   Text typed STRING, which is ISO 8859-1, arrives as UTF-8 unless it is
//   UTF-8 already; text of any other kind is handed on as it is.
// - Text with a NUL byte, or longer than the window system takes in one
//   transfer, is refused rather than stored cut short (see TextService.h).
#pragma once

#include <SDL3/SDL.h>

#include <string>

namespace clipboard {

// The clipboard's text, or an empty string when there is none.
std::string read();

// Whether the clipboard holds text.
bool has();

// Puts `text` on the clipboard whole; returns false, storing nothing, when
// it cannot.
bool write(const std::string& text);

// Call for each SDL_EVENT_CLIPBOARD_UPDATE: what was kept is forgotten.
void changed();

}  // namespace clipboard
