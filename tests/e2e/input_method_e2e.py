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
TEXT_ORIGIN = (48, 46)  # the field's position (40, 40) plus its padding
LINE_HEIGHT = 30        # a line of the 18-point font, with room for the underline


# What an engine is set to in the run's own settings (dconf) before IBus
# starts: Anthy starts in its Latin mode unless told to start in Hiragana.
ENGINE_SETTINGS = {
    "anthy": [("org.freedesktop.ibus.engine.anthy.common", "input-mode", "0")],
}


class IBusXvfb(run.Xvfb):
    """A private Xvfb served by an IBus of its own over XIM, in `engine`.
    env() is the host's: XIM only, with IBus's D-Bus address out of reach."""

    def __init__(self, engine, xmodifiers="@im=ibus"):
        super().__init__()
        self.engine, self.xmodifiers = engine, xmodifiers
        self.host_config = tempfile.mkdtemp(prefix="luahost-im-host-")
        for schema, key, value in ENGINE_SETTINGS.get(engine, []):
            if not self._run(self.ibus_env(), "gsettings", "set", schema, key, value):
                raise run.Failure("could not set %s %s for the %s engine" % (schema, key, engine))
        self.ibus = subprocess.Popen(["ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable",
                                      "--replace"],
                                     env=self.ibus_env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        # Ready once the engine is chosen and its XIM server is announced on
        # the root window (a program started before finds no input method).
        deadline = time.monotonic() + 3 * run.STEP_TIMEOUT
        # (Setting the engine may answer with a failure while an engine that
        # starts slowly comes up, and still take effect: the engine in use
        # is what counts.)
        while not (self.ibus_command("engine", engine) is not None
                   and self.ibus_command("engine").strip() == engine
                   and "@server=ibus" in self._run(self.ibus_env(), "xprop", "-root", "XIM_SERVERS")):
            if time.monotonic() > deadline or self.ibus.poll() is not None:
                self.stop()
                raise run.Failure("IBus did not serve the display in its %s engine" % engine)
            time.sleep(0.2)

    @staticmethod
    def _run(env, *command):
        """The command's output, or "" when it fails."""
        result = subprocess.run(command, env=env, capture_output=True, text=True)
        return result.stdout or "ok" if result.returncode == 0 else ""

    def ibus_command(self, *args):
        return self._run(self.ibus_env(), "ibus", *args)

    def ibus_env(self):
        env = super().env()
        # The engines are the distribution's: Anthy's is a Python program
        # that needs the distribution's python3 (with its GObject bindings),
        # not one that a user's PATH may put first.
        env.update(LANG="C.UTF-8", PATH="/usr/bin:/bin:" + env.get("PATH", ""))
        return env

    def env(self):
        env = self.ibus_env()
        for name in ("DBUS_SESSION_BUS_ADDRESS", "IBUS_ADDRESS", "SDL_IM_MODULE"):
            env.pop(name, None)
        env.update(XMODIFIERS=self.xmodifiers, XDG_CONFIG_HOME=self.host_config)
        return env

    def stop(self):
        # IBus starts its XIM server and engines as children: the whole group goes.
        try:
            os.killpg(self.ibus.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        run.stop_process(self.ibus)
        shutil.rmtree(self.host_config, ignore_errors=True)
        super().stop()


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
    """Switches the Hangul engine from its first, Latin mode to Hangul with
    Shift+Space."""
    for _ in range(5):
        host.keys("shift+space")
        time.sleep(0.3)
        type_slowly(host, "r ")
        in_hangul = host.state()["text"].endswith("\u3131 ")
        host.keys("ctrl+a", "BackSpace")
        run.expect_equal(host.state()["text"], "", "text after Control+A and Backspace")
        if in_hangul:
            return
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
    """Keys typed as Korean reach the field composed ("gksrmf " is "한글 ");
    a syllable being composed shows at the caret and nowhere else, and goes
    into the text only once committed."""
    hangul_mode(host)
    mark = host.mark()
    type_slowly(host, "gksrmf ")
    expect_committed(host, mark, "한글 ", "text typed as Korean")

    time.sleep(0.3)
    before = host.server.screenshot(os.path.join(shots, "before.ppm"))
    # Two syllables and a space come before the caret; one syllable after it.
    expect_composing_at_caret(host, shots, "composing", before, "gks", 38, 30)
    mark = host.mark()
    host.keys("space")
    expect_committed(host, mark, "한글 한 ", "text once the syllable is committed")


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


# name: (engine, how the input method reaches luahost, what is typed)
SCENARIOS = {
    "hangul_xim": ("hangul", "xim", scenario_hangul),
    "anthy_xim": ("anthy", "xim", scenario_anthy),
    "pinyin_xim": ("libpinyin", "xim", scenario_pinyin),
}
SERVERS = {"xim": IBusXvfb}


def run_one(name, binary):
    engine, path, scenario = SCENARIOS[name]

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

    return run.run_scenario(name, binary, SCRIPT, body, server=lambda: SERVERS[path](engine))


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
        # The desktop portals that the input method's programs start leave
        # the session with the bus, and may write a last folder as they go.
        deadline = time.monotonic() + 5
        while os.path.exists(home) and time.monotonic() < deadline:
            shutil.rmtree(home, ignore_errors=True)
            time.sleep(0.5)


def main(argv):
    arguments = run.parse_arguments(argv, SCENARIOS, __doc__)
    if arguments is None:
        return 2
    if not os.environ.get("LUAHOST_IBUS_SESSION"):
        return in_own_session(argv)
    binary, names = arguments
    failures = 0
    started = time.monotonic()
    for name in names:
        if not run_one(name, binary):
            failures += 1
    print("%d of %d scenarios passed in %.1f s" % (len(names) - failures, len(names), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
