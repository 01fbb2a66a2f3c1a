#!/usr/bin/env python3
"""Text composed through real input methods: IBus with its Korean (Hangul),
Japanese (Anthy) and Chinese (pinyin) engines, typed into by xdotool, with
the real luahost on input_method.lua (one focused multi-line field at 40, 40
in a font with Hangul, kana and Han; it reports its text whenever it
changes, and on F5).

Each scenario names the way the input method reaches luahost:

  xim   SDL's X11 driver on a private Xvfb, which IBus serves as an XIM
        server (ibus-daemon --xim). The host is given XMODIFIERS=@im=ibus
        and no way to IBus over D-Bus: no session bus address, no
        IBUS_ADDRESS, and a settings folder without IBus's address file, so
        SDL's own IBus client finds no IBus.
  dbus  SDL's own IBus client, over D-Bus: the host is a Wayland client of
        a private weston, shown in a window on the Xvfb (see IBusDBus).
        weston offers no text-input-v3, which SDL would take instead; the
        host has no X display, so no XIM, and IBus runs without its XIM
        server.

Either way the other path is closed, so text composed in the field came
the named way. Scenarios: hangul, anthy and pinyin, each on each path; and,
where the SDL3 the host loads has the setup's IBus mends
(tools/patches/libsdl3/ibus-*.patch), over D-Bus: Korean words followed by
spaces, with the Hangul engine handing each space back (its default) and
leaving it to the program (hangul_words_*), and the way to IBus given by
IBUS_ADDRESS alone (hangul_address_dbus).

The run has a session bus of its own (dbus-run-session) and its own home,
settings and cache folders, so the input methods' settings (dconf) and
dictionaries never touch the user's; all of it ends with the run.

Usage: input_method_e2e.py LUAHOST [SCENARIO ...]   (default all)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the path above comes first)

SCRIPT = "input_method.lua"
WHOLE_RUN_LIMIT = 270.0  # ctest gives the run 300 s
TEXT_ORIGIN = (48, 46)  # the field's position (40, 40) plus its padding
LINE_HEIGHT = 30        # a line of the 18-point font, with room for the underline
LATIN_WAIT = 3.0        # seconds for a key typed in the Hangul engine's Latin mode to show


# What an engine is set to in the run's own settings (dconf) before IBus
# starts: Anthy starts in its Latin mode unless told to start in Hiragana.
ENGINE_SETTINGS = {
    "anthy": [("org.freedesktop.ibus.engine.anthy.common", "input-mode", "0")],
}

# What an engine is set to over D-Bus besides. The Hangul engine hands a
# key it does not use (Space after a syllable, say) back to the program as
# a ForwardKeyEvent signal, which SDL 3.2's IBus client ignores: the key
# would be lost. Told not to, it leaves the key to the program, which SDL
# then delivers before the syllable committed with it (see HANGUL_COMMIT).
# The setup's SDL3 mends both (IBusDBusForwarding tries the first).
DBUS_ENGINE_SETTINGS = {
    "hangul": [("org.freedesktop.ibus.engine.hangul", "use-event-forwarding", "false")],
}


def wayland_globals(socket_path):
    """The interfaces a Wayland compositor offers, read from its registry
    over the wire protocol (wl_display.get_registry, then a sync to know
    when all have come)."""
    import socket
    import struct
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.settimeout(run.STEP_TIMEOUT)
        connection.connect(socket_path)
        # Requests on wl_display (object 1): get_registry (opcode 1) as
        # object 2, sync (opcode 0) as object 3.
        connection.sendall(struct.pack("<III", 1, 12 << 16 | 1, 2) + struct.pack("<III", 1, 12 << 16 | 0, 3))
        data, interfaces = b"", []
        while True:
            while len(data) < 8 or len(data) < struct.unpack_from("<II", data)[1] >> 16:
                chunk = connection.recv(65536)
                if not chunk:
                    raise run.Failure("the compositor closed the connection while listing its globals")
                data += chunk
            sender, size_opcode = struct.unpack_from("<II", data)
            size, opcode = size_opcode >> 16, size_opcode & 0xFFFF
            body, data = data[8:size], data[size:]
            if sender == 2 and opcode == 0:  # wl_registry.global(name, interface, version)
                length = struct.unpack_from("<I", body, 4)[0]
                interfaces.append(body[8:8 + length - 1].decode())
            elif sender == 3:  # wl_callback.done: everything is listed
                return interfaces


def pixman_option():
    """weston's option for its software renderer: --renderer=pixman from
    weston 12 on, --use-pixman before."""
    help_text = subprocess.run(["weston", "--help"], capture_output=True, text=True).stdout
    return "--renderer=pixman" if "--renderer" in help_text else "--use-pixman"


def signal_group(group, sig):
    try:
        os.killpg(group, sig)
    except ProcessLookupError:
        pass


def output(env, *command):
    """The command's output, or "" when it fails."""
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    return result.stdout or "ok" if result.returncode == 0 else ""


