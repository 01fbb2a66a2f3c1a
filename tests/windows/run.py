#!/usr/bin/env python3
"""The Windows build under Wine: the unit tests that need no process of
their own (luahost_tests.exe), luahost.exe on small Lua fixtures (script
errors, an app whose files are named beyond ASCII, Ctrl+C, the clipboard),
the check of what script errors leave in the C++ heap (boundary_check.exe),
a game packed for Windows by the Linux luahost, run from its zip's
contents alone with the app's icon on its window, the X11 end-to-end scenarios (tests/e2e/run.py) with
luahost.exe in luahost's place (typing, pointer, fields, clipboard,
pixels), and the demo's and examples' pixels against the Linux build's.

Runs each case under wine64 in a Wine prefix of its own, made in a
temporary folder, with a private Xvfb as Wine's display: on SDL's dummy
video driver, but for the cases that need the display (the clipboard), and
the software renderer. It checks exit statuses and what the programs print.
Whatever way the run ends, the Wine server of that prefix and the Xvfb are
ended and the folder removed.

Usage: run.py BUILD PREFIX LUAHOST
  BUILD    the Windows build (`make windows`), with luahost.exe
           and, in tests/windows, boundary_check.exe and luahost_tests.exe
  PREFIX   where the set-up put the Windows libraries (their DLLs in bin/)
  LUAHOST  the Linux luahost, which packs a game for Windows from BUILD

Only the Python standard library is used.
"""

import dataclasses
import glob
import os
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import run as e2e  # noqa: E402  (its private Xvfb and scenarios)
import wayland_e2e  # noqa: E402  (its still scripts and pixel comparison)

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CASE_TIMEOUT = 180  # seconds; the first case also makes the Wine prefix
UNIT_TESTS_TIMEOUT = 900  # 160 s here


def windows_path(path):
    """The path as a Windows program under Wine sees it (Wine's drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# A script that requires a module and loads a font beside it, all named
# with characters beyond ASCII, as an app folder "dir é" and as a script
# file in a folder "한글"; it loads the font again from a folder beside it
# with Windows' separator and with "/", and by its full path as Windows
# writes it. Returns the two paths, relative to `work`.
UNICODE_SCRIPT = """local m = require("모듈")
local loaded = 0
for _, path in ipairs({"글꼴 é.ttf", "fonts\\\\글꼴 é.ttf", "fonts/글꼴 é.ttf", [[%s]]}) do
  if loadFont(path, 16) then loaded = loaded + 1 end
