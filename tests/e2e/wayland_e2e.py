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

Uses the end-to-end runner's host helpers and scenario loop (run.py).
"""

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the path above comes first)

SCREEN = (1024, 768)
# How long the keyboard that stays sleeps, in milliseconds: longer than any
# run (the runner ends it with the compositor).
KEEP_KEYBOARD_MS = 600 * 1000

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
    which holds Shift down from the start when `hold_shift` is set."""

    def __init__(self, hold_shift=False):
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


def scenario_typing(host, workdir):
    """Text typed into a focused field arrives whole: ASCII, accented
    letters, an emoji and Hebrew."""
    host.start()
    host.type(TYPED)
    run.expect_equal(host.state()["text"], TYPED, "field after typing")
    run.close_and_expect_clean_exit(host)


def scenario_clipboard(host, workdir):
    """The clipboard both ways: a field's text copied with Control+C is what
    wl-paste reads; what wl-copy offers is pasted with Control+V and read by
    getClipboardText."""
    host.start()
    host.type(TYPED)
    host.keys("ctrl+a", "ctrl+c")
    host.state()
    run.expect_equal(wl_paste(host), (0, TYPED.encode()), "(status, text) wl-paste reads after Control+C")

    expect_pasted(host, "from outside: café 😀 עברית", False, "wl-copy's text")
    run.close_and_expect_clean_exit(host)


def scenario_forked_owner(host, workdir):
    """An owner that starts a process to answer each paste (wl-copy with its
    text from standard input) is waited for: three pastes in a row arrive
    whole."""
    host.start()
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


SCENARIOS = {"drawing": scenario_drawing, "typing": scenario_typing, "clipboard": scenario_clipboard,
             "forked_owner": scenario_forked_owner, "early_clipboard": scenario_early_clipboard,
             "keyboard_comes_and_goes": scenario_keyboard_comes_and_goes}
SCRIPTS = {"drawing": "events.lua", "typing": "clipboard.lua", "clipboard": "clipboard.lua",
           "forked_owner": "clipboard.lua", "early_clipboard": "early_clipboard.lua",
           "keyboard_comes_and_goes": "events.lua"}
# The scenarios whose compositor is not the usual one.
SERVERS = {"keyboard_comes_and_goes": lambda: Sway(hold_shift=True)}


if __name__ == "__main__":
    sys.exit(run.main(sys.argv, SCENARIOS, SCRIPTS, __doc__, server=Sway, servers=SERVERS,
                      host_class=WaylandHost))