class IBusDisplay(run.Xvfb):
    """A private Xvfb, and an IBus of its own in `engine` (started by
    start_ibus with the arguments and environment a subclass gives).
    env() is the tools' (xdotool, import); host_env() is luahost's."""

    def __init__(self, engine):
        super().__init__()
        self.engine = engine
        self.ibus = None
        self.folders = []

    def folder(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.folders.append(path)
        return path

    def ibus_env(self):
        env = self.env()
        # The engines are the distribution's: Anthy's is a Python program
        # that needs the distribution's python3 (with its GObject bindings),
        # not one that a user's PATH may put first.
        env.update(LANG="C.UTF-8", PATH="/usr/bin:/bin:" + env.get("PATH", ""))
        return env

    def start_ibus(self, arguments, serving, settings=()):
        """Starts ibus-daemon and chooses the engine; ready once `serving()`
        is true as well. `settings` go with the engine's own."""
        env = self.ibus_env()
        for schema, key, value in [*ENGINE_SETTINGS.get(self.engine, []), *settings]:
            if not output(env, "gsettings", "set", schema, key, value):
                raise run.Failure("could not set %s %s for the %s engine" % (schema, key, self.engine))
        self.ibus = subprocess.Popen(["ibus-daemon", *arguments, "--panel=disable", "--emoji-extension=disable",
                                      "--replace"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, preexec_fn=run._die_with_parent)
        # Setting the engine may answer with a failure while an engine that
        # starts slowly comes up, and still take effect: the engine in use
        # is what counts.
        deadline = time.monotonic() + 3 * run.STEP_TIMEOUT
        while True:
            output(env, "ibus", "engine", self.engine)
            if output(env, "ibus", "engine").strip() == self.engine and serving():
                return
            if time.monotonic() > deadline or self.ibus.poll() is not None:
                raise run.Failure("IBus did not serve the display in its %s engine" % self.engine)
            time.sleep(0.2)

    def stop(self):
        # IBus starts its XIM server and engines as children: the whole
        # group goes, and what is left of it once IBus has ended is killed.
        if self.ibus is not None:
            signal_group(self.ibus.pid, signal.SIGTERM)
            run.stop_process(self.ibus)
            signal_group(self.ibus.pid, signal.SIGKILL)
        for path in self.folders:
            shutil.rmtree(path, ignore_errors=True)
        super().stop()


class IBusXim(IBusDisplay):
    """luahost on the Xvfb with SDL's X11 driver; IBus serves the display as
    an XIM server. The host gets XMODIFIERS=@im=ibus and no way to IBus over
    D-Bus: no session bus address, no IBUS_ADDRESS, and a settings folder
    without IBus's address file (SDL's X11 driver speaks only XIM; this
    keeps it so should that change)."""

    def __init__(self, engine, xmodifiers="@im=ibus"):
        super().__init__(engine)
        self.xmodifiers = xmodifiers
        self.host_config = self.folder("luahost-im-host-")
        try:
            # Ready once the XIM server is announced on the root window (a
            # program started before finds no input method).
            self.start_ibus(["--xim"], lambda: "@server=ibus" in output(self.env(), "xprop", "-root",
                                                                           "XIM_SERVERS"))
        except BaseException:
            self.stop()
            raise

    def host_env(self):
        env = self.env()
        for name in ("DBUS_SESSION_BUS_ADDRESS", "IBUS_ADDRESS", "SDL_IM_MODULE"):
            env.pop(name, None)
        env.update(XMODIFIERS=self.xmodifiers, XDG_CONFIG_HOME=self.host_config, LANG="C.UTF-8")
        return env


class IBusDBus(IBusDisplay):
    """luahost as a Wayland client of a private weston (its X11 backend
    showing the output in a window on the Xvfb, so that xdotool types into
    it and import sees it; kiosk shell, so the one window fills the output
    and has the keyboard focus). weston offers no text-input-v3 (checked
    in its registry before the host starts), so SDL's Wayland driver talks
    to IBus itself, over D-Bus. The host has no X
    display, no XMODIFIERS, SDL_IM_MODULE=ibus and IBus's address file in its
    settings folder; IBus runs without its XIM server.

    (The address goes in the file, not in IBUS_ADDRESS: SDL 3.2 opens the
    value of IBUS_ADDRESS as the name of an address file, so with it set
    SDL finds no IBus at all; IBusDBusAddress tries the mend.)"""

    SOCKET = "wayland-0"
    ENGINE_SETTINGS = DBUS_ENGINE_SETTINGS

    def __init__(self, engine):
        super().__init__(engine)
        self.runtime = self.folder("luahost-im-runtime-")
        os.chmod(self.runtime, 0o700)
        self.weston = None
        try:
            self.weston = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", pixman_option(), "--shell=kiosk-shell.so",
                 "--socket=" + self.SOCKET, "--width=800", "--height=600", "--idle-time=0", "--no-config"],
                env=dict(self.env(), XDG_RUNTIME_DIR=self.runtime), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=run._die_with_parent)
            deadline = time.monotonic() + run.STEP_TIMEOUT
            while not (os.path.exists(os.path.join(self.runtime, self.SOCKET)) and self.compositor_window()):
                if time.monotonic() > deadline or self.weston.poll() is not None:
                    raise run.Failure("weston did not come up on the Xvfb")
                time.sleep(0.1)
            offered = wayland_globals(os.path.join(self.runtime, self.SOCKET))
            if "zwp_text_input_manager_v3" in offered or "xdg_wm_base" not in offered:
                raise run.Failure("weston offers text-input-v3 (SDL would not talk to IBus itself) "
                                  "or no xdg-shell: %s" % " ".join(offered))
            # weston's window takes the X keyboard focus now, before any
            # client: moved while a client has it, it may end with the
            # client left without the keyboard.
            run.xdotool(self, "windowfocus", "--sync", self.compositor_window())
            # IBus names its address file after the display it serves: the
            # Wayland one here, as it names the host's.
            self.start_ibus([], serving=lambda: self.address_file() is not None,
                            settings=self.ENGINE_SETTINGS.get(engine, []))
        except BaseException:
            self.stop()
            raise

    def address_file(self):
        """IBus's address file for the Wayland display, once IBus has
        written it."""
        config = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
        folder = os.path.join(config, "ibus", "bus")
        names = os.listdir(folder) if os.path.isdir(folder) else []
        found = [name for name in names if name.endswith("-unix-" + self.SOCKET)]
        return os.path.join(folder, found[0]) if found else None

    def compositor_window(self):
        found = output(self.env(), "xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$")
        return int(found.split()[0]) if found.strip() else None

    def ibus_env(self):
        env = super().ibus_env()
        env.pop("DISPLAY", None)
        env.update(WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime)
        return env

    def host_env(self):
        env = self.env()
        for name in ("DISPLAY", "XMODIFIERS", "IBUS_ADDRESS"):
            env.pop(name, None)
        env.update(WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland",
                   SDL_VIDEO_DRIVER="wayland", SDL_IM_MODULE="ibus", LANG="C.UTF-8")
        return env

    def stop(self):
        run.stop_process(self.weston)
        super().stop()


