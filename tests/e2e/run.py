#!/usr/bin/env python3
"""End-to-end tests: the real luahost binary on a real X server, driven by
real input.

Starts its own Xvfb, runs luahost on the Lua scenarios next to this file
(SDL's x11 driver), finds the window with xdotool, types, clicks, drags,
scrolls, resizes and closes it, and checks what the scenario script reports
on stdout ("[Lua] <tag> name=value ...", see report.lua) and what the screen
shows.

Usage: run.py LUAHOST [SCENARIO ...]   (scenarios: events, editing, demo,
                                        held_frame;
                                        default all)

Only the Python standard library is used. Every wait polls with a deadline;
every process started here is stopped on exit, also when this runner is
killed (the children get SIGTERM when their parent dies).
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_TITLE_RE = r"^SDL3 \+ LuaJIT \+ Sol3$"
SCREEN = "1024x768x24"
STEP_TIMEOUT = 10.0     # seconds for any single expected reaction
WHOLE_RUN_LIMIT = 100.0 # the runner gives up on its own before ctest does


MODIFIER_KEYSYMS = {"shift": "Shift_L", "ctrl": "Control_L"}


class Failure(Exception):
    pass


def _die_with_parent():
    """preexec_fn: the child gets SIGTERM when this runner dies, however."""
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_process(proc, grace=3.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# ---------------------------------------------------------------------------
# The X server

class Xvfb:
    """A private Xvfb on the first free display number (-displayfd)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
            if not ready:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            stop_process(self.proc)
            raise Failure("Xvfb did not report a display number")
        self.display = ":" + number.strip().decode()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["SDL_VIDEO_DRIVER"] = "x11"
        env.pop("SDL_RENDER_DRIVER", None)
        env.pop("XAUTHORITY", None)
        return env

    def screenshot(self, path):
        return Screenshot(["import", "-window", "root", "-depth", "8", "ppm:" + path], self.env(), path)

    def stop(self):
        stop_process(self.proc)


def xdotool(xvfb, *args, timeout=STEP_TIMEOUT):
    result = subprocess.run(["xdotool", *[str(a) for a in args]], env=xvfb.env(),
                            capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr.strip()))
    return result.stdout


def request_close(display, window):
    """Asks the window to close the way a window manager does: a
    WM_DELETE_WINDOW client message. (xdotool's windowclose destroys the
    window under the client's feet, and windowkill cuts its connection;
    neither is a user closing the window.)"""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.restype = ctypes.c_int
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class XClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]

    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open display " + display)
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.display = dpy
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)


class Screenshot:
    """The whole screen as an 8-bit PPM at `path`, written there by
    `command` (ImageMagick's import on X11, grim on Wayland)."""

    def __init__(self, command, env, path):
        subprocess.run(command, env=env, check=True, timeout=STEP_TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(path, "rb") as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maxval; '#' starts a comment
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected screenshot format %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]
        self.path = path

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


# ---------------------------------------------------------------------------
# The host process and its reports

def decode(value):
    if value.startswith("x:"):
        return bytes.fromhex(value[2:]).decode("utf-8", "replace")
    if value in ("true", "false"):
        return value == "true"
    try:
        return float(value)
    except ValueError:
        return value


class Report:
    def __init__(self, tag, fields, raw):
        self.tag, self.fields, self.raw = tag, fields, raw

    def __getitem__(self, name):
        return self.fields[name]

    def __repr__(self):
        return "%s %r" % (self.tag, self.fields)


