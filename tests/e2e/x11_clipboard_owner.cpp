// x11_clipboard_owner: an X11 clipboard owner that behaves as the tests
// tell it, where xclip cannot: one that will not say what it offers, one
// that hands its text over slowly, one that changes its text and keeps
// ownership.
//
//   x11_clipboard_owner [--no-targets] [--type TYPE] [--trickle MS] TEXT
//
//   --no-targets  refuses TARGETS, and still gives TEXT as UTF8_STRING or
//                 STRING to whoever asks;
//   --type TYPE   gives TEXT typed TYPE to whatever kind is asked for, as
//                 xclip -t does (an image offered as text, say);
//   --trickle MS  gives TEXT as an incremental (INCR) transfer, one byte a
//                 piece, waiting MS milliseconds before each piece.
//
// Prints "owned" once it owns the clipboard. Each line read on standard
// input becomes its text, and it takes ownership anew with the same window
// (so the owner's id does not change), printing "owned" again. Ends when
// standard input closes or another program takes the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Options {
    bool refuseTargets = false;
    int trickleMs = -1;
    std::string type;
    std::string text;
};

struct Owner {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, targets = 0, utf8 = 0, incremental = 0;
    Options options;

    bool take() {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
        if (XGetSelectionOwner(display, clipboard) != window) return false;
        std::printf("owned\n");
        std::fflush(stdout);
        return true;
    }

    void answer(const XSelectionRequestEvent& request, Atom property) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = property;
        reply.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, 0, &reply);
        XFlush(display);
    }

    // Waits until the requestor deletes `property` (it took the last
    // piece); false when it gives up for five seconds.
    bool awaitTaken(Window requestor, Atom property) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            XEvent event;
            while (XCheckTypedWindowEvent(display, requestor, PropertyNotify, &event))
                if (event.xproperty.atom == property && event.xproperty.state == PropertyDelete) return true;
            pollfd input{ConnectionNumber(display), POLLIN, 0};
            poll(&input, 1, 50);
        }
        return false;
    }

    void trickle(const XSelectionRequestEvent& request, Atom property) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(options.text.size());
        XChangeProperty(display, request.requestor, property, incremental, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        answer(request, property);
        for (std::size_t i = 0; i <= options.text.size(); ++i) {
            if (!awaitTaken(request.requestor, property)) break;
            if (i < options.text.size()) std::this_thread::sleep_for(std::chrono::milliseconds(options.trickleMs));
            const int length = i < options.text.size() ? 1 : 0;
            XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(options.text.data() + i), length);
            XFlush(display);
        }
        XSelectInput(display, request.requestor, NoEventMask);
    }

    void serve(const XSelectionRequestEvent& request) {
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == targets && !options.refuseTargets) {
            const Atom offered[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            answer(request, property);
        } else if (request.target == utf8 || request.target == XA_STRING || !options.type.empty()) {
            if (options.trickleMs >= 0) return trickle(request, property);
            const Atom type = options.type.empty() ? request.target : XInternAtom(display, options.type.c_str(), False);
            XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(options.text.data()),
                            static_cast<int>(options.text.size()));
            answer(request, property);
        } else {
            answer(request, None);
        }
    }
};

bool parse(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc - 1; ++i) {
        if (std::strcmp(argv[i], "--no-targets") == 0) {
            options.refuseTargets = true;
        } else if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc - 1) {
            options.type = argv[++i];
        } else if (std::strcmp(argv[i], "--trickle") == 0 && i + 1 < argc - 1) {
            options.trickleMs = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    if (i != argc - 1) return false;
    options.text = argv[i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Owner owner;
    if (!parse(argc, argv, owner.options)) {
        std::fprintf(stderr, "usage: x11_clipboard_owner [--no-targets] [--type TYPE] [--trickle MS] TEXT\n");
        return 2;
    }
    owner.display = XOpenDisplay(nullptr);
    if (!owner.display) {
        std::fprintf(stderr, "x11_clipboard_owner: cannot open the display\n");
        return 1;
    }
    Display* display = owner.display;
    owner.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    owner.clipboard = XInternAtom(display, "CLIPBOARD", False);
    owner.targets = XInternAtom(display, "TARGETS", False);
    owner.utf8 = XInternAtom(display, "UTF8_STRING", False);
    owner.incremental = XInternAtom(display, "INCR", False);
    if (!owner.take()) return 1;

    std::string line;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear) return 0;
            if (event.type == SelectionRequest) owner.serve(event.xselectionrequest);
        }
        pollfd inputs[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        poll(inputs, 2, -1);
        if (inputs[1].revents) {
            char buffer[4096];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) return 0;
            line.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
                owner.options.text = line.substr(0, end);
                if (!owner.take()) return 1;
            }
        }
    }
}
