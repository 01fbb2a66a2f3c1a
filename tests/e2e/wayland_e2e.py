#!/usr/bin/env python3
"""The real luahost on Wayland: a private headless sway (wlroots' headless
backend and pixman renderer), SDL's wayland driver, typing through the
virtual-keyboard protocol (wtype), the screen read with grim and the
clipboard with wl-copy and wl-paste. One scenario per case, each on a fresh
compositor.

Usage: wayland_e2e.py LUAHOST [SCENARIO ...]   (default all)

sway refuses to run as root: run as root, the compositor runs as the
unprivileged user nobody, in a runtime directory of its own that root's
clients (the host, the tools) reach all the same. A headless seat has no
keyboard until a virtual one exists, and one that comes and goes with every
wtype call takes the seat's keyboard away between calls; so one virtual
keyboard stays for the whole run (a wtype that only sleeps). The scenario
keyboard_comes_and_goes does without it: there the host starts while the
seat's only keyboard holds Shift down, and after that keyboard is gone, each
wtype call brings a keyboard of its own that goes when the call ends.
Everything started here ends with the scenario, also when it fails or the
runner is killed.

Owners of the clipboard that wl-copy cannot play (slow, or offering one
kind of text only) come from wayland_clipboard_owner.py. The `pixels`
scenario also runs the X11 suite's Xvfb, to compare with.

Uses the end-to-end runner's host helpers and scenario loop (run.py).
"""

import hashlib
import json
import os
import pwd
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the path above comes first)

SCREEN = (1024, 768)
# How long the keyboard that stays sleeps, in milliseconds: longer than any
# run (the runner ends it with the compositor).
KEEP_KEYBOARD_MS = 600 * 1000
# The runner gives up on its own before ctest does (e2e_wayland's TIMEOUT).
WHOLE_RUN_LIMIT = 300.0
# Scenarios whose host draws with SDL's software renderer, as on X11.
SOFTWARE_RENDERED = {"resize", "pixels"}

CONFIG = """\
xwayland disable
default_border none
default_floating_border none
output HEADLESS-1 resolution {width}x{height} position 0 0
# Windows keep the size they ask for, centred, as on a desktop.
for_window [app_id=".*"] floating enable
"""


class Sway:
    """A private headless sway with one output and one virtual keyboard,
    which holds Shift down from the start when `hold_shift` is set; the host
    draws with `render_driver` when one is given."""

    def __init__(self, render_driver=None, hold_shift=False):
        self.render_driver = render_driver
        self.proc = self.keyboard = self.log = None
        self.runtime = tempfile.mkdtemp(prefix="luahost-sway-")
        user = {}
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
            user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write(CONFIG.format(width=SCREEN[0], height=SCREEN[1]))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        try:
            self.log = open(os.path.join(self.runtime, "sway.log"), "wb")
            # The user changes before preexec_fn runs, so the parent-death
            # signal set there survives it.
            self.proc = subprocess.Popen(["sway", "-c", config], env=env, cwd=self.runtime,
                                         stdout=self.log, stderr=subprocess.STDOUT,
                                         preexec_fn=run._die_with_parent, **user)
            self.display = self._await_socket()
            held = ["-P", "Shift_L"] if hold_shift else []
            self.keyboard = subprocess.Popen(["wtype", *held, "-s", str(KEEP_KEYBOARD_MS)], env=self.env(),
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                             preexec_fn=run._die_with_parent)
            self._await(self.has_keyboard, "the seat to have a keyboard")
        except BaseException:
            self.stop()
            raise

    def _await(self, condition, what):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise run.Failure("sway ended with status %d waiting for %s; its log: %s"
                                  % (self.proc.returncode, what, os.path.join(self.runtime, "sway.log")))
            result = condition()
            if result:
                return result
            time.sleep(0.05)
        raise run.Failure("no %s within 15 s" % what)

    def _await_socket(self):
        def sockets():
            names = os.listdir(self.runtime)
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            return ipc and display and (display[0], os.path.join(self.runtime, ipc[0]))
        display, self.ipc = self._await(sockets, "Wayland and sway sockets")
        return display

    def has_keyboard(self):
        return any(i["type"] == "keyboard" for i in self.swaymsg("-t", "get_inputs"))

    def drop_keyboard(self):
        """Ends the keyboard that stays (with whatever it holds down): from
        then on the seat has a keyboard only while a wtype call runs."""
        run.stop_process(self.keyboard)
        self._await(lambda: not self.has_keyboard(), "the seat to lose its keyboard")

    def env(self):
        env = dict(os.environ)
        for name in ("DISPLAY", "SDL_RENDER_DRIVER", "XAUTHORITY"):
            env.pop(name, None)
        env.update({"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.display,
                    "SWAYSOCK": self.ipc, "SDL_VIDEO_DRIVER": "wayland"})
        if self.render_driver:
            env["SDL_RENDER_DRIVER"] = self.render_driver
        return env

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", "-r", *args], env=self.env(), capture_output=True,
                                text=True, timeout=run.STEP_TIMEOUT)
        if result.returncode != 0:
            raise run.Failure("swaymsg %s failed: %s" % (" ".join(args), result.stdout + result.stderr))
        return json.loads(result.stdout) if result.stdout.strip() else None

    def wtype(self, *args):
        result = subprocess.run(["wtype", *args], env=self.env(), capture_output=True, text=True,
                                timeout=run.STEP_TIMEOUT)
        if result.returncode != 0:
            raise run.Failure("wtype %s failed: %s" % (" ".join(args), result.stderr.strip()))

    def screenshot(self, path):
        return run.Screenshot(["grim", "-t", "ppm", path], self.env(), path)

    def stop(self):
        run.stop_process(self.keyboard)
        run.stop_process(self.proc)
        if self.log is not None:
            self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def views(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)


