#!/usr/bin/env python3
"""Packed apps: `luahost --pack` on a small app (tests/fixtures/packed_app,
with a font copied in), and the packed file run on a private Xvfb from
another working directory, with an empty home and cache of its own.

Usage: pack_e2e.py LUAHOST LAUNCHER APP FONT [SCENARIO ...]

Scenarios (default: packing, windows_zip, desktop, wayland, together,
damaged, without_local):
  packing        what --pack refuses, and its warning for a font outside
                 the app folder; packing needs no display
  windows_zip    --target windows with a stand-in for the Windows build:
                 the zip's entries, names and bytes, read by Python's
                 zipfile and unzip
  desktop        the packed app draws, finds its module and font, keeps the
                 working directory and gets a key; a second start uses the
                 copy unpacked by the first; a damaged copy is said to be
                 so and unpacked again. The desktop's own FreeType and
                 HarfBuzz, as new as the carried ones, are the ones used
  wayland        the packed app on a private headless sway (as
                 tests/e2e/wayland_e2e.py starts it): draws, gets a key;
                 skipped without sway
  together       two first starts at once (SDL's dummy driver): both run,
                 from one copy, and no temporary folder is left, nor one
                 that a start killed long ago left
  damaged        a packed file damaged in its payload or cut short, and the
                 bare launcher: a clear message and status 1, no copy left
  without_local  the packed app with /usr/local hidden (a mount namespace
                 as root) and no LD_LIBRARY_PATH; skipped when not root
  bare_root      the packed app in a minimal Debian root with nothing
                 installed (LUAHOST_BARE_ROOT names it; made with
                 `debootstrap --variant=minbase`), on this machine's Xvfb;
                 skipped, saying why, without one or when not root
  newer_root     the same in a root of a newer Debian with its desktop
                 libraries (LUAHOST_NEWER_ROOT; a Debian 13 root for an app
                 packed on Debian 12): its newer FreeType and HarfBuzz are
                 the ones used. Nothing is written into either root

Exits 77 when every scenario asked for was skipped. Uses the end-to-end
runners' display servers and host helpers (tests/e2e/run.py and
wayland_e2e.py); every process started here ends with it.
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run  # noqa: E402  (the path above comes first)
import wayland_e2e  # noqa: E402

SQUARE = (255, 127, 0)      # palette.square, at (20, 20) to (120, 120)
BACKGROUND = (51, 102, 153)  # palette.background
SKIPPED = 77
SYSTEM_FOLDERS = ("/lib/", "/usr/lib/", "/lib64/", "/usr/lib64/")


class Skip(Exception):
    pass


class Setup:
    """The temporary world of one run: the app with its font, an empty
    home and cache, another working directory, and the packed file."""

    def __init__(self, tmp, luahost, launcher, fixture, font):
        self.tmp, self.luahost, self.launcher = tmp, luahost, launcher
        self.app = os.path.join(tmp, "app")
        shutil.copytree(fixture, self.app)
        os.makedirs(os.path.join(self.app, "fonts"))
        shutil.copy(font, os.path.join(self.app, "fonts", "DejaVuSans.ttf"))
        self.home = os.path.join(tmp, "home")
        self.cache = os.path.join(tmp, "cache")
        self.elsewhere = os.path.join(tmp, "elsewhere")
        for folder in (self.home, self.cache, self.elsewhere):
            os.makedirs(folder)
        with open(os.path.join(self.elsewhere, "working_directory_marker.lua"), "w") as f:
            f.write("return true\n")
        self.packed = os.path.join(tmp, "packed-app")
        result = self.pack(self.app, self.packed)
        if result.returncode != 0:
            raise run.Failure("luahost --pack failed (%d): %s" % (result.returncode, result.stderr))

    def env(self, base=None):
        """An environment without a display (unless `base` has one), with the
        home and cache here and no library path."""
        env = dict(base if base is not None else os.environ)
        if base is None:
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER"):
                env.pop(name, None)
        env.pop("LD_LIBRARY_PATH", None)
        env.update(HOME=self.home, XDG_CACHE_HOME=self.cache)
        return env

    def pack(self, app, output, luahost=None):
        return subprocess.run([luahost or self.luahost, "--pack", app, "-o", output], env=self.env(),
                              capture_output=True, text=True, timeout=120)

    def copies(self):
        return sorted(os.listdir(os.path.join(self.cache, "luahost", "apps")))

    def copy(self):
        copies = self.copies()
        if len(copies) != 1 or not re.fullmatch(r"[0-9a-f]{16}", copies[0]):
            raise run.Failure("expected one unpacked copy, found %r" % copies)
        return os.path.join(self.cache, "luahost", "apps", copies[0])


class Display(run.Xvfb):
    """The private Xvfb, with the packed app's home and cache."""

    def __init__(self, setup):
        super().__init__()
        self.setup = setup

    def host_env(self):
        return self.setup.env(self.env())


