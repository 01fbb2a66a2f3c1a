// The window system's seam (see WindowSystem.h): each question goes to the
// code of the window system the window is on (X11Session.h and
// X11Selection.h for X11), or gets its neutral answer.
#include "host/WindowSystem.h"

#include "host/X11Selection.h"
#include "host/X11Session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace windowsystem {
namespace {

// Whether the window is on X11 and the host talks to its server.
bool onX11 = false;
// Whether the window is on Wayland, and whether it has had input there that
// lets it offer the clipboard (SDL takes the serial of a key, of a button
// press or of a touch).
bool onWayland = false;
bool hadInput = false;

}  // namespace

void attach(SDL_Window* window) {
    const char* driver = window ? SDL_GetCurrentVideoDriver() : nullptr;
    onWayland = driver && std::strcmp(driver, "wayland") == 0;
    hadInput = false;
#ifdef LUAHOST_HAVE_X11
    onX11 = x11::attach(window);
#else
    (void)window;
#endif
}

std::size_t maxTransferBytes() {
#ifdef LUAHOST_HAVE_X11
    if (onX11) return x11::maxTransferBytes();
#endif
    return SIZE_MAX;
}

void noteEvent(const SDL_Event& event) {
#ifdef LUAHOST_HAVE_X11
    if (onX11) x11::noteEvent(event);
#endif
    switch (event.type) {
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_FINGER_DOWN: hadInput = true; break;
        default: break;
    }
}

bool canOfferClipboard() { return !onWayland || hadInput; }

bool watchesClipboard() { return onX11; }

unsigned long clipboardOwner() {
#ifdef LUAHOST_HAVE_X11
    if (onX11) return x11::clipboardOwner();
#endif
    return 0;
}

void waitForInput(Uint64 timeoutNs) {
#ifdef LUAHOST_HAVE_X11
    if (onX11) return x11::waitForInput(timeoutNs);
#endif
    SDL_DelayNS(std::min<Uint64>(timeoutNs, SDL_NS_PER_MS));
}

void settleKeymap() {
#ifdef LUAHOST_HAVE_X11
    if (onX11) x11::settleKeymap();
#endif
}

Selection readClipboard(const char* target, int timeoutMs) {
#ifdef LUAHOST_HAVE_X11
    if (onX11) return x11::readClipboard(target, timeoutMs);
#endif
    (void)target;
    (void)timeoutMs;
    return Selection{};
}

}  // namespace windowsystem
