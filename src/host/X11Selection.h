// X11Selection: another program's clipboard read over a connection of the
// host's own, to the server of SDL's (X11Session.h), with an unmapped window
// to receive the text. SDL's connection is left alone, so its event queue
// never sees (or swallows) these replies, and unlike SDL's reader an owner
// that does not answer in time keeps its clipboard. Built without Xlib it is
// not compiled.
#pragma once

#ifdef LUAHOST_HAVE_X11

#include "host/WindowSystem.h"

namespace x11 {

// The clipboard converted to `target` (an X11 target name such as
// UTF8_STRING); Silent when the owner has not handed all of it over within
// `timeoutMs`.
windowsystem::Selection readClipboard(const char* target, int timeoutMs);

// Closes the reading connection, if open; the next read opens it again.
void closeSelectionReader();

}  // namespace x11

#endif
