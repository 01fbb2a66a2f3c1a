#!/usr/bin/env python3
"""Text composed through a real input method: IBus with its Hangul engine,
serving a private Xvfb over XIM, typed into by xdotool, with the real
luahost on clipboard.lua (one focused multi-line field at 40, 40; F5
reports its text). The run has a session bus of its own (dbus-run-session)
and its own settings and cache folders, so the input method's settings
(dconf) never touch the user's; all of it ends with the run.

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

SCRIPT = "clipboard.lua"
FIELD = (40, 40, 600, 300)
TEXT_ORIGIN = (48, 46)  # the field's position plus its padding


class IBusXvfb(run.Xvfb):
    """A private Xvfb served by an IBus of its own, in the Hangul engine."""

    def __init__(self):
        super().__init__()
        self.ibus = subprocess.Popen(["ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable",
                                      "--replace"],
                                     env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        # Ready once the engine is chosen and its XIM server is announced on
        # the root window (a program started before finds no input method).
        deadline = time.monotonic() + 3 * run.STEP_TIMEOUT
        while not (self._run("ibus", "engine", "hangul")
                   and "@server=ibus" in self._run("xprop", "-root", "XIM_SERVERS")):
            if time.monotonic() > deadline or self.ibus.poll() is not None:
                self.stop()
                raise run.Failure("IBus did not serve the display in its Hangul engine")
            time.sleep(0.2)

    def _run(self, *command):
        """The command's output, or "" when it fails."""
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True)
        return result.stdout or "ok" if result.returncode == 0 else ""

    def env(self):
        env = super().env()
        env.update(XMODIFIERS="@im=ibus", LANG="C.UTF-8")
        return env

    def stop(self):
        # IBus starts its XIM server and engines as children: the whole group goes.
        try:
            os.killpg(self.ibus.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        run.stop_process(self.ibus)
        super().stop()


def hangul_mode(host):
    """Waits until keys pass through the input method (it connects to the
    window and starts its engine as the window gets the focus, and keys
    sent before are lost), then switches the engine from its first, Latin
    mode to Hangul with Shift+Space."""
    deadline = time.monotonic() + 3 * run.STEP_TIMEOUT
    while True:
        mark = host.mark()
        host.keys("F5")
        try:
            host.wait_for(mark, "state", timeout=1)
            break
        except run.Failure:
            if time.monotonic() > deadline:
                raise run.Failure("keys did not pass through the input method")
    for _ in range(5):
        host.keys("shift+space")
        time.sleep(0.3)
        run.xdotool(host.server, "type", "--delay", "60", "r ")
        in_hangul = host.state()["text"].endswith("\u3131 ")
        host.keys("ctrl+a", "BackSpace")
        if in_hangul:
            return
    raise run.Failure("the input method did not switch to Hangul")


def changed_pixels(before, after):
    return [(x, y) for y in range(before.height) for x in range(before.width)
            if before.at(x, y) != after.at(x, y)]


def scenario_hangul(host):
    """Keys typed as Korean reach the field composed ("gksrmf " is "한글 ");
    a syllable being composed shows at the caret and nowhere else, and goes
    into the text only once committed."""
    host.start()
    hangul_mode(host)
    run.xdotool(host.server, "type", "--delay", "60", "gksrmf ")
    run.expect_equal(host.state()["text"], "한글 ", "text typed as Korean")

    # The state is read (F5) only after the screenshots: any key that is
    # not the input method's commits the syllable.
    with tempfile.TemporaryDirectory() as shots:
        time.sleep(0.3)
        before = host.server.screenshot(os.path.join(shots, "before.ppm"))
        run.xdotool(host.server, "type", "--delay", "60", "gks")
        time.sleep(0.5)
        during = host.server.screenshot(os.path.join(shots, "during.ppm"))
    changed = changed_pixels(before, during)
    if not changed:
        raise run.Failure("nothing was drawn while composing")
    left, top = host.origin()
    x0, y0 = left + TEXT_ORIGIN[0], top + TEXT_ORIGIN[1]
    # Two syllables and a space come before the caret; one syllable after it.
    far = [(x, y) for x, y in changed if not (x0 + 20 <= x < x0 + 80 and y0 <= y < y0 + 30)]
    run.expect_equal(far, [], "pixels changed away from the caret (of %d changed)" % len(changed))
    host.keys("space")
    run.expect_equal(host.state()["text"], "한글 한 ", "text once the syllable is committed")
    run.close_and_expect_clean_exit(host)


SCENARIOS = {"hangul": scenario_hangul}


def in_own_session(argv):
    """Runs this script again inside a session bus of its own, with settings
    and cache folders of its own."""
    home = tempfile.mkdtemp(prefix="luahost-ibus-")
    try:
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home, LUAHOST_IBUS_SESSION="1")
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
    for name in names:
        if not run.run_scenario(name, binary, SCRIPT, SCENARIOS[name], server=IBusXvfb):
            failures += 1
    print("%d of %d scenarios passed" % (len(names) - failures, len(names)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