class Sway(wayland_e2e.Sway):
    """The private headless sway, with the packed app's home and cache."""

    def __init__(self, setup):
        self.setup = setup
        super().__init__()

    def host_env(self):
        return self.setup.env(self.env())


def expect_in(text, wanted, what):
    if wanted not in text:
        raise run.Failure("%s: expected %r in %r" % (what, wanted, text))


# ---------------------------------------------------------------------------
# packing

def scenario_packing(setup):
    empty = os.path.join(setup.tmp, "empty")
    os.makedirs(empty, exist_ok=True)
    system_font = os.path.join(setup.tmp, "system_font")
    os.makedirs(system_font, exist_ok=True)
    with open(os.path.join(system_font, "main.lua"), "w") as f:
        f.write('loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 20)\nquit()\n')
    alone = os.path.join(setup.tmp, "alone")
    os.makedirs(alone, exist_ok=True)
    shutil.copy(setup.luahost, alone)
    installed = os.environ.get("LUAHOST_INSTALLED_LAUNCHER", "")
    cases = [
        # what, arguments, status, in stderr
        ("no main.lua", ["--pack", empty, "-o", os.path.join(setup.tmp, "out1")], 1, "has no main.lua"),
        ("an output that cannot be written", ["--pack", setup.app, "-o", os.path.join(setup.tmp, "no", "out")], 1,
         "cannot write"),
        ("no -o", ["--pack", setup.app], 2, "--pack takes"),
        ("an unknown target", ["--pack", setup.app, "--target", "macos", "-o", os.path.join(setup.tmp, "out4")], 2,
         "--target takes linux or windows, not 'macos'"),
        ("-o twice", ["--pack", setup.app, "-o", "a", "-o", "b"], 2, "--pack takes"),
        ("no Windows build", ["--pack", setup.app, "--target", "windows", "-o", os.path.join(setup.tmp, "out5")], 1,
         "no Windows build of luahost (luahost.exe) in " + empty),
        ("a font outside the folder", ["--pack", system_font, "-o", os.path.join(setup.tmp, "out2")], 0,
         "main.lua:1 loads the font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf from outside"),
    ]
    for what, arguments, status, message in cases:
        result = subprocess.run([setup.luahost, *arguments], env=dict(setup.env(), LUAHOST_WINDOWS_BUILD=empty),
                                capture_output=True, text=True, timeout=120)
        run.expect_equal(result.returncode, status, "status of --pack with " + what)
        expect_in(result.stderr, message, "stderr of --pack with " + what)
    if os.path.exists(installed):
        print("packing: the launcher is installed (%s), so a luahost without one beside it still packs;"
              " that refusal was not tried" % installed)
    else:
        result = setup.pack(setup.app, os.path.join(setup.tmp, "out3"), os.path.join(alone, "luahost"))
        run.expect_equal(result.returncode, 1, "status of --pack without a launcher")
        expect_in(result.stderr, "the launcher (luahost-launcher)", "stderr of --pack without a launcher")
    leftovers = [name for name in os.listdir(setup.tmp) if ".partial-" in name]
    run.expect_equal(leftovers, [], "files left by the refused packs")


