#!/usr/bin/env python3
"""The clipboard and typed text as other X11 programs hand them over: the
real luahost on a private Xvfb with real xclip and xdotool processes, one
scenario per case (each on a fresh X server).

Usage: clipboard_e2e.py LUAHOST [SCENARIO ...]   (default all)

Uses the end-to-end runner's X server and host helpers (run.py).
"""

import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the path above comes first)

SCRIPT = "clipboard.lua"
HUGE = 20 * 1000 * 1000
JUST_UNDER = 16 * 1000 * 1000


def xclip_out(xvfb, target=None):
    """What another program pastes: xclip's reading of the clipboard."""
    args = ["xclip", "-o", "-selection", "clipboard"] + (["-t", target] if target else [])
    result = subprocess.run(args, env=xvfb.env(), capture_output=True, timeout=30)
    return result.returncode, result.stdout


class Requests:
    """The lines xclip -verbose prints, one per selection request it is
    about to wait for (TARGETS questions are not counted)."""

    def __init__(self, proc):
        self.lines = []
        self.reader = threading.Thread(target=self._read, args=(proc.stdout,), daemon=True)
        self.reader.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            self.lines.append(raw.decode("utf-8", "replace"))

    def served(self):
        return sum("Waiting for selection request number" in line for line in self.lines)


def xclip_in(xvfb, data, target=None):
    """Another program that owns the clipboard with `data` until it loses
    it; its .requests counts the transfers it served."""
    args = ["stdbuf", "-o0", "-e0", "xclip", "-selection", "clipboard", "-i", "-verbose"]
    if target:
        args += ["-t", target]
    proc = subprocess.Popen(args, env=xvfb.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, preexec_fn=run._die_with_parent)
    proc.requests = Requests(proc)
    proc.stdin.write(data)
    proc.stdin.close()
    deadline = time.monotonic() + run.STEP_TIMEOUT
    while time.monotonic() < deadline:  # owned once another client reads it
        if xclip_out(xvfb, target)[1] == data:
            return proc
        time.sleep(0.05)
    run.stop_process(proc)
    raise run.Failure("xclip did not take the clipboard")


class Owner:
    """Another program owning the clipboard as xclip cannot: the tests' own
    x11_clipboard_owner (see its opening comment), with `options` such as
    --no-targets or --trickle MS."""

    PROGRAM = os.environ.get("LUAHOST_CLIPBOARD_OWNER", "x11_clipboard_owner")

    def __init__(self, xvfb, text, *options):
        self.proc = subprocess.Popen([self.PROGRAM, *options, text], env=xvfb.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, preexec_fn=run._die_with_parent)
        self.output = Requests(self.proc)
        self._await_owned(1)

    def _await_owned(self, times):
        deadline = time.monotonic() + run.STEP_TIMEOUT
        while sum(line.strip() == "owned" for line in self.output.lines) < times:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise run.Failure("x11_clipboard_owner did not take the clipboard")
            time.sleep(0.02)

    def set(self, text):
        """New text, the clipboard taken anew by the same window."""
        owned = sum(line.strip() == "owned" for line in self.output.lines)
        self.proc.stdin.write(text.encode() + b"\n")
        self.proc.stdin.flush()
        self._await_owned(owned + 1)

    def stop(self):
        run.stop_process(self.proc)


def press(host, key, tag):
    mark = host.mark()
    host.keys(key)
    return host.wait_for(mark, tag, timeout=60)


def expect_alive(host):
    if host.proc.poll() is not None:
        raise run.Failure("luahost ended with status %d; stderr: %s" % (host.proc.returncode, host.errors))


# ---------------------------------------------------------------------------
# Scenarios

MIXED = "a😀b é שלום x🇫🇷y 👩‍💻 z"