class Host:
    """luahost running one scenario, with its stdout collected as reports,
    on the display `server` (an Xvfb here; its input and window handling are
    X11's, which a subclass replaces for another window system). luahost
    runs in the server's host_env() when it has one (a server whose tools
    and luahost see different environments), else in its env(); in `cwd`,
    and without an argument when `script` is None (a packed app)."""

    def __init__(self, binary, script, server, cwd=HERE):
        self.server = server
        env = getattr(server, "host_env", server.env)()
        self.proc = subprocess.Popen([binary] + ([script] if script else []), cwd=cwd, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=_die_with_parent)
        self.lines, self.errors, self.reports = [], [], []
        self.cond = threading.Condition()
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, True), daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, False), daemon=True)]
        for reader in self.readers:
            reader.start()
        self.window = None

    def _read(self, stream, is_stdout):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self.cond:
                if not is_stdout:
                    self.errors.append(line)
                else:
                    self.lines.append(line)
                    if line.startswith("[Lua] "):
                        tag, *pairs = line[6:].split(" ")
                        fields = {}
                        for pair in pairs:
                            name, _, value = pair.partition("=")
                            fields[name] = decode(value)
                        self.reports.append(Report(tag, fields, line))
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.reports)

    def since(self, mark, tag=None):
        with self.cond:
            return [r for r in self.reports[mark:] if tag is None or r.tag == tag]

    def wait_for(self, mark, tag, what="", where=lambda r: True, timeout=STEP_TIMEOUT):
        """The first report with this tag after `mark` that satisfies `where`."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for report in self.reports[mark:]:
                    if report.tag == tag and where(report):
                        return report
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.proc.poll() is not None:
                    break
                self.cond.wait(min(remaining, 0.2))
        ended = self.proc.poll()
        when = ("within %.0f s" % timeout if ended is None
                else "before luahost ended with status %d" % ended)
        raise Failure("no '%s' report%s %s; reports since then: %s"
                      % (tag, " " + what if what else "", when, self.since(mark)))

    def exit_status(self, timeout=STEP_TIMEOUT):
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("luahost still running %.0f s after the close request" % timeout)
        for reader in self.readers:
            reader.join(timeout=2)
        return status

    def stop(self):
        stop_process(self.proc)

    # -- driving the window --------------------------------------------------

    def wait_for_line(self, text, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self.cond:
            while text not in self.lines:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.proc.poll() is not None:
                    raise Failure("luahost did not print %r within %.0f s" % (text, timeout))
                self.cond.wait(min(remaining, 0.2))

    def start(self, ready=True, title=WINDOW_TITLE_RE):
        """Waits for the window (found by its title, a regular expression)
        and, for the scenarios, the script's first frames; then gives the
        window the keyboard focus (there is no window manager to do it)."""
        ready = self.wait_for(0, "ready", timeout=20) if ready else None
        out = xdotool(self.server, "search", "--sync", "--onlyvisible", "--name", title,
                      timeout=20)
        windows = out.split()
        if len(windows) != 1:
            raise Failure("expected one luahost window, found %r" % windows)
        self.window = int(windows[0])
        xdotool(self.server, "windowfocus", "--sync", self.window)
        return ready

    def keys(self, *names):
        xdotool(self.server, "key", *names)

    def chord(self, modifiers, *names):
        """Presses keys while modifiers are held, e.g. chord("ctrl+shift", "z"),
        and waits until the script has reported (F5) that it handled them.

        The host takes Shift and Control from each key event, so a quick
        xdotool "ctrl+z" works as well (see the quick chords below); holding
        the modifiers here keeps every key of a chord under them."""
        held = [MODIFIER_KEYSYMS[m] for m in modifiers.split("+")]
        xdotool(self.server, "keydown", *held)
        try:
            xdotool(self.server, "key", *names)
            self.state()
        finally:
            xdotool(self.server, "keyup", *reversed(held))

    def type(self, text):
        xdotool(self.server, "type", "--delay", 20, text)

    def move(self, x, y):
        xdotool(self.server, "mousemove", "--window", self.window, int(x), int(y))

    def click(self, x, y, button=1):
        self.move(x, y)
        xdotool(self.server, "click", button)

    def state(self):
        """Asks the script for its state (F5) and returns that report."""
        mark = self.mark()
        self.keys("F5")
        return self.wait_for(mark, "state")

    def screenshot(self, path):
        """The screen once the frames for everything sent so far are shown."""
        mark = self.mark()
        self.keys("F6")
        self.wait_for(mark, "painted")
        return (self.server.screenshot(path), *self.origin())

    def origin(self):
        """Where the window's top-left corner is on the screen."""
        geometry = xdotool(self.server, "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.split())
        return int(values["X"]), int(values["Y"])

    def close(self):
        request_close(self.server.display, self.window)


# How text the host put on the clipboard ends its lines when read back:
# Windows adds a carriage return before each line feed (tests/windows runs
# these scenarios under Wine and sets "\r\n").
CLIPBOARD_LINE_END = "\n"


def as_clipboard_gives(text):
    return text.replace("\n", CLIPBOARD_LINE_END)


def expect_equal(actual, wanted, what):
    if actual != wanted:
        raise Failure("%s: expected %r, got %r" % (what, wanted, actual))


def close_and_expect_clean_exit(host):
    host.close()
    expect_equal(host.exit_status(), 0, "exit status after the window was closed")
    expect_equal(host.errors, [], "stderr of luahost")


# ---------------------------------------------------------------------------
# Scenarios

FIRST = (40, 40, 300, 40)    # x, y, width, height of the two fields in events.lua
SECOND = (40, 120, 300, 40)
BACKGROUND = (51, 102, 153)  # setBackgroundColor(0.2, 0.4, 0.6)
GREY = (127, 127, 127)       # drawRect with 0.5 for r, g and b
BORDER = (102, 102, 127)     # unfocused field border 0.4, 0.4, 0.5
FOCUS_BORDER = (76, 153, 255)  # focused field border 0.3, 0.6, 1.0


def inside(box, dx=20, dy=None):
    x, y, w, h = box
    return x + dx, y + (h // 2 if dy is None else dy)


def scenario_events(host, workdir):
    ready = host.start()
    expect_equal((ready["width"], ready["height"]), (800, 600), "window size at start")

    # Key names reach onKeyDown while no field has focus; releases reach onKeyUp.
    mark = host.mark()
    host.keys("Return", "Left")
    host.wait_for(mark, "keyup", "for Left", lambda r: r["key"] == "Left")
    expect_equal([r["key"] for r in host.since(mark, "keydown")], ["Return", "Left"],
                 "onKeyDown key names")
    expect_equal([r["key"] for r in host.since(mark, "keyup")], ["Return", "Left"],
                 "onKeyUp key names")

    # Typed text reaches onTextInput, one event per character.
    mark = host.mark()
    host.type("ok")
    host.wait_for(mark, "keyup", "for K", lambda r: r["key"] == "K")
    expect_equal([r["text"] for r in host.since(mark, "text")], ["o", "k"], "onTextInput texts")

    # A click into the first field focuses it: the press is the field's and
    # never reaches onMouseDown, the release reaches onMouseUp all the same.
    mark = host.mark()
    host.click(*inside(FIRST))
    up = host.wait_for(mark, "mouseup")
    expect_equal((up["x"], up["y"], up["button"]), (60, 60, 1), "onMouseUp arguments")
    expect_equal(host.since(mark, "mousedown"), [], "onMouseDown calls for a press on a field")
    state = host.state()
    expect_equal((state["first"], state["second"], state["textInput"]), (True, False, True),
                 "focus after clicking the first field (first, second, text input)")

    # The focused field consumes Left and typed text; the key still goes up
    # through onKeyUp. Tab is no field's key and still reaches onKeyDown.
    mark = host.mark()
    host.keys("Left")
    host.type("ab")
    host.keys("Tab")
    host.wait_for(mark, "keyup", "for Tab", lambda r: r["key"] == "Tab")
    expect_equal([r["key"] for r in host.since(mark, "keydown")], ["A", "B", "Tab"],
                 "onKeyDown calls while the first field has focus")
    expect_equal([r["key"] for r in host.since(mark, "keyup")], ["Left", "A", "B", "Tab"],
                 "onKeyUp calls while the first field has focus")
    expect_equal(host.since(mark, "text"), [], "onTextInput calls while a field has focus")
    expect_equal(host.state()["firstText"], "ab", "text of the first field")

    # A click into the second field moves the focus; text input stays on.
    mark = host.mark()
    host.click(*inside(SECOND, dx=150))
    host.wait_for(mark, "mouseup")
    expect_equal(host.since(mark, "mousedown"), [], "onMouseDown calls for a press on a field")
    state = host.state()
    expect_equal((state["first"], state["second"], state["textInput"]), (False, True, True),
                 "focus after clicking the second field (first, second, text input)")
    host.type("z")
    state = host.state()
    expect_equal((state["firstText"], state["secondText"]), ("ab", "z"), "texts after typing z")

    # What the screen shows: background, a grey rectangle, the focused
    # field's border in the focus colour and the other one's in the plain one.
    shot, wx, wy = host.screenshot(os.path.join(workdir, "events.ppm"))
    checks = [
        ("background", (wx + 500, wy + 300), BACKGROUND),
        ("rectangle drawn with 0.5", (wx + 640, wy + 70), GREY),
        ("unfocused border, left edge", (wx + FIRST[0], wy + FIRST[1] + 20), BORDER),
        ("unfocused border, top edge", (wx + FIRST[0] + 150, wy + FIRST[1]), BORDER),
        ("focused border, left edge", (wx + SECOND[0], wy + SECOND[1] + 20), FOCUS_BORDER),
        ("focused border, top edge", (wx + SECOND[0] + 150, wy + SECOND[1]), FOCUS_BORDER),
    ]
    for what, (x, y), colour in checks:
        expect_equal(shot.at(x, y), colour, "%s at window (%d, %d) in %s"
                     % (what, x - wx, y - wy, shot.path))

    # Back to the first field: it takes the press before the second field is
    # offered it, so only the focus pass that precedes every press can take
    # the focus from the second one.
    mark = host.mark()
    host.click(*inside(FIRST, dx=250))
    host.wait_for(mark, "mouseup")
    state = host.state()
    expect_equal((state["first"], state["second"], state["textInput"]), (True, False, True),
                 "focus after clicking the first field again (first, second, text input)")

    # A click outside both fields takes the focus away and reaches
    # onMouseDown; it ends text input, so typing reaches nothing now.
    mark = host.mark()
    host.click(500, 400)
    host.wait_for(mark, "mouseup")
    downs = host.since(mark, "mousedown")
    expect_equal([(r["x"], r["y"], r["button"]) for r in downs], [(500, 400, 1)],
                 "onMouseDown for a press outside the fields")
    state = host.state()
    expect_equal((state["first"], state["second"], state["textInput"]), (False, False, False),
                 "focus after clicking outside (first, second, text input)")

    # A right-button press on a field is still a press on the field.
    mark = host.mark()
    host.click(*inside(FIRST), button=3)
    up = host.wait_for(mark, "mouseup")
    expect_equal(up["button"], 3, "button of the right-button release")
    expect_equal(host.since(mark, "mousedown"), [], "onMouseDown for a right press on a field")

    # The wheel: pointer position first, then the amounts; up is +1, down -1.
    host.move(300, 250)
    mark = host.mark()
    xdotool(host.server, "click", 4)
    xdotool(host.server, "click", 5)
    host.wait_for(mark, "wheel", "downwards", lambda r: r["dy"] < 0)
    expect_equal([(r["x"], r["y"], r["dx"], r["dy"]) for r in host.since(mark, "wheel")],
                 [(300, 250, 0, 1), (300, 250, 0, -1)], "onMouseWheel arguments")

    # A resize by the user reaches getWindowSize.
    mark = host.mark()
    xdotool(host.server, "windowsize", host.window, 1000, 700)
    size = host.wait_for(mark, "size")
    expect_equal((size["width"], size["height"]), (1000, 700), "getWindowSize after a resize")

    close_and_expect_clean_exit(host)


def scenario_editing(host, workdir):
    host.start()
    geometry = host.wait_for(0, "geometry")

    state = host.state()
    expect_equal((state["lineFocus"], state["notesFocus"], state["textInput"]), (True, False, True),
                 "focus given by the script (line, notes, text input)")

    def expect_line(text, clipboard, what):
        state = host.state()
        expect_equal((state["line"], state["clipboard"]), (text, clipboard),
                     "(line text, clipboard) after " + what)

    host.type("hello world")
    expect_line("hello world", "", "typing")

    host.chord("shift", *["Left"] * 5)
    host.chord("ctrl", "c")
    expect_line("hello world", "world", "Shift+Left five times and Control+C")

    host.chord("ctrl", "x")
    expect_line("hello ", "world", "Control+X")

    host.chord("ctrl", "z")
    expect_line("hello world", "world", "Control+Z")

    host.chord("ctrl", "y")
    expect_line("hello ", "world", "Control+Y")

    host.chord("ctrl", "z")
    expect_line("hello world", "world", "Control+Z again")

    host.chord("ctrl+shift", "z")
    expect_line("hello ", "world", "Control+Shift+Z")

    host.chord("ctrl", "v", "v")
    expect_line("hello worldworld", "world", "Control+V twice")

    host.keys("Home", "Right")
    host.state()  # a Right still queued when Shift goes down would extend
    host.chord("shift", "End")
    host.chord("ctrl", "x")
    expect_line("h", "ello worldworld", "Home, Right, Shift+End and Control+X")

    host.chord("ctrl", "a")
    host.keys("BackSpace")
    expect_line("", "ello worldworld", "Control+A and Backspace")

    host.chord("ctrl", "z")
    expect_line("h", "ello worldworld", "Control+Z after Backspace")

    # Chords as quick as a person's: Control is up again before the host
    # handles the letter.
    host.keys("ctrl+y")
    expect_line("", "ello worldworld", "a quick Control+Y")
    host.keys("ctrl+z")
    expect_line("h", "ello worldworld", "a quick Control+Z")

    # Drag from byte 6 of the first line of the notes to byte 6 of the
    # second: the press moves the focus without reaching onMouseDown.
    mark = host.mark()
    host.move(geometry["fromX"], geometry["fromY"])
    xdotool(host.server, "mousedown", 1)
    host.move((geometry["fromX"] + geometry["toX"]) / 2, geometry["toY"] - 5)
    host.move(geometry["toX"], geometry["toY"])
    xdotool(host.server, "mouseup", 1)
    host.chord("ctrl", "c")
    state = host.state()
    expect_equal(host.since(mark, "mousedown"), [], "onMouseDown calls for a press on a field")
    expect_equal((state["lineFocus"], state["notesFocus"]), (False, True),
                 "focus after pressing in the notes (line, notes)")
    expect_equal(state["clipboard"], as_clipboard_gives("line\nsecond"), "text selected by the drag")

    # Typing replaces exactly the dragged selection; Return breaks the line.
    host.type("X")
    host.keys("Return")
    state = host.state()
    expect_equal(state["notes"], "first X\n line", "notes after typing over the selection")
    expect_equal(state["line"], "h", "the line field after editing the notes")

    close_and_expect_clean_exit(host)


def scenario_demo(host, workdir):
    """The demo as users run it (demo.lua keeps its fields for F5): typing
    goes into the focused name field, Tab moves on to the notes, the
    read-only field takes no typing, "Copy notes" copies them, and the Quit
    button ends the program normally."""
    host.start()
    state = host.state()
    notes = state["notes"]
    expect_equal((state["name"], state["nameFocus"], state["notesFocus"]), ("Ada Lovelace", True, False),
                 "(name, name focus, notes focus) at start")

    host.keys("End")
    host.type("!")
    state = host.state()
    expect_equal((state["name"], state["notes"]), ("Ada Lovelace!", notes), "(name, notes) after End and !")

    host.keys("Tab")
    host.type("Hi ")
    state = host.state()
    expect_equal((state["nameFocus"], state["notesFocus"]), (False, True), "(name, notes) focus after Tab")
    expect_equal((state["name"], state["notes"]), ("Ada Lovelace!", "Hi " + notes),
                 "(name, notes) after typing into the notes")

    info = state["info"]
    host.click(*inside(INFO_FIELD))
    host.type("x")
    host.keys("BackSpace")
    state = host.state()
    expect_equal((state["infoFocus"], state["info"]), (True, info), "(focus, text) of the read-only field")

    host.click(*COPY_NOTES_BUTTON)
    expect_equal(host.state()["clipboard"], as_clipboard_gives("Hi " + notes), "clipboard after Copy notes")

    host.move(*QUIT_BUTTON)
    xdotool(host.server, "click", 1)
    expect_equal(host.exit_status(), 0, "exit status after the Quit button")
    expect_equal(host.errors, [], "stderr of luahost")


def scenario_held_frame(host, workdir):
    """A quick Ctrl+Q (pressed and released as xdotool does) while the host
    is held for a second, as in a slow frame: the whole chord reaches the
    script in one frame, and the demo's onKeyDown still sees Control and
    quits."""
    host.wait_for_line("Loaded script: " + DEMO_SCRIPT, timeout=20)
    host.start(ready=False)
    os.kill(host.proc.pid, signal.SIGSTOP)
    try:
        xdotool(host.server, "key", "ctrl+q")
        time.sleep(1.0)
    finally:
        os.kill(host.proc.pid, signal.SIGCONT)
    expect_equal(host.exit_status(), 0, "exit status after a quick Ctrl+Q in a held frame")
    expect_equal(host.errors, [], "stderr of luahost")


def run_scenario(name, binary, script, scenario, server=Xvfb, host_class=Host):
    """Runs scenario(host) on a fresh display server (an Xvfb, or what
    `server` makes) with luahost on `script`; prints PASS or FAIL with the
    host's last output; True when it passed."""
    display = host = None
    begun = time.monotonic()
    try:
        display = server()
        host = host_class(binary, script, display)
        scenario(host)
        print("PASS %s (%.1f s)" % (name, time.monotonic() - begun), flush=True)
        return True
    except (Failure, subprocess.SubprocessError, OSError) as error:
        print("FAIL %s: %s" % (name, error), flush=True)
        if host is not None:
            print("  luahost stdout (last 30 lines):", *host.lines[-30:], sep="\n    ")
            print("  luahost stderr:", *host.errors[-30:], sep="\n    ")
        return False
    finally:
        if host is not None:
            host.stop()
        if display is not None:
            display.stop()


# Where scripts/main.lua lays out its read-only field and two of its
# buttons at the default 800 x 600 size.
INFO_FIELD = (32, 478, 492, 34)
COPY_NOTES_BUTTON = (658, 164)
QUIT_BUTTON = (658, 260)

DEMO_SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "main.lua"))
SCENARIOS = {"events": scenario_events, "editing": scenario_editing, "demo": scenario_demo,
             "held_frame": scenario_held_frame}