# A stand-in for the Windows build that `make windows` stages: the packer
# takes luahost.exe and the DLLs beside it, nothing else (whether they run
# is for `make test-windows`, which packs with the real one under Wine).
WINDOWS_BUILD = {"luahost.exe": b"MZ program", "SDL3.dll": b"MZ sdl", "SDL3_ttf.dll": b"MZ ttf",
                 "README.md": b"left out", "examples/game.lua": b"left out", "examples/other.dll": b"left out"}


def scenario_windows_zip(setup):
    """--target windows writes a zip that unzip tools read whole: the
    program named after the app folder (what Windows refuses in a name
    taken out), the DLLs, the app's files under app/, and nothing else."""
    build = os.path.join(setup.tmp, "windows-build")
    for name, data in WINDOWS_BUILD.items():
        os.makedirs(os.path.dirname(os.path.join(build, name)), exist_ok=True)
        with open(os.path.join(build, name), "wb") as f:
            f.write(data)
    app = os.path.join(setup.tmp, 'My "Game": 한글 é.')
    shutil.copytree(setup.app, app)
    zipped = os.path.join(setup.tmp, "game.zip")
    result = subprocess.run([setup.luahost, "--pack", app, "--target", "windows", "-o", zipped],
                            env=dict(setup.env(), LUAHOST_WINDOWS_BUILD=build), capture_output=True, text=True,
                            timeout=120)
    run.expect_equal((result.returncode, result.stderr), (0, ""), "(status, stderr) of --pack --target windows")
    expect_in(result.stdout, "My Game 한글 é.exe", "what --pack says")
    with zipfile.ZipFile(zipped) as archive:
        run.expect_equal(archive.testzip(), None, "the first entry whose CRC is wrong")
        contents = {info.filename: archive.read(info) for info in archive.infolist()}
    app_files = {"app/" + os.path.relpath(os.path.join(folder, name), setup.app)
                 for folder, _, names in os.walk(setup.app) for name in names}
    run.expect_equal(sorted(contents), sorted({"My Game 한글 é.exe", "SDL3.dll", "SDL3_ttf.dll"} | app_files),
                     "what the zip holds")
    run.expect_equal(contents["My Game 한글 é.exe"], WINDOWS_BUILD["luahost.exe"], "the program's bytes")
    with open(os.path.join(setup.app, "fonts", "DejaVuSans.ttf"), "rb") as f:
        run.expect_equal(contents["app/fonts/DejaVuSans.ttf"] == f.read(), True, "the font's bytes are whole")
    if shutil.which("unzip"):
        test = subprocess.run(["unzip", "-tq", zipped], capture_output=True, text=True, timeout=60)
        run.expect_equal(test.returncode, 0, "the status of unzip -t: " + test.stdout + test.stderr)
    refuse_icons(setup, build)


# An icon's PNG signature and the start of its IHDR chunk (length, type).
PNG_START = b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR"
ICONS_REFUSED = [
    # what, file name, bytes, in stderr
    ("an icon that is no image", "icon.png", b"not an image at all, but long enough",
     "icon icon.png: it is neither an icon file nor a PNG image"),
    ("a PNG image too large for an icon", "icon.png", PNG_START + struct.pack(">II", 512, 256) + bytes(5),
     "at most 256 x 256 pixels, this one 512 x 256"),
    ("an icon file cut short", "icon.ico", struct.pack("<HHHBBBBHHII", 0, 1, 2, 16, 16, 0, 0, 1, 32, 4, 22) + b"BGRA",
     "icon icon.ico: the icon file is damaged (image 2 of 2)"),
    ("an icon for a program that is not one", "icon.ico",
     struct.pack("<HHHBBBBHHII", 0, 1, 1, 16, 16, 0, 0, 1, 32, 4, 22) + b"BGRA",
     "icon icon.ico: it is not a Windows program"),
]