end
print("module " .. m.name .. ", fonts " .. loaded)
quit()
"""


def make_unicode_apps(work):
    paths = []
    for folder, script in (("dir é", "main.lua"), ("한글", "스크립트 é.lua")):
        os.makedirs(os.path.join(work, folder, "fonts"))
        font = os.path.join(work, folder, "글꼴 é.ttf")
        with open(os.path.join(work, folder, script), "w", encoding="utf-8") as f:
            f.write(UNICODE_SCRIPT % windows_path(font))
        with open(os.path.join(work, folder, "모듈.lua"), "w", encoding="utf-8") as f:
            f.write('return {name = "모듈"}\n')
        shutil.copy(FONT, font)
        shutil.copy(FONT, os.path.join(work, folder, "fonts", "글꼴 é.ttf"))
        paths.append(folder if script == "main.lua" else os.path.join(folder, script))
    return paths


@dataclasses.dataclass
class Case:
    """A program and its arguments, run in `work`; the exit status it must
    end with, and texts its standard output and error must hold, with how
    often (None: at least once). Standard output must never hold "FAIL".
    `drive(proc, output)` acts on it while it runs (see run_case) and
    returns what it found wrong; `shown` runs it on the X display, through
    Wine's X11 driver, where the others run on SDL's dummy driver; `alone`
    runs it without the set-up's DLLs on Wine's search path, so that it
    finds only what lies beside it."""
    name: str
    command: list
    status: int
    out: dict
    err: dict
    drive: object = None
    shown: bool = False
    alone: bool = False
    timeout: int = CASE_TIMEOUT


# The packed games' icons: a PNG image of 48 x 48 pixels in four colours,
# one to each quarter, and an icon file of two PNG images, 32 x 32 pixels
# in four other colours and 16 x 16 in one, of which Windows takes the
# first for a window's icon at its usual size.
PNG_QUARTERS = ((230, 40, 40, 255), (40, 200, 60, 255), (30, 60, 220, 255), (250, 210, 30, 255))
ICO_QUARTERS = ((20, 20, 20, 255), (240, 240, 240, 255), (200, 30, 200, 255), (30, 200, 200, 255))


def quarter_colour(quarters, x, y, size):
    """The colour of pixel (x, y) of an icon of `size` pixels in `quarters`."""
    return quarters[(y >= size // 2) * 2 + (x >= size // 2)]


def png_image(size, quarters):
    """A PNG image of `size` x `size` pixels in `quarters` (RGBA, one IDAT
    chunk, no filter)."""
    rows = b"".join(b"\0" + bytes(c for x in range(size) for c in quarter_colour(quarters, x, y, size))
                    for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def icon_file(images):
    """An icon file (.ico) of PNG `images`: its directory, then the images."""
    entries, data = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(png), 6 + 16 * len(images) + len(data))
        data += png
    return struct.pack("<HHH", 0, 1, len(images)) + entries + data


# Each packed game's icon: its file name and bytes, and the quarters its
# window's icon shows.
GAME_ICONS = {
    "a PNG image": ("icon.png", png_image(48, PNG_QUARTERS), PNG_QUARTERS),
    "an icon file": ("icon.ico", icon_file([(32, png_image(32, ICO_QUARTERS)),
                                            (16, png_image(16, ((90, 90, 90, 255),) * 4))]), ICO_QUARTERS),
}


def pack_game(linux_luahost, build, work, icon):
    """The packing test's app (with its font and the icon GAME_ICONS[icon])
    packed for Windows by the Linux luahost from the Windows build in
    `build`, and unzipped into a folder of its own, named in Hangul (which
    the program finds only through the UTF-8 code page its manifest asks
    for); the path of the program there."""
    place = os.path.join(work, "game with " + icon)
    app = os.path.join(place, "Paddle é")
    shutil.copytree(os.path.join(FIXTURES, "packed_app"), app)
    os.makedirs(os.path.join(app, "fonts"))
    shutil.copy(FONT, os.path.join(app, "fonts"))
    name, data, _ = GAME_ICONS[icon]
    with open(os.path.join(app, name), "wb") as f:
        f.write(data)
    stage = glob.glob(os.path.join(build, "luahost-*-windows-x86_64"))
    zipped = os.path.join(place, "paddle.zip")
    subprocess.run([linux_luahost, "--pack", app, "--target", "windows", "-o", zipped], check=True,
                   env=dict(os.environ, LUAHOST_WINDOWS_BUILD=stage[0] if stage else build), stdout=subprocess.DEVNULL,
                   timeout=CASE_TIMEOUT)
    unpacked = os.path.join(place, "풀어 둔 곳")
    with zipfile.ZipFile(zipped) as archive:
        archive.extractall(unpacked)
    return os.path.join(unpacked, "Paddle é.exe")


def cases(build, work, display, linux_luahost):
    luahost = os.path.join(build, "luahost.exe")
    errors = windows_path(os.path.join(HERE, "errors.lua"))
    fixture = lambda name: windows_path(os.path.join(FIXTURES, name))
    app_folder, script_file = make_unicode_apps(work)
    unicode_output = {"[Lua] module 모듈, fonts 4": 1}
    return [
        Case("the unit tests", [os.path.join(build, "tests", "windows", "luahost_tests.exe")], 0,
             {"[  PASSED  ]": 1}, {}, timeout=UNIT_TESTS_TIMEOUT),
        Case("version", [luahost, "--version"], 0, {"luahost ": None}, {}),
        Case("error at the top", [luahost, fixture("runtime_error.lua")], 1,
             {"before the error": 1}, {"Lua script error: ": 1, "top level failure": None}),
        Case("bad argument at the top", [luahost, fixture("argument_error_at_top.lua")], 1,
             {}, {"Lua script error: ": 1, "bad argument into 'print(string, ...)'": None}),
        Case("errors in and under callbacks", [luahost, errors], 0,
             {"errors: 21 cases in 200 rounds, 0 failed": 1},
             {"Lua update error: ": 200, "update failed on frame 200": 1, "Lua render error: ": 200,
              "bad argument into 'drawLine(": 100}),
        Case("C++ heap across errors", [os.path.join(build, "tests", "windows", "boundary_check.exe"), errors], 0,
             {"boundary_check: 2000 rounds": 1}, {}),
        Case("an app folder named \"dir é\"", [luahost, app_folder], 0, unicode_output, {}),
        Case("a script named in Hangul, by its full path", [luahost, windows_path(os.path.join(work, script_file))],
             0, unicode_output, {}),
        Case("Ctrl+C in the frame loop", [luahost, fixture("print_each_frame.lua")], 0,
             {"[Lua] frame": 1}, {STOPPING: 1}, ctrl_c("[Lua] frame", 1)),
        Case("Ctrl+C twice in a script stuck at its top", [luahost, fixture("endless_loop.lua")], 130,
             {"[Lua] looping": 1}, {STOPPING: 1}, ctrl_c("[Lua] looping", 2)),
        # "one", CR, LF, "two": Windows' line end, which Wine gives for X's.
        Case("the clipboard with another X client", [luahost, windows_path(os.path.join(HERE, "clipboard.lua"))], 0,
             {"[Lua] pasted 6f6e650d0a74776f": 1, "[Lua] set true": 1}, {}, clipboard_both_ways(display), shown=True),
    ] + [
        Case("a packed game with " + icon + ", unzipped into a folder of its own",
             [pack_game(linux_luahost, build, work, icon)], 0,
             {"[Lua] ready font=true module=palette": 1, "app\\main.lua": 1}, {STOPPING: 1},
             window_icon_then_ctrl_c(display, GAME_ICONS[icon][2]), shown=True, alone=True)
        for icon in GAME_ICONS
    ]


# What the host says when a first Ctrl+C asks it to stop.
STOPPING = "Stopping after the current frame (Ctrl+C again stops at once)"


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def ctrl_c(text, count):
    """Presses Ctrl+C `count` times once the output holds `text`. Wine hands
    a SIGINT of the program's process to its console control handlers as
    CTRL_C_EVENT. A press after the first waits until the host has said it
    took the one before, so two never merge."""
    def drive(proc, output):
        wait_until(lambda: text in output("out") or proc.poll() is not None, CASE_TIMEOUT)
        for press in range(count):
            if press and not wait_until(lambda: STOPPING in output("err") or proc.poll() is not None, 30):
                return ["the first Ctrl+C was not taken"]
            if proc.poll() is None:
                proc.send_signal(signal.SIGINT)
        return []
    return drive


def window_icon(display, title):
    """The largest image of the _NET_WM_ICON of the window titled `title`
    (Wine gives an X window its Windows window's icon): its size and ARGB
    pixels, or None."""
    try:
        found = e2e.xdotool(display, "search", "--name", "^%s$" % title).split()
    except e2e.Failure:  # no such window
        return None
    listed = subprocess.run(["xprop", "-notype", "-id", found[0], "-f", "_NET_WM_ICON", "32c", "=$0+",
                             "_NET_WM_ICON"], env=display.env(), capture_output=True, text=True,
                            timeout=CASE_TIMEOUT).stdout
    values = [int(v) for v in listed.partition("=")[2].replace(",", " ").split()]
    largest = None
    while len(values) >= 2:  # images one after another: width, height, pixels
        width, height = values[0], values[1]
        if not largest or width > largest[0]:
            largest = (width, values[2:2 + width * height])
        values = values[2 + width * height:]
    return largest


def window_icon_then_ctrl_c(display, quarters):
    """Once the packed game is ready, checks that its window has the app's
    icon in `quarters`, as Windows (and so SDL) took it from the program
    file, at the size Windows asks for; then a Ctrl+C ends it."""
    def drive(proc, output):
        wait_until(lambda: "[Lua] ready" in output("out") or proc.poll() is not None, CASE_TIMEOUT)
        icon = window_icon(display, "Packed")
        problems = []
        if icon is None:
            problems.append("the window has no icon")
        else:
            size, pixels = icon
            # A pixel at the middle of each quarter, away from where scaling blends.
            for x, y in ((size // 4, size // 4), (3 * size // 4, size // 4), (size // 4, 3 * size // 4),
                         (3 * size // 4, 3 * size // 4)):
                argb = pixels[y * size + x] if y * size + x < len(pixels) else 0
                got = ((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24)
                if got != quarter_colour(quarters, x, y, size):
                    problems.append("the window's icon (%d x %d) is %r at (%d, %d), the app's %r"
                                    % (size, size, got, x, y, quarter_colour(quarters, x, y, size)))
        return problems + ctrl_c("[Lua] ready", 1)(proc, output)
    return drive


def clipboard_both_ways(display):
    """Another X client (xclip) offers two lines as the host starts, which
    the host reads as Windows gives them, with a carriage return; the host
    then sets two lines of its own, which xclip reads as X programs write
    them, with a line feed alone. A Ctrl+C ends the host."""
    def xclip(*args, **kwargs):
        return subprocess.run(["xclip", "-selection", "clipboard", *args], env=display.env(),
                              timeout=CASE_TIMEOUT, **kwargs)

    # xclip stays in the background, owning the clipboard, until another
    # client takes it (the host, when it sets its own text) or the display
    # ends.
    xclip("-i", input=b"one\ntwo", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def drive(proc, output):
        wait_until(lambda: "[Lua] set" in output("out") or proc.poll() is not None, CASE_TIMEOUT)
        pasted = xclip("-o", capture_output=True).stdout
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
        return [] if pasted == b"three\nfour" else [f"xclip reads {pasted!r}, expected b'three\\nfour'"]
    return drive


def run_case(command, env, work, drive=None, timeout=CASE_TIMEOUT):
    """Runs `command` under Wine in `work`, driven by `drive(proc, output)`
    if given, where output("out") and output("err") are what it has written
    so far; returns its exit status, output, error output and what `drive`
    found wrong, or None when it did not end within `timeout` seconds."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        streams = {"out": out, "err": err}

        def output(name):
            streams[name].seek(0)
            return streams[name].read().decode("utf-8", errors="replace")

        proc = subprocess.Popen([WINE] + command, env=env, cwd=work, stdout=out, stderr=err)
        try:
            problems = drive(proc, output) if drive else []
            status = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None
        return status, output("out"), output("err"), problems


def check(case, status, out, err, problems):
    name, expected_status, expected_out, expected_err = case.name, case.status, case.out, case.err
    if status != expected_status:
        problems.append(f"exit status {status}, expected {expected_status}")
    if "FAIL" in out:
        problems.append("the output reports a failure")
    for stream, text, expected in (("output", out, expected_out), ("error output", err, expected_err)):
        for needle, times in expected.items():
            found = text.count(needle)
            if (times is None and found == 0) or (times is not None and found != times):
                problems.append(f"{stream} holds {needle!r} {found} times, expected {times or 'some'}")
    if problems:
        print(f"FAIL {name}: " + "; ".join(problems))
        print("--- output\n" + out[-3000:] + "\n--- error output\n" + err[-3000:])
        return False
    last = out.strip().splitlines()[-1:] or [""]
    print(f"ok   {name}: {last[0]}")
    return True


# The X11 end-to-end scenarios (tests/e2e/run.py) that run as they are
# under Wine's X11 driver, each with SDL's renderers to run it on: events
# with the pixels they draw, typing, selection, pointer and clipboard in
# fields, the demo's buttons and a held frame. Only the clipboard's line
# ends differ. OpenGL goes through Wine to the X server's GLX (Mesa).
E2E_SCENARIOS = [("events", ["software", "opengl"]), ("editing", ["software"]), ("demo", ["software"]),
                 ("held_frame", ["software"])]


class WineDisplay(e2e.Xvfb):
    """A private Xvfb on which luahost.exe runs through Wine (`wine_env`,
    with this display's DISPLAY); its Wine processes end before it does."""

    def __init__(self, wine_env):
        super().__init__()
        self.wine_env = wine_env

    def host_env(self):
        env = dict(self.wine_env, DISPLAY=self.display)
        env.pop("SDL_VIDEO_DRIVER", None)
        return env

    def stop(self):
        end_wine(self.wine_env)
        super().stop()


def end_wine(env):
    """Ends the Wine server of env's prefix and its programs; False if it
    did not end."""
    subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        subprocess.run([WINESERVER, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        return True
    except subprocess.TimeoutExpired:
        print("the Wine server of the run's prefix did not end")
        return False


def wine_wrapper(build, work):
    """A program that starts luahost.exe through Wine with its arguments,
    for the runners that start luahost."""
    wrapper = os.path.join(work, "luahost-wine")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (WINE, os.path.join(build, "luahost.exe")))
    os.chmod(wrapper, 0o755)
    return wrapper


def run_e2e_scenarios(build, work, env):
    """The scenarios of E2E_SCENARIOS, each on a display of its own, with
    luahost.exe started through a wrapper that the runner takes for luahost;
    True when all passed."""
    wrapper = wine_wrapper(build, work)
    e2e.CLIPBOARD_LINE_END = "\r\n"
    passed = True
    for name, renderers in E2E_SCENARIOS:
        scenario = e2e.SCENARIOS[name]
        for renderer in renderers:
            renderer_env = dict(env, SDL_RENDER_DRIVER=renderer)
            passed &= e2e.run_scenario(f"{name} ({renderer})", wrapper, e2e.SCRIPTS[name],
                                       lambda host: scenario(host, work), server=lambda: WineDisplay(renderer_env))
    return passed


# How far the Windows build's pixels may be from the Linux build's on the
# software renderer (see compare_with_linux): no channel by more than the
# tolerance of the renderer luahost.exe draws with, for each of SDL's
# renderers that run under Wine here (Direct3D needs compiled shaders that
# Debian's SDL3 sources leave out). The software renderer draws as on
# Linux (no channel differs). OpenGL goes through Wine to the X server's
# GLX, Mesa's llvmpipe, whose blending of text and shapes rounds
# otherwise: up to 3 in the demo, 2 in the examples.
WINE_RENDERERS = {"software": 2, "opengl": 4}


def still_pixels_of(binary, wrapper, title, display, path):
    """The window's pixels once the still script `wrapper` has painted, with
    `binary` as luahost on `display`; the host then closed cleanly."""
    app = None
    try:
        e2e.xdotool(display, "mousemove", 1023, 767)  # the pointer out of the way
        app = e2e.Host(binary, wrapper, display)
        app.start(title=title)
        pixels = wayland_e2e.still_pixels(app, path)
        e2e.close_and_expect_clean_exit(app)
        return pixels
    finally:
        if app is not None:
            app.stop()
        display.stop()


def compare_with_linux(build, work, env, linux_luahost):
    """The demo and each example, their clocks stopped (tests/e2e/still.lua),
    drawn by the Linux luahost on SDL's software renderer and by luahost.exe
    under Wine on each of WINE_RENDERERS, each on an Xvfb of its own,
    compared over the whole 800 x 600 window; True when no channel differs
    by more than the renderer's tolerance."""
    wrapper = wine_wrapper(build, work)
    passed = True
    for name, script, title in wayland_e2e.PIXEL_SCRIPTS:
        still = os.path.join(work, "still-%s.lua" % name)
        with open(still, "w") as f:
            f.write('dofile("still.lua")(%r)\n' % script)
        try:
            linux = still_pixels_of(linux_luahost, still, title, wayland_e2e.SoftwareXvfb(),
                                    os.path.join(work, "%s-linux.ppm" % name))
        except (e2e.Failure, subprocess.SubprocessError, OSError) as error:
            print("FAIL the pixels of %s on Linux: %s" % (name, error), flush=True)
            passed = False
            continue
        for renderer in WINE_RENDERERS:
            what = "the pixels of %s (%s) against Linux's" % (name, renderer)
            try:
                windows = still_pixels_of(wrapper, still, title, WineDisplay(dict(env, SDL_RENDER_DRIVER=renderer)),
                                          os.path.join(work, "%s-windows-%s.ppm" % (name, renderer)))
                differences = [abs(a - b) for a, b in zip(windows, linux) if a != b]
                largest = max(differences, default=0)
                tolerance = WINE_RENDERERS[renderer]
                print("%s %s: %d channels differ, by at most %d (may: %d)"
                      % ("ok  " if largest <= tolerance else "FAIL", what, len(differences), largest, tolerance),
                      flush=True)
                passed &= largest <= tolerance and len(windows) == len(linux)
            except (e2e.Failure, subprocess.SubprocessError, OSError) as error:
                print("FAIL %s: %s" % (what, error), flush=True)
                passed = False
    return passed


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().split("\n\n")[2], file=sys.stderr)
        return 2
    build, prefix, linux_luahost = (os.path.abspath(a) for a in sys.argv[1:])
    # A run that is told to end ends through the cleanup below.
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="luahost-wine-")
    display = e2e.Xvfb()
    env = display.env()
    env.update({
        "WINEPREFIX": os.path.join(work, "prefix"),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "WINEPATH": windows_path(os.path.join(prefix, "bin")),
        "SDL_RENDER_DRIVER": "software",
    })
    env.pop("WAYLAND_DISPLAY", None)
    headless = dict(env, SDL_VIDEO_DRIVER="dummy")
    shown = {k: v for k, v in env.items() if k != "SDL_VIDEO_DRIVER"}
    alone = {k: v for k, v in shown.items() if k != "WINEPATH"}
    passed = True
    try:
        for case in cases(build, work, display, linux_luahost):
            result = run_case(case.command, alone if case.alone else shown if case.shown else headless, work,
                              case.drive, case.timeout)
            if result is None:
                print(f"FAIL {case.name}: still running after {case.timeout} s")
                passed = False
                continue
            passed &= check(case, *result)
        # The cases' Wine programs use their display; the scenarios bring
        # their own.
        passed &= end_wine(env)
        passed &= run_e2e_scenarios(build, work, env)
        passed &= compare_with_linux(build, work, env, linux_luahost)
    finally:
        passed &= end_wine(env)
        display.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