class IBusDBusForwarding(IBusDBus):
    """As IBusDBus, with the Hangul engine's own way with keys: it hands a
    key it does not use back to the program (ForwardKeyEvent). It starts
    in its Hangul mode: switched there with Shift+Space while it forwards
    keys, it has now and then typed a space."""

    ENGINE_SETTINGS = {"hangul": [("org.freedesktop.ibus.engine.hangul", "initial-input-mode", "hangul")]}


class IBusDBusAddress(IBusDBus):
    """As IBusDBus, but the host finds IBus by IBUS_ADDRESS alone: its
    settings folder has no address file."""

    def __init__(self, engine):
        super().__init__(engine)
        self.host_config = self.folder("luahost-im-host-")

    def host_env(self):
        env = super().host_env()
        with open(self.address_file()) as f:
            address = [line.split("=", 1)[1].strip() for line in f if line.startswith("IBUS_ADDRESS=")]
        env.update(IBUS_ADDRESS=address[0], XDG_CONFIG_HOME=self.host_config)
        return env


class WestonHost(run.Host):
    """The host on weston: its window is weston's output window on the Xvfb,
    with the host's surface filling it and the keyboard focus (kiosk
    shell)."""

    def start(self, ready=True, title=None):
        ready = self.wait_for(0, "ready", timeout=20)
        self.window = self.server.compositor_window()
        return ready

    def close(self):
        # weston's kiosk shell has no way to close a window: the script
        # quits on F12.
        self.keys("F12")