def refuse_icons(setup, build):
    """What --pack --target windows says of an icon it cannot give the
    program (whether Windows shows one it can is for `make test-windows`),
    leaving nothing written."""
    for what, name, data, message in ICONS_REFUSED:
        app = os.path.join(setup.tmp, "with-icon")
        shutil.rmtree(app, ignore_errors=True)
        shutil.copytree(setup.app, app)
        with open(os.path.join(app, name), "wb") as f:
            f.write(data)
        zipped = os.path.join(setup.tmp, "with-icon.zip")
        result = subprocess.run([setup.luahost, "--pack", app, "--target", "windows", "-o", zipped],
                                env=dict(setup.env(), LUAHOST_WINDOWS_BUILD=build), capture_output=True, text=True,
                                timeout=120)
        run.expect_equal(result.returncode, 1, "status of --pack --target windows with " + what)
        expect_in(result.stderr, message, "stderr of --pack --target windows with " + what)
        run.expect_equal(os.path.exists(zipped), False, "a zip written for " + what)


# ---------------------------------------------------------------------------
# the desktop

def start_packed(display, setup, command=None, kind=run.Host):
    """The packed app started from another folder, on `display`, until its
    window shows (`kind` of host: X11's or Wayland's); returns the host and
    its ready report."""
    host = kind(command or setup.packed, None, display, cwd=setup.elsewhere)
    try:
        ready = host.start(title="^Packed$")
    except run.Failure:
        host.stop()
        print("  packed app's stdout:", *host.lines[-30:], sep="\n    ")
        print("  packed app's stderr:", *host.errors[-30:], sep="\n    ")
        raise
    run.expect_equal((ready["font"], ready["module"], ready["marker"]), (True, "palette", True),
                     "font, module and working directory of the packed app")
    return host


def check_drawing(host, setup):
    shot, x, y = host.screenshot(os.path.join(setup.tmp, "packed.ppm"))
    run.expect_equal(shot.at(x + 60, y + 60), SQUARE, "the square of the packed app")
    run.expect_equal(shot.at(x + 400, y + 300), BACKGROUND, "the background of the packed app")


def press_and_quit(host):
    mark = host.mark()
    host.keys("a")
    host.wait_for(mark, "key", "for A", where=lambda r: r["name"] == "A")
    host.keys("Escape")
    run.expect_equal(host.exit_status(), 0, "exit status after Escape")


def mapped_libraries(pid):
    """The shared objects process `pid` has mapped (none once it has ended)."""
    try:
        with open("/proc/%d/maps" % pid) as f:
            return {line.split()[-1] for line in f if ".so" in line.split()[-1]}
    except OSError:
        return set()


def check_libraries(host, copy):
    """Every library comes from the copy or the system, none from where the
    build found them; FreeType and HarfBuzz, which this system has as new
    as the carried ones, from the system."""
    mapped = mapped_libraries(host.proc.pid)
    strays = [path for path in mapped if not path.startswith(copy + "/") and not path.startswith(SYSTEM_FOLDERS)]
    run.expect_equal(strays, [], "libraries from outside the copy and the system")
    for soname in ("libfreetype.so.6", "libharfbuzz.so.0"):
        system = "/usr/lib/x86_64-linux-gnu/" + soname
        if not os.path.exists(system):
            continue
        used = [path for path in mapped if os.path.basename(path).startswith(soname)]
        run.expect_equal([os.path.realpath(path) for path in used], [os.path.realpath(system)],
                         "the copy of %s in use" % soname)


def run_path(binary):
    """The run path readelf reads in `binary`: "" for none, None without readelf."""
    if not shutil.which("readelf"):
        return None
    out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, timeout=30).stdout
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", out)
    return found.group(1) if found else ""


