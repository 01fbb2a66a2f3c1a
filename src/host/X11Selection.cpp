// Reading another program's clipboard over a connection of the host's own
// (see X11Selection.h).
#ifdef LUAHOST_HAVE_X11

#include "host/X11Selection.h"

#include "host/X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>

namespace x11 {
namespace {

// The reading side of the clipboard: a second connection to the same
// server with an unmapped window to receive the text, opened on first use.
// SDL's connection is left alone, so its event queue never sees (or
// swallows) these replies.
struct Reader {
    Display* connection = nullptr;
    Window window = 0;
    Atom clipboard = 0, property = 0, incremental = 0;

    bool open() {
        if (connection) return true;
        connection = XOpenDisplay(DisplayString(display()));
        if (!connection) return false;
        window = XCreateWindow(connection, DefaultRootWindow(connection), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, 0, nullptr);
        XSelectInput(connection, window, PropertyChangeMask);
        clipboard = XInternAtom(connection, "CLIPBOARD", False);
        property = XInternAtom(connection, "LUAHOST_CLIPBOARD", False);
        incremental = XInternAtom(connection, "INCR", False);
        return true;
    }

    // The next event of `type` for the window, waiting for it until `end`
    // (SDL_GetTicks's clock).
    bool await(int type, XEvent& event, Uint64 end) {
        for (;;) {
            if (XCheckTypedWindowEvent(connection, window, type, &event)) {
                if (type != PropertyNotify ||
                    (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue))
                    return true;
                continue;
            }
            const Uint64 now = SDL_GetTicks();
            if (now >= end) return false;
            pollfd input{ConnectionNumber(connection), POLLIN, 0};
            poll(&input, 1, static_cast<int>(end - now));
        }
    }

    // Forgets events of `type` already queued for the window.
    void drain(int type) {
        XEvent event;
        while (XCheckTypedWindowEvent(connection, window, type, &event)) {}
    }

    // Takes the property off the window: its bytes are appended to `out`;
    // returns its type (None when there was none).
    Atom take(std::string& out, unsigned long& items) {
        Atom type = None;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        items = 0;
        if (XGetWindowProperty(connection, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success)
            return None;
        if (data) {
            out.append(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
            XFree(data);
        }
        return type;
    }

    std::string nameOf(Atom atom) {
        char* name = XGetAtomName(connection, atom);
        std::string result = name ? name : "";
        if (name) XFree(name);
        return result;
    }
};

Reader reader;

}  // namespace

void closeSelectionReader() {
    if (reader.connection) XCloseDisplay(reader.connection);
    reader = Reader{};
}

windowsystem::Selection readClipboard(const char* target, int timeoutMs) {
    using windowsystem::Selection;
    Selection result;
    if (!display() || !reader.open()) return result;
    Display* connection = reader.connection;
    // Answers to earlier requests that timed out must not pass for this one.
    XSync(connection, False);
    reader.drain(SelectionNotify);
    XConvertSelection(connection, reader.clipboard, XInternAtom(connection, target, False), reader.property,
                      reader.window, CurrentTime);
    XFlush(connection);
    // One deadline for the whole transfer: an owner that hands its text over
    // piece by piece, however slowly, holds the host up no longer than one
    // that does not answer.
    const Uint64 end = SDL_GetTicks() + static_cast<Uint64>(timeoutMs);
    XEvent event;
    result.status = Selection::Silent;
    if (!reader.await(SelectionNotify, event, end)) return result;
    result.status = Selection::Refused;
    if (event.xselection.property == None) return result;
    // Property events so far are the owner's answer being written; only
    // the ones after it is taken can be pieces of an incremental transfer.
    reader.drain(PropertyNotify);
    unsigned long items = 0;
    Atom type = reader.take(result.bytes, items);
    if (type == reader.incremental) {
        // The owner writes the text in pieces, each once the last was
        // taken, and ends with an empty one.
        result.bytes.clear();
        type = None;
        for (;;) {
            XFlush(connection);
            result.status = Selection::Silent;
            if (!reader.await(PropertyNotify, event, end)) return result;
            const Atom pieceType = reader.take(result.bytes, items);
            if (items == 0) break;
            type = pieceType;
        }
    }
    if (type == None) return result;
    result.status = Selection::Given;
    result.type = reader.nameOf(type);
    return result;
}

}  // namespace x11

#endif
