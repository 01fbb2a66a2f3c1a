// The key watch (see X11KeyWatch.h). Its thread owns its connection and the
// bindings it fetched; the presses it noted are shared with the main thread
// under a lock. Keysyms become text by libxkbcommon's table, as Xlib's own
// lookup would turn them.
#ifdef LUAHOST_HAVE_X11

#include "host/X11KeyWatch.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace x11 {
namespace {

// How many presses are kept for the main thread to ask about, and how long
// it waits for one the watch has not seen yet (the server sent it to both
// connections at once).
constexpr std::size_t KEPT_PRESSES = 256;
constexpr auto PRESS_WAIT = std::chrono::milliseconds(100);
// A key bound anew less than this long (in the server's milliseconds)
// before a press is read by the watch, not by Xlib.
constexpr Time REBOUND_MS = 1000;
// The most keys one change binds anew for them to count as a tool's (xdotool
// binds one key a character).
constexpr int REBOUND_MAX_KEYS = 4;

// One key's binding as last fetched: its symbols without and with Shift,
// and when (the server's time) the key was last bound anew.
struct Binding {
    bool known = false;
    KeySym plain = NoSymbol;
    KeySym shifted = NoSymbol;
    bool changed = false;
    Time changedAt = 0;
};

// A key press as the watch saw it: whether its key had been bound anew
// lately, and the key's symbol at that moment.
struct Press {
    Time time = 0;
    unsigned int keycode = 0;
    bool rebound = false;
    bool known = false;
    bool answered = false;
    KeySym symbol = NoSymbol;
};

struct Watch {
    Display* connection = nullptr;
    unsigned long window = 0;
    int xkbEventBase = 0;
    int minKeycode = 0;
    int maxKeycode = 0;
    std::vector<Binding> bindings;  // by keycode - minKeycode; the thread's alone
    int wake[2] = {-1, -1};
    std::thread thread;

    std::mutex lock;
    std::condition_variable noted;
    std::deque<Press> presses;  // oldest first, at most KEPT_PRESSES
};

Watch* watch = nullptr;

// The keys whose symbols an XKB event says changed, as [first, end);
// `rebound` when a tool bound a few of them anew (a layout applied to the
// whole keyboard, by an input method or a layout switch, or the server
// switching to another device's keys, is not: Xlib reads those as well).
bool changedKeys(const Watch& w, const XEvent& event, int& first, int& end, bool* rebound = nullptr) {
    if (event.type != w.xkbEventBase) return false;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
        first = w.minKeycode;
        end = w.maxKeycode + 1;
        if (rebound) *rebound = false;
        return true;
    }
    if (xkb.any.xkb_type != XkbMapNotify || !(xkb.map.changed & XkbKeySymsMask)) return false;
    first = std::max<int>(xkb.map.first_key_sym, w.minKeycode);
    end = std::min<int>(xkb.map.first_key_sym + xkb.map.num_key_syms, w.maxKeycode + 1);
    if (rebound) *rebound = xkb.map.num_key_syms <= REBOUND_MAX_KEYS;
    return first < end;
}

// XCheckIfEvent's test: takes no event; forgets the binding of every key that
// a change queued before the fetch with serial `Search::serial` touched, as
// the fetch may have read a later binding than the one noted for it.
struct Search {
    Watch* watch;
    unsigned long serial;
};

Bool forgetLaterChanges(Display*, XEvent* event, XPointer arg) {
    auto* search = reinterpret_cast<Search*>(arg);
    int first = 0, end = 0;
    if (event->xany.serial < search->serial && changedKeys(*search->watch, *event, first, end))
        for (int key = first; key < end; ++key) search->watch->bindings[key - search->watch->minKeycode].known = false;
    return False;
}

// Fetches the bindings of keys [first, end). The server answers after the
// events it made before the request, so every change it made first is
// queued by the time the answer is read.
void fetch(Watch& w, int first, int end) {
    Search search{&w, NextRequest(w.connection)};
    int perKey = 0;
    KeySym* symbols = XGetKeyboardMapping(w.connection, static_cast<KeyCode>(first), end - first, &perKey);
    for (int key = first; key < end; ++key) {
        Binding& binding = w.bindings[key - w.minKeycode];
        const KeySym* own = symbols ? symbols + (key - first) * perKey : nullptr;
        binding.known = own != nullptr;
        binding.plain = own && perKey > 0 ? own[0] : NoSymbol;
        binding.shifted = own && perKey > 1 ? own[1] : NoSymbol;
    }
    if (symbols) XFree(symbols);
    XEvent unused;
    XCheckIfEvent(w.connection, &unused, &forgetLaterChanges, reinterpret_cast<XPointer>(&search));
}