def check_run_path(setup, copy):
    """The packed program looks for libraries in the copy, not where the
    build put them (nor, for an empty element, in the working directory)."""
    built = run_path(setup.luahost)
    if built:
        run.expect_equal(run_path(os.path.join(copy, "luahost")), "$ORIGIN/lib", "the packed program's run path")


def scenario_desktop(setup):
    display = Display(setup)
    host = None
    try:
        host = start_packed(display, setup)
        copy = setup.copy()
        check_drawing(host, setup)
        check_libraries(host, copy)
        check_run_path(setup, copy)
        press_and_quit(host)
        run.expect_equal(host.errors, [], "stderr of the first start")

        # The second start finds the copy and unpacks nothing.
        unpacked = os.stat(os.path.join(copy, "luahost")).st_ino
        host = start_packed(display, setup)
        press_and_quit(host)
        run.expect_equal(host.errors, [], "stderr of the second start")
        run.expect_equal(os.stat(os.path.join(copy, "luahost")).st_ino, unpacked, "the copy after a second start")

        # A copy cut short is unpacked again, saying so.
        with open(os.path.join(copy, "app", "palette.lua"), "w") as f:
            f.write("return {}\n")
        host = start_packed(display, setup)
        press_and_quit(host)
        run.expect_equal(len(host.errors), 1, "lines on stderr after damage: %r" % host.errors)
        expect_in(host.errors[0], "is damaged (app/palette.lua has 10 bytes", "the message about the damage")
        run.expect_equal(setup.copies(), [os.path.basename(copy)], "copies after unpacking again")
    finally:
        if host is not None:
            host.stop()
        display.stop()


def scenario_wayland(setup):
    if not shutil.which("sway"):
        raise Skip("sway is not installed")
    display = Sway(setup)
    host = None
    try:
        host = start_packed(display, setup, kind=wayland_e2e.WaylandHost)
        check_drawing(host, setup)
        press_and_quit(host)
        run.expect_equal([line for line in host.errors if "error" in line.lower()], [], "errors on Wayland")
    finally:
        if host is not None:
            host.stop()
        display.stop()


# ---------------------------------------------------------------------------
# two at once

def wait_until_ready(proc):
    for raw in iter(proc.stdout.readline, b""):
        if raw.startswith(b"[Lua] ready "):
            return True
    return False


def scenario_together(setup):
    shutil.rmtree(setup.cache)
    with open(setup.packed, "rb") as f:
        f.seek(-32, os.SEEK_END)
        _, _, content_hash, _ = struct.unpack("<8sQQQ", f.read(32))
    left = os.path.join(setup.cache, "luahost", "apps", "%016x.unpacking-killed" % content_hash)
    os.makedirs(os.path.join(left, "app"))
    os.utime(left, (time.time() - 3600,) * 2)
    env = dict(setup.env(), SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    starts = [subprocess.Popen([setup.packed], cwd=setup.elsewhere, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, preexec_fn=run._die_with_parent) for _ in range(2)]
    try:
        ready = [wait_until_ready(proc) for proc in starts]
    finally:
        for proc in starts:
            run.stop_process(proc)
            proc.stdout.close()
    run.expect_equal(ready, [True, True], "the two starts at once reached their first frames")
    setup.copy()  # exactly one copy, and nothing else in the folder


# ---------------------------------------------------------------------------
# damaged files

def damaged_files(setup):
    with open(setup.packed, "rb") as f:
        whole = f.read()
    flipped = bytearray(whole)
    flipped[-32 - 5] ^= 0xFF  # inside the index, the last entry, just before the trailer
    return [
        ("a changed byte", bytes(flipped), "do not match their checksum"),
        ("its end cut off", whole[:-10], "holds no packed app"),
        ("the bare launcher", open(setup.launcher, "rb").read(), "holds no packed app"),
    ]


def scenario_damaged(setup):
    for what, content, message in damaged_files(setup):
        path = os.path.join(setup.tmp, "damaged")
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, 0o755)
        shutil.rmtree(setup.cache)
        os.makedirs(setup.cache)
        result = subprocess.run([path], cwd=setup.elsewhere, env=setup.env(), capture_output=True, text=True,
                                timeout=60)
        run.expect_equal(result.returncode, 1, "status of a packed file with " + what)
        expect_in(result.stderr, message, "stderr of a packed file with " + what)
        apps = os.path.join(setup.cache, "luahost", "apps")
        left = os.listdir(apps) if os.path.isdir(apps) else []
        run.expect_equal(left, [], "copies left by a packed file with " + what)


