// X11KeyWatch: what each key pressed in the window stood for at the moment
// it was pressed. Tools that type characters the keyboard lacks (xdotool,
// remote-desktop and on-screen keyboards) bind each one to a spare key, press
// it and unbind it within a few milliseconds; a frame that takes longer reads
// the key event on SDL's connection only after that, when the key means
// something else or nothing. A thread of the host's own, on a second
// connection to the server, sees every keyboard mapping change and every key
// pressed in the window in the server's order, fetches the changed keys as
// soon as each change comes, and notes for each press the key's symbol then,
// or that it cannot know it (the key was bound again before its fetch was
// answered). X11Session asks it about every key press: one on a key bound
// anew lately is typed from what the watch saw, never from Xlib's lookup
// (which fetches the mapping as it is when SDL reads the event). Built
// without Xlib it is not compiled.
#pragma once

#ifdef LUAHOST_HAVE_X11

#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace x11 {

// Starts watching the key presses in `window`, over a new connection to the
// server of `display`; false when that cannot be done (no XKB, no second
// connection), in which case nothing runs. Stops the watch started before.
bool startKeyWatch(Display* display, unsigned long window);
// Stops the thread and closes its connection.
void stopKeyWatch();

// What the watch saw of a key press read on SDL's connection.
enum class KeyPressSeen {
    Not,    // nothing: the press was sent by a client, or the watch missed it
    Usual,  // a key whose binding has not changed lately: Xlib reads it right
    Typed,  // a key bound anew lately: its text is known (empty for none)
            // (a few keys bound anew by a tool; a layout applied to the
            // whole keyboard does not count)
    Lost,   // a key bound anew lately, bound again before its fetch came back
};
// Waits a little for the watch to see `press`; `text` is set, as UTF-8, from
// the key's binding when it was pressed, when the answer is Typed.
KeyPressSeen keyPressText(const _XEvent& press, std::string& text);

}  // namespace x11

#endif