def await_input_method(host):
    """Waits until keys pass through the input method: it connects to the
    window and starts its engine as the window gets the focus, and keys
    sent before are lost."""
    deadline = time.monotonic() + 3 * run.STEP_TIMEOUT
    while True:
        mark = host.mark()
        host.keys("F5")
        try:
            host.wait_for(mark, "state", timeout=1)
            return
        except run.Failure:
            if time.monotonic() > deadline:
                raise run.Failure("keys did not pass through the input method")


def hangul_mode(host):
    """Puts the Hangul engine in its Hangul mode: it may start in its Latin
    one, where "r" is typed as it is, and Shift+Space switches. (In Hangul
    mode "r" composes a jamo, and Backspace takes it back.)"""
    for _ in range(5):
        mark = host.mark()
        type_slowly(host, "r")
        # In Latin mode the field reports "r" once a frame has taken the key.
        # Backspace must wait for that report: in a slow frame both keys are
        # handled together, and the field's text never shows the "r".
        try:
            host.wait_for(mark, "text", "with 'r'", lambda r: r["text"] == "r", timeout=LATIN_WAIT)
            latin = True
        except run.Failure:
            latin = False
        host.keys("BackSpace")
        run.expect_equal(host.state()["text"], "", "text after r and Backspace")
        if not latin:
            return
        host.keys("shift+space")
        time.sleep(0.3)
    raise run.Failure("the input method did not switch to Hangul")


def type_slowly(host, text):
    run.xdotool(host.server, "type", "--delay", "60", text)


def changed_pixels(before, after):
    return [(x, y) for y in range(before.height) for x in range(before.width)
            if before.at(x, y) != after.at(x, y)]


def expect_composing_at_caret(host, shots, name, before, keys, caret_x, width):
    """Sends `keys` (a list of xdotool key names, or a string to type) to
    the input method and checks that what it composes is drawn at the caret,
    `caret_x` pixels right of the text's origin on the first line, within
    `width` pixels, and nowhere else; and that the field's text stays as it
    was. Returns the screenshot taken while composing."""
    mark = host.mark()
    if isinstance(keys, str):
        type_slowly(host, keys)
    else:
        for key in keys:
            host.keys(key)
            time.sleep(0.2)
    time.sleep(0.6)
    during = host.server.screenshot(os.path.join(shots, name + ".ppm"))
    changed = changed_pixels(before, during)
    left, top = host.origin()
    x0, y0 = left + TEXT_ORIGIN[0] + caret_x, top + TEXT_ORIGIN[1]
    near = [(x, y) for x, y in changed if x0 <= x < x0 + width and y0 <= y < y0 + LINE_HEIGHT]
    if len(near) < 50:
        raise run.Failure("%s: nothing drawn at the caret (%d of %d changed pixels there)"
                          % (name, len(near), len(changed)))
    far = sorted(set(changed) - set(near))
    run.expect_equal(far[:10], [], "%s: pixels changed away from the caret (%d of %d)"
                     % (name, len(far), len(changed)))
    run.expect_equal(host.since(mark, "text"), [], "%s: changes of the field's text while composing" % name)
    return during