# Bursts typed at xdotool's default pace, each character bound to a spare
# key for about 12 ms. The host learns each key's binding as it is made, on
# a thread of its own, so a burst arrives whole unless the machine is too
# busy (a build, other tests) for even that thread to fetch a binding in
# time; then characters are dropped and the loss reported, never replaced
# by others. The first burst is not counted (the first glyphs of each
# script are drawn then), but no burst may arrive with a character
# replaced. Whole bursts while the host reads no events at all are the
# held-frame scenario's.
TYPING_BURSTS = 4
ARRIVED_NEEDED = 0.8  # of the characters typed in the counted bursts
LOSS_NOTICE = "Typed characters were lost: the keyboard mapping changed faster than it could be read"


def is_subsequence(part, whole):
    rest = iter(whole)
    return all(char in rest for char in part)


def scenario_typing(host):
    """Characters that xdotool binds to a spare key for a moment, at its
    default pace, arrive: the host reads each key with its binding when it
    was pressed. A character whose binding could not be learnt in time is
    dropped and the loss reported, never replaced by another."""
    host.start()
    received = []
    for _ in range(TYPING_BURSTS + 1):
        host.keys("ctrl+a", "BackSpace")
        run.xdotool(host.server, "type", MIXED)
        received.append(host.state()["text"])
    for text in received:
        if not is_subsequence(text, MIXED):
            raise run.Failure("a burst arrived with characters replaced: typed %r, received %r" % (MIXED, text))
    arrived = sum(len(text) for text in received[1:])
    if arrived < ARRIVED_NEEDED * TYPING_BURSTS * len(MIXED):
        raise run.Failure("%d of %d characters arrived (%.0f%% needed); typed %r, received %r"
                          % (arrived, TYPING_BURSTS * len(MIXED), 100 * ARRIVED_NEEDED, MIXED, received))
    for text in received:
        if text != MIXED:
            print("  note: one burst arrived as %r" % text, flush=True)
    host.close()
    run.expect_equal(host.exit_status(), 0, "exit status after the window was closed")
    lost = any(text != MIXED for text in received)
    run.expect_equal(host.errors, [LOSS_NOTICE] if lost else [], "stderr of luahost")


def scenario_typing_in_held_frame(host):
    """Characters bound to a spare key for a moment while the host reads no
    events at all (a frame held by the script) arrive whole: what each key
    meant is taken from when it was pressed, not from when the host read it.
    Each key stays bound for 40 ms, time enough for the host's key watch on
    a busy machine; a host that looked keys up when it read them would get
    none of those characters."""
    host.start()
    waiting = xclip_in(host.server, b"wait")
    released = None
    try:
        mark = host.mark()
        host.keys("F11")
        host.wait_for(mark, "holding")
        run.xdotool(host.server, "type", "--delay", 40, MIXED)
        if host.since(mark, "held"):
            raise run.Failure("the frame was not held while typing")
        released = xclip_in(host.server, b"go")
        host.wait_for(mark, "held")
    finally:
        run.stop_process(waiting)
        if released:
            run.stop_process(released)
    run.expect_equal(host.state()["text"], MIXED, "text typed while the frame was held")
    host.close()
    run.expect_equal(host.exit_status(), 0, "exit status after the window was closed")
    run.expect_equal(host.errors, [], "stderr of luahost")


def scenario_too_big(host):
    """Text beyond what the X server takes in one request is refused: the
    host lives, the clipboard and the field keep what they had; text just
    under it goes across whole."""
    host.start()
    keeper = xclip_in(host.server, b"kept")
    try:
        run.expect_equal(press(host, "F7", "set")["ok"], False, "setClipboardText of 20 MB")
        run.expect_equal(xclip_out(host.server)[1], b"kept", "clipboard after the refusal")

        press(host, "F9", "filled")
        host.keys("ctrl+a", "ctrl+x")
        run.expect_equal(host.state()["size"], HUGE, "field size after Control+X of 20 MB")
        run.expect_equal(xclip_out(host.server)[1], b"kept", "clipboard after Control+X of 20 MB")
    finally:
        run.stop_process(keeper)

    run.expect_equal(press(host, "F10", "set")["ok"], True, "setClipboardText of 16 000 000 bytes")
    press(host, "F6", "painted")  # the claim on the clipboard has left with a frame's events
    status, pasted = xclip_out(host.server)
    run.expect_equal((status, len(pasted), pasted.strip(b"c")), (0, JUST_UNDER, b""),
                     "what another program pastes (status, size, other bytes)")
    run.close_and_expect_clean_exit(host)


