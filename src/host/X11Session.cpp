// What the host does over SDL's connection to the X server its window is on
// (see X11Session.h). Xlib is the same library SDL loads at run time, so the
// error handler installed here is the one Xlib calls for SDL's requests too.
#ifdef LUAHOST_HAVE_X11

#include "host/X11Session.h"

#include "host/X11KeyWatch.h"
#include "host/X11Selection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <bitset>
#include <cstddef>
#include <deque>
#include <iostream>
#include <string>
#include <utility>

namespace x11 {
namespace {

Display* connection = nullptr;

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
// milliseconds; Xlib looks a key's character up in the mapping as it is
// when SDL reads the key event, often after the key was unbound again. Here:
// - a press of a key bound anew lately is not shown to SDL: its text is the
//   one the key watch (X11KeyWatch.h) saw the key bound to when it was
//   pressed, posted as SDL posts typed text. Where the watch could not
//   fetch that binding in time, the character is dropped, not replaced by
//   another one, and the loss is reported once;
// - SDL rebuilds its whole key table for every mapping change it is shown,
//   several round trips each: it is shown only the last change, once none
//   has come for a while (settleKeymap), so its key names follow the
//   keyboard;
// - without the watch (no XKB on the server), Xlib fetches its keyboard
//   description when the window is attached and the changed keys as each
//   change is read, and a key event whose key was bound anew after it and
//   before that fetch is dropped and the loss reported. An event's serial is
//   that of the last request the server had handled when it made the event,
//   so changes made before the fetch are those with a serial below the
//   fetch's.
constexpr Uint64 MAPPING_QUIET_NS = 200 * SDL_NS_PER_MS;
XMappingEvent heldMapping{};
bool mappingHeld = false;
Uint64 mappingHeldAt = 0;
bool passMapping = false;
unsigned long fetchSerial = 0;
bool lossReported = false;
SDL_Window* sdlWindow = nullptr;
// The texts of key presses posted in SDL's stead, kept until their events
// have been handled (SDL takes an event's text by pointer); the first
// `handledTexts` of them are done.
std::deque<std::string> postedTexts;
std::size_t handledTexts = 0;
// Keys whose press SDL was not shown: their release is not shown either.
std::bitset<256> keysHeldBack;

// Has Xlib fetch its mapping of `keycode` now, as the key's lookup would.
void fetchKeymap(int keycode) {
    fetchSerial = NextRequest(connection);
    XkbKeycodeToKeysym(connection, static_cast<KeyCode>(keycode), 0, 0);
}

bool changesKey(const XEvent& event, unsigned int keycode) {
    const XMappingEvent& change = event.xmapping;
    return event.type == MappingNotify && change.request == MappingKeyboard &&
           keycode >= static_cast<unsigned int>(change.first_keycode) &&
           keycode < static_cast<unsigned int>(change.first_keycode + change.count);
}

// XCheckIfEvent's test: never takes an event, notes whether one queued is a
// change of the key in `arg` made before the last fetch.
Bool findEarlierChange(Display*, XEvent* event, XPointer arg) {
    auto* key = reinterpret_cast<std::pair<unsigned int, bool>*>(arg);
    if (changesKey(*event, key->first) && event->xany.serial < fetchSerial) key->second = true;
    return False;
}

bool readWithLaterMapping(const XKeyEvent& key) {
    std::pair<unsigned int, bool> search{key.keycode, false};
    XEvent unused;
    XCheckIfEvent(connection, &unused, &findEarlierChange, reinterpret_cast<XPointer>(&search));
    return search.second;
}

// Posts what `text` a key press typed, as SDL would have: only while the
// window takes text, never for a control character or a chord with Control
// or Alt.
void postText(const XKeyEvent& key, const std::string& text) {
    const auto first = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    if (first < 0x20 || first == 0x7f || (key.state & (ControlMask | Mod1Mask)) != 0 || !SDL_TextInputActive(sdlWindow))
        return;
    postedTexts.push_back(text);
    SDL_Event typed{};
    typed.text.type = SDL_EVENT_TEXT_INPUT;
    typed.text.timestamp = SDL_GetTicksNS();
    typed.text.windowID = SDL_GetWindowID(sdlWindow);
    typed.text.text = postedTexts.back().c_str();
    if (!SDL_PushEvent(&typed)) postedTexts.pop_back();
}

void reportLoss() {
    if (!lossReported)
        std::cerr << "Typed characters were lost: the keyboard mapping changed faster than it could be read"
                  << std::endl;
    lossReported = true;
}

// Whether SDL may read the key press `press` itself; if not, it is typed or
// reported here.
bool passKeyPress(const XEvent& press) {
    std::string text;
    switch (keyPressText(press, text)) {
        case KeyPressSeen::Usual: return true;
        case KeyPressSeen::Typed:
            // A key with no character (a function key, or one bound to
            // nothing) is SDL's to name.
            if (text.empty()) return true;
            postText(press.xkey, text);
            keysHeldBack.set(press.xkey.keycode & 0xff);
            return false;
        case KeyPressSeen::Lost:
            reportLoss();
            keysHeldBack.set(press.xkey.keycode & 0xff);
            return false;
        case KeyPressSeen::Not: break;
    }
    if (!readWithLaterMapping(press.xkey)) return true;
    reportLoss();
    keysHeldBack.set(press.xkey.keycode & 0xff);
    return false;
}

bool passKeyRelease(const XKeyEvent& release) {
    if (!keysHeldBack.test(release.keycode & 0xff)) return true;
    keysHeldBack.reset(release.keycode & 0xff);
    return false;
}

bool SDLCALL watchEvent(void*, XEvent* event) {
    if (event->type == KeyPress) return passKeyPress(*event);
    if (event->type == KeyRelease) return passKeyRelease(event->xkey);
    if (event->type != MappingNotify || passMapping) return true;
    // A change comes as several events in a row; one refresh, a round trip
    // to the server, after the last of them does.
    XEvent next;
    const bool moreFollow =
        XEventsQueued(connection, QueuedAlready) > 0 && XPeekEvent(connection, &next) && next.type == MappingNotify;
    if (!moreFollow) {
        XRefreshKeyboardMapping(&event->xmapping);
        fetchKeymap(event->xmapping.first_keycode);
    }
    heldMapping = event->xmapping;
    mappingHeld = true;
    mappingHeldAt = SDL_GetTicksNS();
    return false;
}
}  // namespace

bool attach(SDL_Window* window) {
    connection = window ? static_cast<Display*>(SDL_GetPointerProperty(SDL_GetWindowProperties(window),
                                                                       SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr))
                        : nullptr;
    mappingHeld = false;
    closeSelectionReader();
    stopKeyWatch();
    lossReported = false;
    sdlWindow = connection ? window : nullptr;
    postedTexts.clear();
    handledTexts = 0;
    keysHeldBack.reset();
    if (connection) {
        XSetErrorHandler(&reportError);
        int minKeycode = 0, maxKeycode = 0;
        XDisplayKeycodes(connection, &minKeycode, &maxKeycode);
        fetchKeymap(minKeycode);
        startKeyWatch(connection, static_cast<unsigned long>(SDL_GetNumberProperty(
                                      SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0)));
    }
    SDL_SetX11EventHook(connection ? &watchEvent : nullptr, nullptr);
    return connection != nullptr;
}

Display* display() { return connection; }

void noteEvent(const SDL_Event& event) {
    postedTexts.erase(postedTexts.begin(), postedTexts.begin() + static_cast<std::ptrdiff_t>(handledTexts));
    handledTexts = 0;
    if (event.type != SDL_EVENT_TEXT_INPUT) return;
    for (std::size_t i = 0; i < postedTexts.size(); ++i)
        if (postedTexts[i].c_str() == event.text.text) handledTexts = i + 1;
}

void settleKeymap() {
    if (!connection || !mappingHeld || SDL_GetTicksNS() - mappingHeldAt < MAPPING_QUIET_NS) return;
    mappingHeld = false;
    XEvent event{};
    event.xmapping = heldMapping;
    XPutBackEvent(connection, &event);
    passMapping = true;
    SDL_PumpEvents();
    passMapping = false;
}

std::size_t maxTransferBytes() {
    // Both sizes count 4-byte units of a whole request. A ChangeProperty
    // request spends 24 bytes on its header, and 4 more on the length of a
    // big request.
    long units = XExtendedMaxRequestSize(connection);
    if (units == 0) units = XMaxRequestSize(connection);
    const std::size_t header = 28;
    const std::size_t bytes = static_cast<std::size_t>(units) * 4;
    return bytes > header ? bytes - header : 0;
}

unsigned long clipboardOwner() { return XGetSelectionOwner(connection, XInternAtom(connection, "CLIPBOARD", False)); }

void waitForInput(Uint64 timeoutNs) {
    pollfd input{ConnectionNumber(connection), POLLIN, 0};
    const Uint64 timeoutMs = (timeoutNs + SDL_NS_PER_MS - 1) / SDL_NS_PER_MS;
    poll(&input, 1, static_cast<int>(timeoutMs));
}

}  // namespace x11

#endif