def wtype_keys(names):
    """xdotool-style key names ("F5", "ctrl+a") as wtype arguments."""
    args = []
    for name in names:
        *modifiers, key = name.split("+")
        args += [a for m in modifiers for a in ("-M", m)] + ["-k", key]
        args += [a for m in reversed(modifiers) for a in ("-m", m)]
    return args


WAIT_PATCH = os.path.join(run.HERE, "..", "..", "tools", "patches", "libsdl3", "wayland-clipboard-read-timeout.patch")


def sdl_waits_for_owners(binary):
    """Whether the SDL3 the host loads waits 1.5 s for another program's
    clipboard to start answering: the one the setup builds does
    (tools/patches/libsdl3/, recorded with its build), Debian 13's own gives
    up after 14 ms. Owners slower than that are only tried with the former."""
    found = re.search(r"libSDL3\.so\.0 => (\S+)", subprocess.run(["ldd", binary], capture_output=True,
                                                                  text=True).stdout)
    if not found:
        return False
    record = os.path.join(os.path.dirname(os.path.realpath(found.group(1))), "..", "share", "luahost-deps",
                          "libsdl3.options")
    with open(WAIT_PATCH, "rb") as f:
        patch = hashlib.sha256(f.read()).hexdigest()
    try:
        with open(record) as f:
            return patch in f.read().split()
    except OSError:
        return False


def skip_without_wait(host, what):
    """True, after saying so, when the host's SDL3 does not wait for slow
    owners (see sdl_waits_for_owners)."""
    if sdl_waits_for_owners(host.proc.args[0]):
        return False
    print("  skipped: %s (this SDL3 gives up on an owner after 14 ms)" % what, flush=True)
    return True


class WaylandHost(run.Host):
    """The host on sway: its window is the view with the host's process id;
    keys and text come through the virtual-keyboard protocol."""

    def view(self):
        for node in views(self.server.swaymsg("-t", "get_tree")):
            if node.get("pid") == self.proc.pid:
                return node
        return None

    def start(self, ready=True, title=None):
        ready = self.wait_for(0, "ready", timeout=20) if ready else None
        deadline = time.monotonic() + 20
        while not (self.view() or {}).get("focused"):
            if self.proc.poll() is not None:
                raise run.Failure("luahost ended with status %d before its window had the focus"
                                  % self.proc.returncode)
            if time.monotonic() > deadline:
                raise run.Failure("no focused luahost window on sway")
            time.sleep(0.05)
        return ready

    def keys(self, *names):
        self.server.wtype(*wtype_keys(names))

    def type(self, text):
        self.server.wtype("-d", "20", text)

    def origin(self):
        rect = self.view()["rect"]
        return rect["x"], rect["y"]

    def close(self):
        self.server.swaymsg("[pid=%d] kill" % self.proc.pid)


def wl_paste(host):
    """What another program pastes: wl-paste's reading of the clipboard."""
    result = subprocess.run(["wl-paste", "--no-newline"], env=host.server.env(), capture_output=True,
                            timeout=run.STEP_TIMEOUT)
    return result.returncode, result.stdout


def wl_copy(host, text, from_stdin=False):
    """Another program that offers `text` as the clipboard until stopped.
    Given the text as an argument, wl-copy answers a paste at once; reading
    it from standard input, it starts a process for each paste, which takes
    a busy machine well over 14 ms."""
    args = ["wl-copy", "--foreground"] + ([] if from_stdin else ["--", text])
    proc = subprocess.Popen(args, env=host.server.env(), stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=run._die_with_parent)
    if from_stdin:
        proc.stdin.write(text.encode())
    proc.stdin.close()
    deadline = time.monotonic() + run.STEP_TIMEOUT
    while wl_paste(host)[1] != text.encode():
        if time.monotonic() > deadline:
            run.stop_process(proc)
            raise run.Failure("wl-copy did not take the clipboard")
        time.sleep(0.05)
    return proc


def expect_pasted(host, text, from_stdin, what):
    """While wl-copy offers `text` (see wl_copy), Control+V into the field
    and getClipboardText (F8) both give it."""
    owner = wl_copy(host, text, from_stdin)
    try:
        host.keys("ctrl+a", "ctrl+v")
        run.expect_equal(host.state()["text"], text, "field after Control+V of " + what)
        mark = host.mark()
        host.keys("F8")
        clip = host.wait_for(mark, "clip")
        run.expect_equal((clip["has"], clip["text"]), (True, text), "(has, text) of " + what)
    finally:
        run.stop_process(owner)


