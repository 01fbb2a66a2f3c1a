// WindowSystem: the one seam between the host and the window system its
// window is on, for what SDL does not cover: errors of the window system
// reported instead of ending the process, the bound on clipboard text SDL
// can hand over, another program's clipboard read without giving it the
// host's event loop, keyboard mappings that settle, and a wait for the
// window system's next input. The code of each window system sits behind it
// (X11 today: X11Session.h, X11Selection.h). On Wayland it knows one thing
// SDL does not tell: whether the window may offer the clipboard yet.
//
// On any other video driver, or built without Xlib, every question has a
// neutral answer: no size bound, no owner known, nothing read, and the wait
// is a short sleep.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <string>

namespace windowsystem {

// Finds the window system of `window` and takes over what the host does
// there (on X11: its connection and error handler). Call once the window
// exists; nullptr forgets it.
void attach(SDL_Window* window);

// The most bytes of text one property write can carry to another client;
// SIZE_MAX when there is no such bound known.
std::size_t maxTransferBytes();

// Call for each event the host takes from SDL, before handling it: the
// window system may need to know of the user's input.
void noteEvent(const SDL_Event& event);

// Whether text put on the clipboard now reaches other programs. On Wayland
// a program offers the clipboard with the serial of an input event its
// window got (a key, a button or a touch), which SDL keeps to itself: until
// the window has had one, SDL holds the text back, other programs see
// nothing, and SDL still reports success; so not before the user's first
// input there. Elsewhere always.
bool canOfferClipboard();

// Whether the host talks to the window system itself (the questions below
// have real answers).
bool watchesClipboard();

// An id of the current owner of the clipboard selection, 0 when none or
// unknown. A new owner means new clipboard contents.
unsigned long clipboardOwner();

// Waits at most `timeoutNs` for input from the window system (returns as
// soon as some can be read), or a millisecond at most where that cannot be
// watched.
void waitForInput(Uint64 timeoutNs);

// Shows SDL the last keyboard mapping change held back, once the mapping
// has been still for a moment, so its key names follow the keyboard.
void settleKeymap();

// Another program's clipboard converted to `target` (an X11 target name
// such as UTF8_STRING), read over a connection of the host's own. Unlike
// SDL's reader, an owner that has not handed the whole text over within
// `timeoutMs` (one deadline, however many pieces it sends) keeps its
// clipboard, and the read gives up.
struct Selection {
    enum Status { Given, Refused, Silent, Unavailable } status = Unavailable;
    std::string bytes;
    std::string type;  // the name of the type the owner gave the bytes
};
Selection readClipboard(const char* target, int timeoutMs);

}  // namespace windowsystem