void notePress(Watch& w, const XKeyEvent& key) {
    Press press;
    press.time = key.time;
    press.keycode = key.keycode;
    const int index = static_cast<int>(key.keycode) - w.minKeycode;
    if (index >= 0 && index < static_cast<int>(w.bindings.size())) {
        const Binding& binding = w.bindings[index];
        press.rebound = binding.changed && key.time - binding.changedAt < REBOUND_MS;
        press.known = binding.known;
        press.symbol = (key.state & ShiftMask) && binding.shifted != NoSymbol ? binding.shifted : binding.plain;
    }
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.presses.size() == KEPT_PRESSES) w.presses.pop_front();
    w.presses.push_back(press);
    w.noted.notify_all();
}

void handle(Watch& w, const XEvent& event) {
    int first = 0, end = 0;
    bool rebound = false;
    if (event.type == KeyPress && event.xkey.window == w.window) {
        notePress(w, event.xkey);
    } else if (changedKeys(w, event, first, end, &rebound)) {
        for (int key = first; rebound && key < end; ++key) {
            w.bindings[key - w.minKeycode].changed = true;
            w.bindings[key - w.minKeycode].changedAt = reinterpret_cast<const XkbEvent&>(event).any.time;
        }
        fetch(w, first, end);
    }
}

// The thread: reads its connection as soon as anything comes, until woken
// through `wake`.
void run(Watch& w) {
    pollfd inputs[2] = {{ConnectionNumber(w.connection), POLLIN, 0}, {w.wake[0], POLLIN, 0}};
    for (;;) {
        while (XPending(w.connection) > 0) {
            XEvent event;
            XNextEvent(w.connection, &event);
            handle(w, event);
        }
        if (poll(inputs, 2, -1) < 0 && errno != EINTR) return;
        if (inputs[1].revents != 0 || (inputs[0].revents & (POLLERR | POLLHUP)) != 0) return;
    }
}

// Opens the connection and selects what the thread reads; false, with
// nothing left open, when the server lacks XKB.
bool open(Watch& w, Display* display, unsigned long window) {
    w.connection = XOpenDisplay(DisplayString(display));
    if (!w.connection) return false;
    int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(w.connection, &opcode, &w.xkbEventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(w.connection);
        w.connection = nullptr;
        return false;
    }
    const unsigned int changes = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(w.connection, XkbUseCoreKbd, changes, changes);
    XSelectInput(w.connection, window, KeyPressMask);
    w.window = window;
    XDisplayKeycodes(w.connection, &w.minKeycode, &w.maxKeycode);
    w.bindings.assign(static_cast<std::size_t>(w.maxKeycode - w.minKeycode + 1), Binding{});
    fetch(w, w.minKeycode, w.maxKeycode + 1);
    return true;
}

// The press `key` as the watch noted it, waiting a little for the watch to
// read it; the first such press not asked about yet.
Press* awaitPress(std::unique_lock<std::mutex>& hold, const XKeyEvent& key) {
    Press* found = nullptr;
    watch->noted.wait_for(hold, PRESS_WAIT, [&] {
        for (Press& press : watch->presses)
            if (!press.answered && press.time == key.time && press.keycode == key.keycode) {
                found = &press;
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace

bool startKeyWatch(Display* display, unsigned long window) {
    stopKeyWatch();
    auto w = std::make_unique<Watch>();
    if (!open(*w, display, window)) return false;
    if (pipe(w->wake) != 0) {
        XCloseDisplay(w->connection);
        return false;
    }
    watch = w.release();
    watch->thread = std::thread(run, std::ref(*watch));
    return true;
}

void stopKeyWatch() {
    if (!watch) return;
    const char stop = 1;
    while (write(watch->wake[1], &stop, 1) < 0 && errno == EINTR) {}
    watch->thread.join();
    close(watch->wake[0]);
    close(watch->wake[1]);
    XCloseDisplay(watch->connection);
    delete watch;
    watch = nullptr;
}

KeyPressSeen keyPressText(const XEvent& press, std::string& text) {
    if (!watch || press.xkey.send_event) return KeyPressSeen::Not;
    std::unique_lock<std::mutex> hold(watch->lock);
    Press* found = awaitPress(hold, press.xkey);
    if (!found) return KeyPressSeen::Not;
    found->answered = true;
    if (!found->rebound) return KeyPressSeen::Usual;
    if (!found->known) return KeyPressSeen::Lost;
    char buffer[8];
    const int size = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(found->symbol), buffer, sizeof buffer);
    text.assign(buffer, size > 1 ? static_cast<std::size_t>(size - 1) : 0);
    return KeyPressSeen::Typed;
}

}  // namespace x11

#endif