class Owner:
    """Another program holding the clipboard, as wl-copy cannot play it:
    the tests' own wayland_clipboard_owner.py (see its opening comment),
    offering `data` with `options` such as --type MIME or --delay S. Its
    .lines are what it printed: "owned", "asked MIME", "served N", "broken"."""

    PROGRAM = os.path.join(run.HERE, "wayland_clipboard_owner.py")

    def __init__(self, host, data, *options, workdir=None):
        if len(data) > 65536:  # more than an argument takes
            path = os.path.join(workdir, "owner-data")
            with open(path, "wb") as f:
                f.write(data)
            source = ["--file", path]
        else:
            source = ["--text", os.fsdecode(data)]
        self.proc = subprocess.Popen([sys.executable, self.PROGRAM, *options, *source], env=host.server.env(),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     preexec_fn=run._die_with_parent)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.await_line(lambda line: line == "owned", "to take the clipboard")

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.append(raw.decode("utf-8", "replace").strip())

    def await_line(self, wanted, what, timeout=run.STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not any(wanted(line) for line in self.lines):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise run.Failure("the clipboard owner did not %s; it printed %r" % (what, self.lines))
            time.sleep(0.02)

    def stop(self):
        run.stop_process(self.proc)


def press(host, key, tag, timeout=run.STEP_TIMEOUT):
    mark = host.mark()
    host.keys(key)
    return host.wait_for(mark, tag, timeout=timeout)


# ---------------------------------------------------------------------------
# Scenarios

TYPED = "Hi é ü ñ 😀 שלום!"


def scenario_drawing(host, workdir):
    """The window shows what the script draws (the X11 suite's pixels, exact:
    both draw with SDL's software-blended colours), and key names and typed
    text reach the script."""
    ready = host.start()
    run.expect_equal((ready["width"], ready["height"]), (800, 600), "window size at start")
    shot, wx, wy = host.screenshot(os.path.join(workdir, "drawing.ppm"))
    checks = [
        ("background", (500, 300), run.BACKGROUND),
        ("rectangle drawn with 0.5", (640, 70), run.GREY),
        ("first field's border, left edge", (run.FIRST[0], run.FIRST[1] + 20), run.BORDER),
        ("second field's border, top edge", (run.SECOND[0] + 150, run.SECOND[1]), run.BORDER),
    ]
    for what, (x, y), colour in checks:
        run.expect_equal(shot.at(wx + x, wy + y), colour, "%s at window (%d, %d) in %s" % (what, x, y, shot.path))

    mark = host.mark()
    host.keys("Return", "Left")
    host.type("ok")
    host.wait_for(mark, "keyup", "for K", lambda r: r["key"] == "K")
    run.expect_equal([r["key"] for r in host.since(mark, "keydown")], ["Return", "Left", "O", "K"],
                     "onKeyDown key names")
    run.expect_equal([r["text"] for r in host.since(mark, "text")], ["o", "k"], "onTextInput texts")
    run.close_and_expect_clean_exit(host)


# What is typed, each into the emptied field: ASCII, accented letters, an
# emoji and Hebrew; then the X11 suite's mix of joined emoji, a flag and
# right-to-left text.
TYPING_CASES = [TYPED, "a😀b é שלום x🇫🇷y 👩‍💻 z"]


def scenario_typing(host, workdir):
    """Text typed into a focused field arrives whole, every time (wtype
    sends each call's characters with a keymap of their own, so no
    character can arrive as another: the X11 suite's loss notice has no
    counterpart here)."""
    host.start()
    for text in TYPING_CASES:
        host.keys("ctrl+a", "BackSpace")
        host.type(text)
        run.expect_equal(host.state()["text"], text, "field after typing")
    run.close_and_expect_clean_exit(host)


def scenario_clipboard(host, workdir):
    """The clipboard both ways: a field's text copied with Control+C is what
    wl-paste reads; what wl-copy offers is pasted with Control+V and read by
    getClipboardText."""
    host.start()
    host.type(TYPED)
    host.keys("ctrl+a", "ctrl+c")
    expect_frames_go_on(host, "Control+C")  # the offer has left with a frame's events
    run.expect_equal(wl_paste(host), (0, TYPED.encode()), "(status, text) wl-paste reads after Control+C")

    expect_pasted(host, "from outside: café 😀 עברית", False, "wl-copy's text")
    run.close_and_expect_clean_exit(host)


def scenario_forked_owner(host, workdir):
    """An owner that starts a process to answer each paste (wl-copy with its
    text from standard input) is waited for: three pastes in a row arrive
    whole."""
    host.start()
    if skip_without_wait(host, "pastes from a forked owner"):
        return run.close_and_expect_clean_exit(host)
    for round in range(3):
        expect_pasted(host, "round %d: ünïcode 😀" % round, True, "text a forked process hands over")
    run.close_and_expect_clean_exit(host)


def scenario_early_clipboard(host, workdir):
    """Text set before the user's first input cannot be offered to other
    programs yet (a Wayland selection needs an input's serial): the host
    says so (false) and offers nothing, not even once a key comes; after
    that key, text set reaches them."""
    host.start()
    run.expect_equal(host.wait_for(0, "early")["ok"], False, "setClipboardText before any input")
    mark = host.mark()
    host.keys("Left")
    host.wait_for(mark, "key")
    run.expect_equal(wl_paste(host)[1], b"", "what wl-paste reads after the first key")
    mark = host.mark()
    host.keys("F7")
    run.expect_equal(host.wait_for(mark, "set")["ok"], True, "setClipboardText after a key")
    # The offer goes out with the next frame's events; a slow frame must not
    # look like an offer that never came.
    host.wait_for(mark, "painted")
    run.expect_equal(wl_paste(host), (0, b"set after a key"), "(status, text) wl-paste reads")
    run.close_and_expect_clean_exit(host)


def scenario_keyboard_comes_and_goes(host, workdir):
    """The host starts while the seat's only keyboard, a virtual one, holds
    Shift down, so its window gets the keyboard with a key already held:
    Shift goes down for the script. That keyboard goes with Shift still
    down, which comes up. Then keyboards come and go with quick wtype calls,
    Control held in some, and the host keeps running: a key that comes
    before the host has taken up its keyboard is lost (why the other
    scenarios keep one keyboard), so only a key typed once the keyboard has
    been there a while is expected, and arrives."""
    mark = host.mark()
    host.start()
    host.wait_for(mark, "keydown", "for the Shift held as the window got the keyboard",
                  lambda r: r["key"] == "Left Shift")
    host.server.drop_keyboard()
    host.wait_for(mark, "keyup", "for the Shift of the keyboard that went", lambda r: r["key"] == "Left Shift")

    for round in range(3):
        host.server.wtype("-M", "ctrl", "a", "-m", "ctrl")
        host.server.wtype("-M", "ctrl", "-P", "a", "-s", "100", "-p", "a", "-m", "ctrl")
        host.server.wtype("-P", "Shift_L", "-k", "b", "-p", "Shift_L")
        host.server.wtype("ok")

    # A keyboard that waits before it types has been taken up by then; on a
    # busy machine perhaps not, so it comes again a few times at most.
    mark = host.mark()
    for attempt in range(5):
        host.server.wtype("-s", "300", "-k", "F1")
        try:
            host.wait_for(mark, "keyup", "for F1 from a keyboard that waited",
                          lambda r: r["key"] == "F1", timeout=2)
            break
        except run.Failure:
            if attempt == 4:
                raise
    run.close_and_expect_clean_exit(host)


# Chords pressed in one go (one wtype call, as quick as a person's), from
# "hello" with the cursor at its end, in this order: the keys, the field's
# text after them, and the keys that reach onKeyDown with the modifiers
# getKeyModifiers() gives there ("" for none). A Control that outlived its
# chord would make the typed x a cut; one that came too late would type a z.
NONE = ""
CHORD_CASES = [
    ("Control+A, then x typed over the selection", ["ctrl+a", "x"], "x", [("X", NONE)]),
    ("Control+Z", ["ctrl+z"], "hello", []),
    ("Control+Shift+Z", ["ctrl+shift+z"], "x", []),
    ("Control+Z, Control+Shift+Z, Control+Z", ["ctrl+z", "ctrl+shift+z", "ctrl+z"], "hello", []),
    ("Control+Shift+K for the script, then k typed", ["ctrl+shift+k", "k"], "hellok",
     [("K", "ctrl+shift"), ("K", NONE)]),
    ("Shift+Left, Control+C, End, Control+V", ["shift+Left", "ctrl+c", "End", "ctrl+v"], "hellokk", []),
]


def modifiers(report):
    return "+".join(m for m in ("ctrl", "shift", "alt") if report[m])


def scenario_chords(host, workdir):
    """Chords reach the field and the script whole, with their modifiers and
    no others: Control+A, Control+Z, Control+Shift+Z, the clipboard keys, and
    a Control+Shift chord for the script's onKeyDown; first in quick frames,
    then each one pressed while a frame is held for about 1.5 s (the fixture
    spins in update), where all of it is handled in the one frame after."""
    host.start()
    mark = host.mark()
    host.keys("F4")
    host.wait_for(mark, "calibrated", timeout=30)
    for held in (False, True):
        mark = host.mark()
        host.keys("F9")
        host.wait_for(mark, "restarted")
        for what, keys, text, reaching in CHORD_CASES:
            what += " in a held frame" if held else ""
            mark = host.mark()
            if held:
                host.keys("F3")
                holding = host.wait_for(mark, "holding")
                host.keys(*keys, "F5")
                state = host.wait_for(mark, "state")
                frames = {r["frame"] for r in host.since(mark) if r.tag in ("keydown", "state")}
                if frames != {holding["frame"]}:
                    raise run.Failure("%s: the keys were handled in frames %s, not all in the one after the "
                                      "held frame %d" % (what, sorted(frames), holding["frame"]))
            else:
                host.keys(*keys)
                state = host.state()
            run.expect_equal(state["text"], text, "field after " + what)
            run.expect_equal([(r["key"], modifiers(r)) for r in host.since(mark, "keydown")], reaching,
                             "(key, modifiers) reaching onKeyDown for " + what)
    run.close_and_expect_clean_exit(host)


# Where scripts/main.lua puts its Quit button's centre, and the notes
# field's top, for a window `width` wide (see relayout there).
def demo_quit_button(width):
    return width - 32 - 220 + 110, 146 + 2 * 48 + 18


def scenario_resize(host, workdir):
    """A resize through the compositor relays the demo out: the script sees
    the new size, and the screen shows the buttons moved with the window's
    right edge and the notes widened under where the Quit button was."""
    host.start()
    state = host.state()
    run.expect_equal((state["width"], state["height"]), (800, 600), "demo's window size at start")
    shot, wx, wy = host.screenshot(os.path.join(workdir, "resize-before.ppm"))
    old_quit = demo_quit_button(800)
    button = shot.at(wx + old_quit[0], wy + old_quit[1])
    field = shot.at(wx + 500, wy + 420)  # inside the notes field, under its text
    run.expect_equal(button != field, True, "Quit button (%r) and notes (%r) differ in colour" % (button, field))

    host.server.swaymsg("[pid=%d] resize set width 1000 px height 700 px" % host.proc.pid)
    deadline = time.monotonic() + run.STEP_TIMEOUT
    while (state["width"], state["height"]) != (1000, 700) and time.monotonic() < deadline:
        time.sleep(0.1)
        state = host.state()
    run.expect_equal((state["width"], state["height"]), (1000, 700), "demo's window size after the resize")

    shot, wx, wy = host.screenshot(os.path.join(workdir, "resize-after.ppm"))
    new_quit = demo_quit_button(1000)
    checks = [("Quit button at its new place", new_quit, button),
              ("notes field where the Quit button was", old_quit, field),
              ("notes field's new right part", (700, 420), field)]
    for what, (x, y), colour in checks:
        run.expect_equal(shot.at(wx + x, wy + y), colour, "%s, window (%d, %d) in %s" % (what, x, y, shot.path))
    run.close_and_expect_clean_exit(host)


# The demo and the examples, each drawn with its clock stopped (still.lua)
# by SDL's software renderer on Wayland and on X11 (Xvfb): the window's
# pixels may differ by at most PIXEL_TOLERANCE in any channel (a blend
# rounded the other way, should SDL blit to the two windows' buffers
# differently), and at most PIXEL_OUTLIERS channels by more. Measured: no
# difference at all.
PIXEL_SCRIPTS = [("demo", run.DEMO_SCRIPT, run.WINDOW_TITLE_RE)] + [
    (name, os.path.normpath(os.path.join(run.HERE, "..", "..", "examples", name + ".lua")), title)
    for name, title in (("signin", "^Sign in$"), ("notes", "^Notes$"), ("game", "^Coins$"))]
PIXEL_TOLERANCE = 2
PIXEL_OUTLIERS = 0


class SoftwareXvfb(run.Xvfb):
    """The X11 suite's Xvfb, with SDL's software renderer."""

    def env(self):
        env = super().env()
        env["SDL_RENDER_DRIVER"] = "software"
        return env


def still_pixels(host, path, size=(800, 600)):
    """The window's pixels, row by row, once a still script (still.lua) has
    painted by itself since now. No key is pressed: SDL 3.2.10 on Wayland,
    as Debian 13 ships it, crashes when a window first gets the keyboard
    just after a virtual keyboard (each wtype call) pressed a key."""
    host.wait_for(host.mark(), "painted")
    return window_rows(host.server.screenshot(path), *host.origin(), size)


def window_rows(shot, wx, wy, size):
    """The pixels of the window at (wx, wy) in a screenshot, row by row."""
    width, height = size
    rows = [shot.pixels[((wy + y) * shot.width + wx) * 3:((wy + y) * shot.width + wx + width) * 3]
            for y in range(height)]
    return b"".join(rows)


def compare_pixels(wayland, x11, what):
    """Fails when more than PIXEL_OUTLIERS channels differ by more than
    PIXEL_TOLERANCE; returns (outliers, largest difference)."""
    if len(wayland) != len(x11):
        raise run.Failure("%s: %d bytes of pixels on Wayland, %d on X11" % (what, len(wayland), len(x11)))
    differences = [abs(a - b) for a, b in zip(wayland, x11) if a != b]
    outliers = [d for d in differences if d > PIXEL_TOLERANCE]
    if len(outliers) > PIXEL_OUTLIERS:
        raise run.Failure("%s: %d channels differ by more than %d (up to %d) between Wayland and X11"
                          % (what, len(outliers), PIXEL_TOLERANCE, max(outliers)))
    return len(differences), max(differences, default=0)


def scenario_pixels(host, workdir):
    """The demo and each example look on Wayland as they do on X11: the
    same script, its clock stopped, drawn by SDL's software renderer under
    this compositor and under an Xvfb, compared pixel by pixel over the
    whole 800 x 600 window: no channel may differ by more than 2
    (PIXEL_TOLERANCE, PIXEL_OUTLIERS)."""
    host.stop()  # the hosts are started below, one per script and display
    binary = host.proc.args[0]
    for name, script, title in PIXEL_SCRIPTS:
        wrapper = os.path.join(workdir, "still-%s.lua" % name)
        with open(wrapper, "w") as f:
            f.write('dofile("still.lua")(%r)\n' % script)
        pixels = {}
        for system in ("wayland", "x11"):
            xvfb = app = None
            try:
                if system == "wayland":
                    app = WaylandHost(binary, wrapper, host.server)
                    app.start()
                else:
                    xvfb = SoftwareXvfb()
                    # The pointer out of the way, as on the compositor.
                    run.xdotool(xvfb, "mousemove", 1023, 767)
                    app = run.Host(binary, wrapper, xvfb)
                    app.start(title=title)
                pixels[system] = still_pixels(app, os.path.join(workdir, "%s-%s.ppm" % (name, system)))
                run.close_and_expect_clean_exit(app)
            finally:
                if app is not None:
                    app.stop()
                if xvfb is not None:
                    xvfb.stop()
        differing, largest = compare_pixels(pixels["wayland"], pixels["x11"], name)
        print("  %s: %d channels differ, by at most %d" % (name, differing, largest), flush=True)


HUGE = 20 * 1000 * 1000


# How long a step with 20 MB may take on a busy machine (the X11 suite's).
BIG_STEP_TIMEOUT = 60
# Reads of a big copy, at most: SDL 3.2.10's Wayland writer as distributions
# ship it gives up on a reader that pauses for 14 ms (its pipe full), and the
# reader gets the text cut short; the clipboard still holds it whole for the
# next read. On a busy machine two reads in a row were seen cut short. The
# SDL3 the setup builds waits for such a reader (tools/patches/libsdl3/).
BIG_READS = 5


def expect_wl_paste_whole(host, size, byte, what, workdir):
    """wl-paste reads `size` bytes of `byte` whole, within BIG_READS reads
    into a file (no reader of ours in the way to pause it), once the host
    has sent the compositor its offer (in a frame after the copy)."""
    press(host, "F6", "painted", timeout=BIG_STEP_TIMEOUT)
    path = os.path.join(workdir, "pasted")
    sizes = []
    for _ in range(BIG_READS):
        with open(path, "wb") as out:
            status = subprocess.run(["wl-paste", "--no-newline"], env=host.server.env(), stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=run.STEP_TIMEOUT).returncode
        with open(path, "rb") as f:
            pasted = f.read()
        os.unlink(path)
        run.expect_equal((status, pasted.strip(byte)), (0, b""), "what wl-paste reads after %s (status, other bytes)"
                         % what)
        sizes.append(len(pasted))
        if len(pasted) == size:
            break
    if sizes[-1] != size:
        raise run.Failure("wl-paste read %s bytes after %s, never the whole %d" % (sizes, what, size))
    if len(sizes) > 1:
        print("  note: wl-paste read %s bytes after %s (cut short by SDL's writer)" % (sizes, what), flush=True)


def big_state(host):
    return press(host, "F5", "state", timeout=BIG_STEP_TIMEOUT)


def scenario_big_clipboard(host, workdir):
    """20 MB both ways: copied and cut from a field, the clipboard holds
    them whole and wl-paste reads them whole (see BIG_READS); offered by
    another program, getClipboardText and Control+V give them whole. (On X11
    the host refuses a copy past what the X server takes in one request;
    Wayland has no such bound.)"""
    host.start()
    press(host, "F9", "filled", timeout=BIG_STEP_TIMEOUT)
    host.keys("ctrl+a", "ctrl+c")
    run.expect_equal(big_state(host)["size"], HUGE, "field size after Control+C of 20 MB")
    expect_wl_paste_whole(host, HUGE, b"b", "Control+C of 20 MB", workdir)
    host.keys("ctrl+a", "ctrl+x")
    run.expect_equal(big_state(host)["size"], 0, "field size after Control+X of 20 MB")
    expect_wl_paste_whole(host, HUGE, b"b", "Control+X of 20 MB", workdir)
    clip = press(host, "F8", "clip", timeout=BIG_STEP_TIMEOUT)
    run.expect_equal((clip["has"], clip["size"]), (True, HUGE), "(has, size) of the host's own 20 MB cut")

    if skip_without_wait(host, "20 MB from another program, read 4 KB at a time"):
        return run.close_and_expect_clean_exit(host)
    owner = Owner(host, b"d" * HUGE, workdir=workdir)
    try:
        clip = press(host, "F8", "clip", timeout=BIG_STEP_TIMEOUT)
        run.expect_equal((clip["has"], clip["size"]), (True, HUGE), "(has, size) of another program's 20 MB")
        host.keys("ctrl+a", "ctrl+v")
        run.expect_equal(big_state(host)["size"], HUGE, "field size after Control+V of another program's 20 MB")
    finally:
        owner.stop()
    run.close_and_expect_clean_exit(host)


# How long a question to a silent owner may take: the host's 1.5 s (SDL's
# wait for the text, tools/patches/libsdl3/, and the host's for more kinds of
# text, Clipboard.cpp), once more when the compositor offered the clipboard
# anew meanwhile, and a margin for a busy machine. Frames stop meanwhile.
PASTE_WAIT_LIMIT = 5.0

# Owners slow to answer: the owner's options, what it offers, what a
# question and a paste give, and whether it is asked to show it kept its
# clipboard (wl-paste would wait for it for as long again).
SLOW_OWNER_CASES = [
    ("an owner that answers after 0.5 s", ["--delay", "0.5"], "slow but whole", "slow but whole", False),
    ("an owner silent for 4 s", ["--delay", "4"], "never in time", "", True),
    ("an owner silent for 2 s after its first byte", ["--trickle", "2"], "cut short", "", False),
]


def timed_question(host, timeout=PASTE_WAIT_LIMIT + run.STEP_TIMEOUT):
    """F8's report, and the seconds from the key to the report."""
    begun = time.monotonic()
    clip = press(host, "F8", "clip", timeout=timeout)
    return clip, time.monotonic() - begun


def expect_frames_go_on(host, what):
    """The host draws frames again: a "painted" report two frames on."""
    mark = host.mark()
    host.keys("F6")
    host.wait_for(mark, "painted", "after " + what)


def scenario_slow_owner(host, workdir):
    """An owner slow to answer: one that answers within the host's wait
    gives its text whole; one silent for longer, before its first byte or
    after it, gives an empty question and paste (never a part of the text)
    within PASTE_WAIT_LIMIT, after which frames go on, and it keeps its
    clipboard (the X11 suite's busy owner). So does a stopped wl-copy, which
    offers five kinds of text: one wait, not one per kind."""
    host.start()
    for what, options, offered, text, keeps in SLOW_OWNER_CASES:
        if text and skip_without_wait(host, what):
            continue
        owner = Owner(host, offered.encode(), *options)
        try:
            time.sleep(0.3)  # the host has heard of the new owner
            clip, took = timed_question(host)
            print("  %s: the question took %.1f s" % (what, took), flush=True)
            run.expect_equal((clip["has"], clip["text"]), (True, text), "(has, text) of " + what)
            if took > PASTE_WAIT_LIMIT:
                raise run.Failure("the question to %s took %.1f s, more than %.0f s" % (what, took, PASTE_WAIT_LIMIT))
            expect_frames_go_on(host, "a question to " + what)
            host.keys("ctrl+a", "ctrl+v")
            run.expect_equal(host.state()["text"], text, "field after Control+V from " + what)
            run.expect_equal(owner.proc.poll(), None, "exit status of " + what)
            if keeps:
                owner.await_line(lambda line: line == "broken", "see the host give up", timeout=10)
                run.expect_equal(wl_paste(host), (0, offered.encode()), "(status, text) of its clipboard")
        finally:
            owner.stop()

    copier = wl_copy(host, "precious text")
    try:
        time.sleep(0.3)
        os.kill(copier.pid, signal.SIGSTOP)
        try:
            clip, took = timed_question(host)
            print("  a stopped wl-copy: the question took %.1f s" % took, flush=True)
            run.expect_equal((clip["has"], clip["text"]), (True, ""), "(has, text) of a stopped wl-copy")
            expect_frames_go_on(host, "a question to a stopped wl-copy")
        finally:
            os.kill(copier.pid, signal.SIGCONT)
        # wl-copy (2.1) then answers the question the host gave up on, into
        # a pipe closed since, and ends with SIGPIPE: see the README.
        try:
            copier.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
        print("  the stopped wl-copy, let go again: exit status %r" % copier.poll(), flush=True)
    finally:
        run.stop_process(copier)
    run.close_and_expect_clean_exit(host)


def scenario_trickling_owner(host, workdir):
    """An owner that hands its text over a byte every 0.8 s (20 bytes, 16 s
    in all) holds the host up for at most PASTE_WAIT_LIMIT, as on X11 (the
    X11 suite's slow owner). Fails with an SDL 3.2 Wayland reader that waits
    1.5 s for each piece anew, not 1.5 s in all (see tests/CMakeLists.txt)."""
    host.start()
    owner = Owner(host, b"twenty bytes of text", "--trickle", "0.8")
    try:
        time.sleep(0.3)
        clip, took = timed_question(host, timeout=30)
        print("  the question took %.1f s and gave %r" % (took, clip["text"]), flush=True)
        if took > PASTE_WAIT_LIMIT:
            raise run.Failure("the question took %.1f s, more than %.0f s" % (took, PASTE_WAIT_LIMIT))
        run.expect_equal(clip["text"], "", "text of an owner that trickles it")
        expect_frames_go_on(host, "a question to a trickling owner")
    finally:
        owner.stop()
    run.close_and_expect_clean_exit(host)


def scenario_paste_after_new_offer(host, workdir):
    """A paste whose key the host handles after the compositor has offered
    the clipboard anew (it does whenever the seat's keyboard changes, as
    with each wtype) still gives the text: the fixture holds the host in
    onKeyDown (F2) before it handles Control+V, while another keyboard
    comes (the next wtype) and the compositor replaces the offer the host
    knows with a new one."""
    host.start()
    mark = host.mark()
    host.keys("F4")
    host.wait_for(mark, "calibrated", timeout=30)
    owner = Owner(host, "pasted whole".encode())
    try:
        for round in range(2):
            mark = host.mark()
            host.keys("F2", "ctrl+a", "ctrl+v")
            host.wait_for(mark, "holding")
            state = host.state()
            run.expect_equal(host.since(mark, "held") != [], True, "the hold over before the state report")
            run.expect_equal(state["text"], "pasted whole", "field after Control+V in round %d" % round)
    finally:
        owner.stop()
    run.close_and_expect_clean_exit(host)


# Text offered in bytes that are not UTF-8: who offers it, under which
# kinds, and what the host gives. As on X11, only text offered as STRING
# (ISO 8859-1) is converted; text of the other kinds is handed on byte for
# byte, also when it is not UTF-8.
LATIN1 = b"caf\xe9"
LATIN1_CASES = [
    ("Latin-1 offered only as STRING", "owner", ["--type", "STRING"], LATIN1, "café".encode()),
    ("Latin-1 offered only as text/plain", "owner", ["--type", "text/plain"], LATIN1, LATIN1),
    ("Latin-1 from wl-copy --type text/plain", "wl-copy", ["--type", "text/plain"], LATIN1, LATIN1),
    ("UTF-8 offered only as STRING", "owner", ["--type", "STRING"], "café".encode(), "café".encode()),
    ("UTF-8 offered only as text/plain", "owner", ["--type", "text/plain"], "café".encode(), "café".encode()),
]


def scenario_latin1(host, workdir):
    """Text offered only as STRING (ISO 8859-1) arrives as UTF-8, in a
    question and a paste; text offered as text/plain, or by wl-copy (which
    offers every text kind, UTF-8's among them, whatever --type says), is
    handed on byte for byte (see LATIN1_CASES)."""
    host.start()
    for what, program, options, offered, wanted in LATIN1_CASES:
        if program == "owner":
            owner = Owner(host, offered, *options)
            stop = owner.stop
        else:
            copier = subprocess.Popen(["wl-copy", "--foreground", *options, "--", offered], env=host.server.env(),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      preexec_fn=run._die_with_parent)
            stop = lambda: run.stop_process(copier)  # noqa: E731
        try:
            deadline = time.monotonic() + run.STEP_TIMEOUT
            while program == "wl-copy" and wl_paste(host)[1] != offered and time.monotonic() < deadline:
                time.sleep(0.05)
            clip = press(host, "F8", "clip")
            run.expect_equal((clip["has"], clip.raw.split(" text=x:")[1]), (True, wanted.hex()),
                             "(has, bytes in hex) of " + what)
            host.keys("ctrl+a", "ctrl+v")
            state = host.state()
            run.expect_equal(state.raw.split(" text=x:")[1], wanted.hex(), "field's bytes in hex after pasting " + what)
        finally:
            stop()
    run.close_and_expect_clean_exit(host)


SCENARIOS = {"drawing": scenario_drawing, "typing": scenario_typing, "clipboard": scenario_clipboard,
             "forked_owner": scenario_forked_owner, "early_clipboard": scenario_early_clipboard,
             "keyboard_comes_and_goes": scenario_keyboard_comes_and_goes,
             "chords": scenario_chords, "resize": scenario_resize, "pixels": scenario_pixels,
             "big_clipboard": scenario_big_clipboard, "slow_owner": scenario_slow_owner,
             "trickling_owner": scenario_trickling_owner, "latin1": scenario_latin1,
             "paste_after_new_offer": scenario_paste_after_new_offer}
SCRIPTS = {"drawing": "events.lua", "typing": "clipboard.lua", "clipboard": "clipboard.lua",
           "forked_owner": "clipboard.lua", "early_clipboard": "early_clipboard.lua",
           "keyboard_comes_and_goes": "events.lua",
           "chords": "chords.lua", "resize": "demo.lua", "pixels": "early_clipboard.lua",
           "big_clipboard": "clipboard.lua", "slow_owner": "clipboard.lua", "trickling_owner": "clipboard.lua",
           "latin1": "clipboard.lua", "paste_after_new_offer": "chords.lua"}


def compositor_for(name):
    """The compositor a scenario runs on: the usual one, one on which the
    host draws with the software renderer, or one whose keyboard holds
    Shift from the start."""
    if name == "keyboard_comes_and_goes":
        return lambda: Sway(hold_shift=True)
    if name in SOFTWARE_RENDERED:
        return lambda: Sway("software")
    return Sway


if __name__ == "__main__":
    sys.exit(run.main(sys.argv, SCENARIOS, SCRIPTS, __doc__, limit=WHOLE_RUN_LIMIT,
                      display_for=lambda name: {"server": compositor_for(name), "host_class": WaylandHost}))