def expect_committed(host, mark, text, what):
    """The field's text becomes `text` once the input method commits."""
    report = host.wait_for(mark, "text", "with %r" % text, lambda r: r["text"] == text)
    run.expect_equal([r["text"] for r in host.since(mark, "text")][-1], report["text"], what)


def scenario_hangul(host, shots):
    """Keys typed as Korean reach the field composed ("gks" is 한, "rmf"
    글): a syllable being composed shows at the caret and nowhere else, and
    goes into the text only once committed, by the engine as the next
    syllable starts or by Escape."""
    hangul_mode(host)
    time.sleep(0.3)
    before = host.server.screenshot(os.path.join(shots, "before.ppm"))
    expect_composing_at_caret(host, shots, "first", before, "gks", 0, 30)
    mark = host.mark()
    type_slowly(host, "rmf")
    expect_committed(host, mark, "한", "text once the next syllable starts")
    mark = host.mark()
    host.keys(*HANGUL_COMMIT)
    expect_committed(host, mark, "한글", "text once the syllable is committed")

    # Now the caret has two syllables before it.
    time.sleep(0.3)
    before = host.server.screenshot(os.path.join(shots, "before_again.ppm"))
    expect_composing_at_caret(host, shots, "after_text", before, "gks", 30, 30)
    mark = host.mark()
    host.keys(*HANGUL_COMMIT)
    expect_committed(host, mark, "한글한", "text once that syllable is committed")


def scenario_hangul_words(host, shots):
    """Korean words typed with a space after each ("gks rmf " is 한 글 ):
    each space ends the syllable before it, and comes after it."""
    hangul_mode(host)
    mark = host.mark()
    type_slowly(host, "gks rmf ")
    expect_committed(host, mark, "한 글 ", "text of two words, each followed by a space")


def scenario_anthy(host, shots):
    """Japanese: romaji composes as kana ("nihongo" is にほんご), Space
    converts it (日本語), Space again shows the next candidate and Up
    goes back to the first; Return commits the chosen one. The field's text
    changes only then, and the composition shows at the caret throughout."""
    time.sleep(0.3)
    before = host.server.screenshot(os.path.join(shots, "before.ppm"))
    kana = expect_composing_at_caret(host, shots, "kana", before, "nihongo", 0, 120)
    first = expect_composing_at_caret(host, shots, "converted", before, ["space"], 0, 120)
    second = expect_composing_at_caret(host, shots, "next_candidate", before, ["space"], 0, 120)
    again = expect_composing_at_caret(host, shots, "first_again", before, ["Up"], 0, 120)
    if not changed_pixels(kana, first):
        raise run.Failure("converting did not change what is shown")
    if not changed_pixels(first, second):
        raise run.Failure("the next candidate did not change what is shown")
    run.expect_equal(changed_pixels(first, again)[:10], [], "pixels of the first candidate, chosen again")
    mark = host.mark()
    host.keys("Return")
    expect_committed(host, mark, "日本語", "text once the candidate is committed")


def scenario_pinyin(host, shots):
    """Chinese: pinyin ("zhongwen") composes, and choosing candidate 1
    commits 中文. The field's text changes only then, and the composition
    shows at the caret."""
    time.sleep(0.3)
    before = host.server.screenshot(os.path.join(shots, "before.ppm"))
    expect_composing_at_caret(host, shots, "pinyin", before, "zhongwen", 0, 200)
    mark = host.mark()
    host.keys("1")
    expect_committed(host, mark, "中文", "text once candidate 1 is chosen")


# Keys that commit a Hangul syllable: Escape commits (and switches to
# Latin; Shift+Space switches back). A key that the engine hands on after
# committing, such as Space, may reach the field before the committed
# syllable: over D-Bus SDL 3.2 always puts it first (or loses it, see
# DBUS_ENGINE_SETTINGS; the setup's SDL3 mends both, scenario_hangul_words),
# and over XIM it comes first now and then.
HANGUL_COMMIT = ["Escape", "shift+space"]