# ---------------------------------------------------------------------------
# without /usr/local, and in a bare root

def wrapper(setup, name, lines):
    path = os.path.join(setup.tmp, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nset -e\n" + "\n".join(lines) + "\n")
    os.chmod(path, 0o755)
    return path


def need_root(what):
    if os.geteuid() != 0 or not shutil.which("unshare"):
        raise Skip("%s needs root and unshare" % what)


def private_mounts(what):
    """The unshare option that keeps the mounts a test makes from reaching
    the system's. Where "/" is no mount point (a chroot, as in the fresh
    roots), unshare cannot make the mounts private; it may then leave them
    as they are if none is shared (the fresh roots' namespace is private)."""
    need_root(what)
    if subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                      stderr=subprocess.DEVNULL).returncode == 0:
        return "--propagation private"
    with open("/proc/self/mountinfo") as table:
        if not any(" shared:" in line.split(" - ")[0] for line in table):
            return "--propagation unchanged"
    raise Skip("%s needs mounts that cannot reach the system's: unshare cannot make them private here" % what)


def scenario_without_local(setup):
    propagation = private_mounts("hiding /usr/local")
    command = wrapper(setup, "without-local", [
        "exec unshare --mount %s sh -c "
        "'mount -t tmpfs tmpfs /usr/local && exec \"$0\"' %s" % (propagation, setup.packed)])
    display = Display(setup)
    host = None
    try:
        host = start_packed(display, setup, command)
        strays = [path for path in mapped_libraries(host.proc.pid) if path.startswith("/usr/local/")]
        run.expect_equal(strays, [], "libraries from /usr/local")
        press_and_quit(host)
        run.expect_equal(host.errors, [], "stderr without /usr/local")
    finally:
        if host is not None:
            host.stop()
        display.stop()


def sanitizer_options():
    """The sanitizers' settings of this run (a sanitizer build's), for the
    root's clean environment."""
    return " ".join("%s=%s" % (name, os.environ[name]) for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS")
                    if name in os.environ)


# Runs in a root ($1) in namespaces of its own: /proc, /dev and the X
# server's sockets mounted there, and a tmpfs on its /tmp that takes the
# packed app ($2/packed-app), its home and working directory, so nothing is
# written into the root; then the app there with a clean environment on
# display $3, with the sanitizers' settings $4.
IN_ROOT = """#!/bin/sh
set -e
root=$1 source=$2
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mkdir -p "$root/tmp/.X11-unix" "$root/tmp/run/home" "$root/tmp/run/elsewhere"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
cp "$source/packed-app" "$root/tmp/run/"
cp "$source/elsewhere/working_directory_marker.lua" "$root/tmp/run/elsewhere/"
exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/run/home DISPLAY="$3" SDL_VIDEO_DRIVER=x11 $4 \\
  sh -c 'cd /tmp/run/elsewhere && exec /tmp/run/packed-app'
"""


def debian_root(variable, what):
    root = os.environ.get(variable, "")
    if not root:
        raise Skip("no %s: set %s to one" % (what, variable))
    if not os.path.isfile(os.path.join(root, "etc", "debian_version")):
        raise Skip("%s=%s is not a Debian root" % (variable, root))
    need_root(what)
    return root