SCRIPTS = {"events": "events.lua", "editing": "editing.lua", "demo": "demo.lua", "held_frame": DEMO_SCRIPT}


def parse_arguments(argv, scenarios, usage):
    """(binary, scenario names) from "runner LUAHOST [SCENARIO ...]", or
    None after printing what is wrong."""
    if len(argv) < 2:
        print(usage.strip(), file=sys.stderr)
        return None
    names = argv[2:] or list(scenarios)
    for name in names:
        if name not in scenarios:
            print("unknown scenario %r; known: %s" % (name, ", ".join(scenarios)), file=sys.stderr)
            return None
    return os.path.abspath(argv[1]), names


def main(argv, scenarios=SCENARIOS, scripts=SCRIPTS, usage=__doc__, limit=WHOLE_RUN_LIMIT, display_for=None,
         **display):
    """Runs the scenarios named in argv (all by default), each with its
    script from `scripts`, on the display given by `display` (see
    run_scenario), or by display_for(name) when given, within `limit`
    seconds in all."""
    arguments = parse_arguments(argv, scenarios, usage)
    if arguments is None:
        return 2
    binary, names = arguments

    # A last line of defence against a hang: end the run ourselves, cleanly.
    def overrun(signum, frame):
        raise Failure("the whole run took longer than %.0f s" % limit)
    signal.signal(signal.SIGALRM, overrun)
    signal.alarm(int(limit))
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(143))

    failures = 0
    started = time.monotonic()
    # Screenshots go here; kept for a look when a scenario fails.
    workdir = tempfile.mkdtemp(prefix="luahost-e2e-")
    try:
        for name in names:
            settings = display_for(name) if display_for else display
            if not run_scenario(name, binary, scripts[name], lambda host: scenarios[name](host, workdir), **settings):
                failures += 1
    finally:
        if failures:
            print("screenshots kept in " + workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    print("%d of %d scenarios passed in %.1f s"
          % (len(names) - failures, len(names), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
