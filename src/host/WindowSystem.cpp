// The X11 side of the window system that SDL does not cover (see
// WindowSystem.h). Xlib is the same library SDL loads at run time, so the
// error handler installed here is the one Xlib calls for SDL's requests too.
#include "host/WindowSystem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>

#ifdef LUAHOST_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace windowsystem {
namespace {

#ifdef LUAHOST_HAVE_X11
Display* display = nullptr;

// Xlib's default handler ends the process with status 1. An X error is the
// answer to one request that failed (a property the server found too long,
// a window gone already); the host reports it and goes on.
int reportError(Display* errorDisplay, XErrorEvent* error) {
    char text[256] = "";
    XGetErrorText(errorDisplay, error->error_code, text, sizeof text);
    std::cerr << "X error: " << text << " (request " << static_cast<int>(error->request_code) << "."
              << static_cast<int>(error->minor_code) << ")" << std::endl;
    return 0;
}

// Keyboard mapping changes. Tools that type characters the keyboard lacks
// bind each one to a spare key, send the key and unbind it within a few
// milliseconds; Xlib looks a key's character up in the mapping the server
// has when the key event is translated. SDL rebuilds its whole key table for
// every mapping change it is shown, several round trips each, so by the
// time it translates the key event after them the key is often unbound
// again. Here Xlib's own mapping is refreshed at once and SDL is shown only
// the last change, once none has come for a while (settleKeymap).
constexpr Uint64 MAPPING_QUIET_NS = 200 * SDL_NS_PER_MS;
XMappingEvent heldMapping{};
bool mappingHeld = false;
Uint64 mappingHeldAt = 0;
bool passMapping = false;

bool SDLCALL watchEvent(void*, XEvent* event) {
    if (event->type != MappingNotify || passMapping) return true;
    // A change comes as several events in a row; one refresh, a round trip
    // to the server, after the last of them does.
    XEvent next;
    const bool moreFollow =
        XEventsQueued(display, QueuedAlready) > 0 && XPeekEvent(display, &next) && next.type == MappingNotify;
    if (!moreFollow) XRefreshKeyboardMapping(&event->xmapping);
    heldMapping = event->xmapping;
    mappingHeld = true;
    mappingHeldAt = SDL_GetTicksNS();
    return false;
}
#endif

}  // namespace

#ifdef LUAHOST_HAVE_X11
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
        connection = XOpenDisplay(DisplayString(display));
        if (!connection) return false;
        window = XCreateWindow(connection, DefaultRootWindow(connection), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, 0, nullptr);
        XSelectInput(connection, window, PropertyChangeMask);
        clipboard = XInternAtom(connection, "CLIPBOARD", False);
        property = XInternAtom(connection, "LUAHOST_CLIPBOARD", False);
        incremental = XInternAtom(connection, "INCR", False);
        return true;
    }

    // The next event of `type` for the window, waiting at most `timeoutMs`
    // for it.
    bool await(int type, XEvent& event, int timeoutMs) {
        const Uint64 end = SDL_GetTicks() + static_cast<Uint64>(timeoutMs);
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
#endif

void attach(SDL_Window* window) {
#ifdef LUAHOST_HAVE_X11
    display = window ? static_cast<Display*>(SDL_GetPointerProperty(SDL_GetWindowProperties(window),
                                                                    SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr))
                     : nullptr;
    mappingHeld = false;
    if (reader.connection) XCloseDisplay(reader.connection);
    reader = Reader{};
    if (display) XSetErrorHandler(&reportError);
    SDL_SetX11EventHook(display ? &watchEvent : nullptr, nullptr);
#else
    (void)window;
#endif
}

void settleKeymap() {
#ifdef LUAHOST_HAVE_X11
    if (!display || !mappingHeld || SDL_GetTicksNS() - mappingHeldAt < MAPPING_QUIET_NS) return;
    mappingHeld = false;
    XEvent event{};
    event.xmapping = heldMapping;
    XPutBackEvent(display, &event);
    passMapping = true;
    SDL_PumpEvents();
    passMapping = false;
#endif
}

std::size_t maxTransferBytes() {
#ifdef LUAHOST_HAVE_X11
    if (display) {
        // Both sizes count 4-byte units of a whole request. A ChangeProperty
        // request spends 24 bytes on its header, and 4 more on the length
        // of a big request.
        long units = XExtendedMaxRequestSize(display);
        if (units == 0) units = XMaxRequestSize(display);
        const std::size_t header = 28;
        const std::size_t bytes = static_cast<std::size_t>(units) * 4;
        return bytes > header ? bytes - header : 0;
    }
#endif
    return SIZE_MAX;
}

bool watchesClipboard() {
#ifdef LUAHOST_HAVE_X11
    return display != nullptr;
#else
    return false;
#endif
}

unsigned long clipboardOwner() {
#ifdef LUAHOST_HAVE_X11
    if (display) return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
#endif
    return 0;
}

void waitForInput(Uint64 timeoutNs) {
#ifdef LUAHOST_HAVE_X11
    if (display) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        const Uint64 timeoutMs = (timeoutNs + SDL_NS_PER_MS - 1) / SDL_NS_PER_MS;
        poll(&connection, 1, static_cast<int>(timeoutMs));
        return;
    }
#endif
    SDL_DelayNS(std::min<Uint64>(timeoutNs, SDL_NS_PER_MS));
}

Selection readClipboard(const char* target, int timeoutMs) {
    Selection result;
#ifdef LUAHOST_HAVE_X11
    if (!display || !reader.open()) return result;
    Display* connection = reader.connection;
    // Answers to earlier requests that timed out must not pass for this one.
    XSync(connection, False);
    reader.drain(SelectionNotify);
    XConvertSelection(connection, reader.clipboard, XInternAtom(connection, target, False), reader.property,
                      reader.window, CurrentTime);
    XFlush(connection);
    XEvent event;
    result.status = Selection::Silent;
    if (!reader.await(SelectionNotify, event, timeoutMs)) return result;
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
            if (!reader.await(PropertyNotify, event, timeoutMs)) return result;
            const Atom pieceType = reader.take(result.bytes, items);
            if (items == 0) break;
            type = pieceType;
        }
    }
    if (type == None) return result;
    result.status = Selection::Given;
    result.type = reader.nameOf(type);
#else
    (void)target;
    (void)timeoutMs;
#endif
    return result;
}

}  // namespace windowsystem