def scenario_latin1(host):
    """Text offered only as STRING (ISO 8859-1) arrives as UTF-8, in a paste
    and through getClipboardText; text of another kind stays as it is."""
    host.start()
    owners = [xclip_in(host.server, b"caf\xe9", target="STRING")]
    try:
        clip = press(host, "F8", "clip")
        run.expect_equal((clip["has"], clip["text"]), (True, "café"), "(has, text) offered as STRING")
        host.keys("ctrl+v")
        run.expect_equal(host.state()["text"], "café", "field after pasting STRING text")

        # The same bytes: the first owner goes first, so the text read is
        # the second one's.
        run.stop_process(owners[0])
        owners.append(xclip_in(host.server, b"caf\xe9", target="text/plain"))
        clip = press(host, "F8", "clip")
        run.expect_equal((clip["size"], clip.raw.endswith("text=x:636166e9")), (4, True),
                         "(size, bytes as offered) of text/plain text")
    finally:
        for owner in owners:
            run.stop_process(owner)
    run.close_and_expect_clean_exit(host)


def scenario_asked_often(host):
    """Questions between two clipboard changes cost one transfer: F8 asks
    hasClipboardText and getClipboardText five times; then a new owner's
    text is read afresh."""
    host.start()
    big = b"d" * (20 * 1000 * 1000)  # more than one request: an incremental transfer
    owner = xclip_in(host.server, big)
    try:
        before = owner.requests.served()
        for _ in range(5):
            clip = press(host, "F8", "clip")
            run.expect_equal((clip["has"], clip["size"]), (True, len(big)), "(has, size) of 20 MB text")
        host.state()
        run.expect_equal(owner.requests.served() - before, 1, "transfers for five questions of each kind")

        second = xclip_in(host.server, b"next")
        try:
            clip = press(host, "F8", "clip")
            run.expect_equal((clip["has"], clip["text"]), (True, "next"), "(has, text) after a new copy")
        finally:
            run.stop_process(second)
    finally:
        run.stop_process(owner)
    run.close_and_expect_clean_exit(host)


def scenario_busy_owner(host):
    """A paste and getClipboardText while the program holding the clipboard
    is stopped give nothing after a while, and that program keeps its
    clipboard; once it runs again its text is read."""
    host.start()
    owner = xclip_in(host.server, b"precious text")
    try:
        time.sleep(0.3)  # the host has heard of the new owner
        os.kill(owner.pid, signal.SIGSTOP)
        try:
            clip = press(host, "F8", "clip")
            run.expect_equal((clip["has"], clip["text"]), (True, ""), "(has, text) of a stopped owner's clipboard")
            host.keys("ctrl+v")
            run.expect_equal(host.state()["text"], "", "field after a paste from a stopped owner")
        finally:
            os.kill(owner.pid, signal.SIGCONT)
        run.expect_equal(xclip_out(host.server), (0, b"precious text"), "(status, text) of the clipboard")
        run.expect_equal(owner.poll(), None, "exit status of the program holding the clipboard")
        run.expect_equal(press(host, "F8", "clip")["text"], "precious text", "text once the owner runs again")
    finally:
        run.stop_process(owner)
    run.close_and_expect_clean_exit(host)


