// X11Session: what the host does with the X server its window is on, beside
// SDL, over SDL's own connection: an error handler that reports an X error
// as one line instead of ending the process, keyboard mapping changes held
// back until they settle, the largest property the server takes in one
// request, the clipboard's owner, and a wait for the connection's input.
// The window system's seam (host/WindowSystem.h) calls it while a window is
// on X11; built without Xlib it is not compiled.
#pragma once

#ifdef LUAHOST_HAVE_X11

#include <SDL3/SDL.h>

#include <cstddef>

typedef struct _XDisplay Display;

namespace x11 {

// Takes over the X connection of `window`; false, with nothing taken, when
// the window is not on X11 (or is null, which lets go).
bool attach(SDL_Window* window);
// SDL's connection while attached, else null.
Display* display();

// Call for each event the host takes from SDL, before handling it: text
// the session posted in SDL's stead is let go once its event is handled.
void noteEvent(const SDL_Event& event);

// Shows SDL the last keyboard mapping change held back, once the mapping
// has been still for a moment (see X11Session.cpp), so its key names follow
// the keyboard.
void settleKeymap();
std::size_t maxTransferBytes();
unsigned long clipboardOwner();
void waitForInput(Uint64 timeoutNs);

}  // namespace x11

#endif
