#!/usr/bin/env python3
"""The Windows build under Wine: luahost.exe on small Lua fixtures (script
errors, an app whose files are named beyond ASCII, Ctrl+C), and the check
of what script errors leave in the C++ heap (boundary_check.exe).

Runs each case headless (SDL's dummy video driver, the software renderer)
under wine64 in a Wine prefix of its own, made in a temporary folder, and
checks exit statuses and what the programs print. Whatever way the run
ends, the Wine server of that prefix is ended and the folder removed.

Usage: run.py BUILD PREFIX
  BUILD   the Windows build (`make windows`), with luahost.exe and
          boundary_check.exe
  PREFIX  where the set-up put the Windows libraries (their DLLs in bin/)

Only the Python standard library is used.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CASE_TIMEOUT = 180  # seconds; the first case also makes the Wine prefix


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


# Each case: its name, the program and its arguments, the exit status,
# texts its standard output and error must hold, with how often (None: at
# least once), and optionally the Ctrl+C presses it gets (see run_case).
# Standard output must never hold "FAIL". Programs run in `work`.
def cases(build, work):
    luahost = os.path.join(build, "luahost.exe")
    errors = windows_path(os.path.join(HERE, "errors.lua"))
    app_folder, script_file = make_unicode_apps(work)
    unicode_output = {"[Lua] module 모듈, fonts 4": 1}
    return [
        ("version", [luahost, "--version"], 0, {"luahost ": None}, {}),
        ("error at the top", [luahost, windows_path(os.path.join(FIXTURES, "runtime_error.lua"))], 1,
         {"before the error": 1}, {"Lua script error: ": 1, "top level failure": None}),
        ("bad argument at the top", [luahost, windows_path(os.path.join(FIXTURES, "argument_error_at_top.lua"))], 1,
         {}, {"Lua script error: ": 1, "bad argument into 'print(string, ...)'": None}),
        ("errors in and under callbacks", [luahost, errors], 0,
         {"errors: 21 cases in 200 rounds, 0 failed": 1},
         {"Lua update error: ": 200, "update failed on frame 200": 1, "Lua render error: ": 200,
          "bad argument into 'drawLine(": 100}),
        ("C++ heap across errors", [os.path.join(build, "boundary_check.exe"), errors], 0,
         {"boundary_check: 2000 rounds": 1}, {}),
        ("an app folder named \"dir é\"", [luahost, app_folder], 0, unicode_output, {}),
        ("a script named in Hangul, by its full path", [luahost, windows_path(os.path.join(work, script_file))], 0,
         unicode_output, {}),
        ("Ctrl+C in the frame loop", [luahost, windows_path(os.path.join(FIXTURES, "print_each_frame.lua"))], 0,
         {"[Lua] frame": 1}, {STOPPING: 1}, ("[Lua] frame", 1)),
        ("Ctrl+C twice in a script stuck at its top", [luahost, windows_path(os.path.join(FIXTURES, "endless_loop.lua"))],
         130, {"[Lua] looping": 1}, {STOPPING: 1}, ("[Lua] looping", 2)),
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


def run_case(command, env, work, interrupts=None):
    """Runs `command` under Wine in `work`; returns its exit status, output
    and error output, or None when it did not end within CASE_TIMEOUT.

    `interrupts`, (text, count), presses Ctrl+C `count` times once the
    output holds `text`. Wine hands a SIGINT of the program's process to its
    console control handlers as CTRL_C_EVENT. A press after the first waits
    until the host has said it took the one before, so two never merge."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([WINE] + command, env=env, cwd=work, stdout=out, stderr=err)

        def holds(stream, text):
            stream.seek(0)
            return text.encode() in stream.read()

        try:
            if interrupts:
                text, count = interrupts
                wait_until(lambda: holds(out, text) or proc.poll() is not None, CASE_TIMEOUT)
                for press in range(count):
                    if press and not wait_until(lambda: holds(err, STOPPING) or proc.poll() is not None, 30):
                        break
                    if proc.poll() is None:
                        proc.send_signal(signal.SIGINT)
            status = proc.wait(timeout=CASE_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None
        out.seek(0)
        err.seek(0)
        return status, out.read().decode("utf-8", errors="replace"), err.read().decode("utf-8", errors="replace")


def check(name, status, expected_status, out, expected_out, err, expected_err):
    problems = []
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


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().split("\n\n")[2], file=sys.stderr)
        return 2
    build, prefix = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="luahost-wine-")
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": os.path.join(work, "prefix"),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "WINEPATH": windows_path(os.path.join(prefix, "bin")),
        "SDL_VIDEO_DRIVER": "dummy",
        "SDL_RENDER_DRIVER": "software",
    })
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    # A run that is told to end ends through the cleanup below.
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, lambda *_: sys.exit(1))
    passed = True
    try:
        for name, command, status, out, err, *interrupts in cases(build, work):
            result = run_case(command, env, work, *interrupts)
            if result is None:
                print(f"FAIL {name}: still running after {CASE_TIMEOUT} s")
                passed = False
                continue
            passed &= check(name, result[0], status, result[1], out, result[2], err)
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run([WINESERVER, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
        except subprocess.TimeoutExpired:
            print("the Wine server of the run's prefix did not end")
            passed = False
        shutil.rmtree(work, ignore_errors=True)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