def descendants(pid):
    """The processes below `pid`."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def run_in_root(setup, root, check=None):
    """The packed app in `root` on a private Xvfb: it draws, gets a key and
    quits; `check(libraries)` is given the files the app has mapped."""
    script = os.path.join(setup.tmp, "in-root.sh")
    with open(script, "w") as f:
        f.write(IN_ROOT)
    display = Display(setup)
    command = wrapper(setup, "in-root", [
        "exec unshare --mount --pid --fork --kill-child --propagation private sh %s %s %s %s '%s'"
        % (script, root, setup.tmp, display.display, sanitizer_options())])
    host = None
    try:
        host = start_packed(display, setup, command)
        check_drawing(host, setup)
        if check:
            check(max((mapped_libraries(pid) for pid in descendants(host.proc.pid)), key=len, default=set()))
        press_and_quit(host)
        expect_in(" ".join(host.lines), "Loaded script: /tmp/run/home/.cache/luahost/apps/",
                  "where the packed app ran from")
    finally:
        if host is not None:
            host.stop()
        display.stop()


def scenario_bare_root(setup):
    root = debian_root("LUAHOST_BARE_ROOT", "a minimal root, made with debootstrap --variant=minbase")
    installed = [path for path in ("usr/lib/x86_64-linux-gnu/libX11.so.6", "usr/share/fonts")
                 if os.path.exists(os.path.join(root, path))]
    if installed:
        raise Skip("LUAHOST_BARE_ROOT=%s is not bare: it has %s" % (root, ", ".join(installed)))
    run_in_root(setup, root)


def scenario_newer_root(setup):
    """A desktop whose FreeType and HarfBuzz are newer than those carried:
    the app uses the root's."""
    root = debian_root("LUAHOST_NEWER_ROOT", "a root of a newer Debian with its desktop libraries")
    folder = os.path.join(root, "usr", "lib", "x86_64-linux-gnu")
    sonames = ("libfreetype.so.6", "libharfbuzz.so.0")
    if any(not os.path.exists(os.path.join(folder, soname)) for soname in sonames):
        raise Skip("LUAHOST_NEWER_ROOT=%s has no FreeType or HarfBuzz" % root)
    newer = {soname: os.path.basename(os.path.realpath(os.path.join(folder, soname))) for soname in sonames}

    def check(libraries):
        used = {soname: sorted(os.path.basename(path) for path in libraries
                               if os.path.basename(path).startswith(soname)) for soname in sonames}
        run.expect_equal(used, {soname: [name] for soname, name in newer.items()},
                         "FreeType and HarfBuzz in a root with newer ones")

    run_in_root(setup, root, check)


SCENARIOS = {
    "packing": scenario_packing,
    "windows_zip": scenario_windows_zip,
    "desktop": scenario_desktop,
    "wayland": scenario_wayland,
    "together": scenario_together,
    "damaged": scenario_damaged,
    "without_local": scenario_without_local,
    "bare_root": scenario_bare_root,
    "newer_root": scenario_newer_root,
}
DEFAULT = ["packing", "windows_zip", "desktop", "wayland", "together", "damaged", "without_local"]


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    luahost, launcher, fixture, font = (os.path.abspath(a) for a in argv[1:5])
    names = argv[5:] or DEFAULT
    failed, skipped = [], []
    with tempfile.TemporaryDirectory(prefix="luahost-pack-") as tmp:
        try:
            setup = Setup(tmp, luahost, launcher, fixture, font)
        except run.Failure as error:
            print("FAIL: %s" % error)
            return 1
        for name in names:
            try:
                SCENARIOS[name](setup)
                print("PASS %s" % name)
            except Skip as reason:
                print("SKIP %s: %s" % (name, reason))
                skipped.append(name)
            except (run.Failure, OSError, subprocess.SubprocessError) as error:
                print("FAIL %s: %s" % (name, error))
                failed.append(name)
    if failed:
        return 1
    return SKIPPED if len(skipped) == len(names) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
