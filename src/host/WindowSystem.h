// WindowSystem: what the host asks of the X server itself, beside SDL, when
// the window lives on X11: an error handler that reports an X error as one
// line instead of ending the process, the largest property the server takes
// in one request (the bound on clipboard text SDL can hand over), the
// current clipboard owner, and a wait for the connection's next input.
//
// Built without Xlib, or on any other video driver, every question has a
// neutral answer: no size bound, no owner known, and the wait is a short
// sleep.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <string>

namespace windowsystem {

// Finds the X connection of `window` (none on other drivers) and installs
// the error handler. Call once the window exists; nullptr forgets it.
void attach(SDL_Window* window);

// The most bytes of text one property write can carry to another client;
// SIZE_MAX when there is no such bound known.
std::size_t maxTransferBytes();

// Whether the host talks to an X server itself (the questions below have
// real answers).
bool watchesClipboard();

// An id of the current owner of the clipboard selection, 0 when none or
// unknown. A new owner means new clipboard contents.
unsigned long clipboardOwner();

// Waits at most `timeoutNs` for input from the window system (returns as
// soon as some can be read), or a millisecond at most where that cannot be
// watched.
void waitForInput(Uint64 timeoutNs);

// Shows SDL the last keyboard mapping change held back, once the mapping
// has been still for a moment (see WindowSystem.cpp), so its key names
// follow the keyboard.
void settleKeymap();

// Another program's clipboard converted to `target` (an X11 target name
// such as UTF8_STRING), read over a connection of the host's own. Unlike
// SDL's reader, an owner that does not answer within `timeoutMs` (between
// two steps of the transfer) keeps its clipboard.
struct Selection {
    enum Status { Given, Refused, Silent, Unavailable } status = Unavailable;
    std::string bytes;
    std::string type;  // the name of the type the owner gave the bytes
};
Selection readClipboard(const char* target, int timeoutMs);

}  // namespace windowsystem