# name: (engine, the way IBus reaches luahost, scenario)
SCENARIOS = {
    "hangul_xim": ("hangul", "xim", scenario_hangul),
    "anthy_xim": ("anthy", "xim", scenario_anthy),
    "pinyin_xim": ("libpinyin", "xim", scenario_pinyin),
    "hangul_dbus": ("hangul", "dbus", scenario_hangul),
    "anthy_dbus": ("anthy", "dbus", scenario_anthy),
    "pinyin_dbus": ("libpinyin", "dbus", scenario_pinyin),
    "hangul_words_dbus": ("hangul", "dbus_forwarding", scenario_hangul_words),
    "hangul_words_unforwarded_dbus": ("hangul", "dbus", scenario_hangul_words),
    "hangul_address_dbus": ("hangul", "dbus_address", scenario_hangul),
}
PATHS = {"xim": (IBusXim, run.Host), "dbus": (IBusDBus, WestonHost),
         "dbus_forwarding": (IBusDBusForwarding, WestonHost), "dbus_address": (IBusDBusAddress, WestonHost)}


def run_one(name, binary):
    engine, path, scenario = SCENARIOS[name]
    server, host_class = PATHS[path]

    def body(host):
        host.start()
        await_input_method(host)
        # Screenshots are kept for a look when the scenario fails.
        shots = tempfile.mkdtemp(prefix="luahost-im-%s-" % name)
        try:
            scenario(host, shots)
        except run.Failure:
            print("screenshots kept in " + shots)
            raise
        shutil.rmtree(shots, ignore_errors=True)
        run.close_and_expect_clean_exit(host)

    return run.run_scenario(name, binary, SCRIPT, body, server=lambda: server(engine), host_class=host_class)


def in_own_session(argv):
    """Runs this script again inside a session bus of its own, with home,
    settings and cache folders of its own."""
    home = tempfile.mkdtemp(prefix="luahost-ibus-")
    try:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
                   LUAHOST_IBUS_SESSION="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return subprocess.run(["dbus-run-session", "--", sys.executable, *argv], env=env).returncode
    finally:
        # The desktop portals that the input method's programs and SDL start
        # leave the session with the bus, and may write a last folder as they
        # go. The document portal mounts a file system in the cache folder
        # (there is no runtime folder), which is dead once it has gone.
        deadline = time.monotonic() + 15
        while os.path.exists(home) and time.monotonic() < deadline:
            unmount_under(home)
            try:
                shutil.rmtree(home, ignore_errors=True)
            except OSError:
                pass  # a mount that has not gone yet
            time.sleep(0.5)


def unmount_under(folder):
    """Detaches the file systems mounted in `folder` (lazily: a dead FUSE
    mount cannot be asked to sync)."""
    with open("/proc/self/mountinfo") as table:
        points = [line.split()[4] for line in table]
    for point in points:
        point = point.encode().decode("unicode_escape")  # mountinfo writes spaces as \040
        if point.startswith(folder + os.sep):
            tool = ["fusermount3", "-u", "-z"] if shutil.which("fusermount3") else ["umount", "-l"]
            subprocess.run(tool + [point], stderr=subprocess.DEVNULL)


def main(argv):
    arguments = run.parse_arguments(argv, SCENARIOS, __doc__)
    if arguments is None:
        return 2
    if not os.environ.get("LUAHOST_IBUS_SESSION"):
        return in_own_session(argv)
    binary, names = arguments

    # A last line of defence against a hang: end the run ourselves, cleanly,
    # before ctest does.
    def overrun(signum, frame):
        raise run.Failure("the whole run took longer than %.0f s" % WHOLE_RUN_LIMIT)
    signal.signal(signal.SIGALRM, overrun)
    signal.alarm(int(WHOLE_RUN_LIMIT))
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(143))

    failures = 0
    started = time.monotonic()
    for name in names:
        if time.monotonic() - started > WHOLE_RUN_LIMIT:
            print("FAIL %s: not run, the whole run is over its time" % name)
            failures += 1
        elif not run_one(name, binary):
            failures += 1
    print("%d of %d scenarios passed in %.1f s" % (len(names) - failures, len(names), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