def scenario_unlisted_owner(host):
    """An owner that does not say what it offers (it refuses TARGETS), after
    one that offered only an image, still gives its text: to a question, a
    paste and hasClipboardText. Bytes such an owner types as an image are
    not text."""
    host.start()
    image = Owner(host.server, "\u2030PNG", "--no-targets", "--type", "image/png")
    try:
        time.sleep(0.3)
        clip = press(host, "F8", "clip")
        run.expect_equal((clip["has"], clip["text"]), (False, ""), "(has, text) of an unlisted image")
    finally:
        image.stop()
    image = xclip_in(host.server, b"\x89PNG not really", target="image/png")
    try:
        time.sleep(0.3)  # the host has heard what the image's owner offers
        clip = press(host, "F8", "clip")
        run.expect_equal((clip["has"], clip["text"]), (False, ""), "(has, text) of an image")
        owner = Owner(host.server, "plain words", "--no-targets")
        try:
            time.sleep(0.3)
            clip = press(host, "F8", "clip")
            run.expect_equal((clip["has"], clip["text"]), (True, "plain words"), "(has, text) of an unlisted owner")
            host.keys("ctrl+v")
            run.expect_equal(host.state()["text"], "plain words", "field after pasting from it")
        finally:
            owner.stop()
    finally:
        run.stop_process(image)
    run.close_and_expect_clean_exit(host)


def scenario_slow_owner(host):
    """An owner that hands its text over a byte every 0.8 s (20 bytes, 16 s
    in all) holds the host up for one deadline, not the whole transfer: the
    question gives up with no text, and the owner keeps its clipboard."""
    host.start()
    owner = Owner(host.server, "twenty bytes of text", "--trickle", "800")
    try:
        time.sleep(0.3)
        clip = press(host, "F8", "clip")
        run.expect_equal((clip["has"], clip["text"]), (True, ""), "(has, text) of a slow owner")
        expect_alive(host)
        run.expect_equal(owner.proc.poll(), None, "exit status of the slow owner")
    finally:
        owner.stop()
    run.close_and_expect_clean_exit(host)


def scenario_same_owner(host):
    """An owner that changes its text and keeps the clipboard: the next
    question reads the new text, not what was kept of the old."""
    host.start()
    owner = Owner(host.server, "first")
    try:
        run.expect_equal(press(host, "F8", "clip")["text"], "first", "text of the owner")
        owner.set("second")
        deadline = time.monotonic() + 10
        text = None
        while text != "second" and time.monotonic() < deadline:
            time.sleep(0.1)
            text = press(host, "F8", "clip")["text"]
        run.expect_equal(text, "second", "text once the owner changed it")
    finally:
        owner.stop()
    run.close_and_expect_clean_exit(host)


def scenario_demo_idle(host):
    """The demo asks for the clipboard only when the user acts: a program
    that holds it and is stopped for 1.5 s while nobody touches the demo
    keeps it."""
    host.wait_for_line("Loaded script: " + run.DEMO_SCRIPT, timeout=20)
    host.start(ready=False)
    owner = xclip_in(host.server, b"precious text")
    try:
        time.sleep(0.5)  # the demo has heard of the new owner
        os.kill(owner.pid, signal.SIGSTOP)
        time.sleep(1.5)
        os.kill(owner.pid, signal.SIGCONT)
        expect_alive(host)
        run.expect_equal(xclip_out(host.server), (0, b"precious text"), "(status, text) of the clipboard")
        run.expect_equal(owner.poll(), None, "exit status of the program holding the clipboard")
    finally:
        run.stop_process(owner)
    run.close_and_expect_clean_exit(host)


SCENARIOS = {"typing": scenario_typing, "typing_in_held_frame": scenario_typing_in_held_frame, "too_big": scenario_too_big, "latin1": scenario_latin1,
             "asked_often": scenario_asked_often, "busy_owner": scenario_busy_owner,
             "demo_idle": scenario_demo_idle, "unlisted_owner": scenario_unlisted_owner,
             "slow_owner": scenario_slow_owner, "same_owner": scenario_same_owner}
SCRIPTS = {"demo_idle": run.DEMO_SCRIPT}


def main(argv):
    arguments = run.parse_arguments(argv, SCENARIOS, __doc__)
    if arguments is None:
        return 2
    binary, names = arguments
    failures = 0
    for name in names:
        if not run.run_scenario(name, binary, SCRIPTS.get(name, SCRIPT), SCENARIOS[name]):
            failures += 1
    print("%d of %d scenarios passed" % (len(names) - failures, len(names)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
