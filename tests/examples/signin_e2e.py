#!/usr/bin/env python3
"""The sign-in example under a private Xvfb with real typing: Enter on the
empty form gives the validation message, Tab moves on to the email field,
Enter signs in, Escape quits cleanly.

Usage: signin_e2e.py LUAHOST SIGNIN_SCRIPT

Uses the end-to-end runner's X server and host helpers (tests/e2e/run.py).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run  # noqa: E402  (the path above comes first)


def scenario(host, script):
    host.wait_for_line("Loaded script: " + script, timeout=20)
    host.start(ready=False, title="^Sign in$")
    host.keys("Return")
    host.wait_for_line("[Lua] not signed in: Please enter your name.")
    host.type("Ada Lovelace")
    host.keys("Tab")
    host.type("ada@analytical")
    host.keys("Return")
    host.wait_for_line("[Lua] not signed in: That email address does not look right.")
    host.type(".engine")
    host.keys("Return")
    host.wait_for_line("[Lua] signed in: Ada Lovelace <ada@analytical.engine>")
    host.keys("Escape")
    run.expect_equal(host.exit_status(), 0, "exit status after Escape")
    run.expect_equal(host.errors, [], "stderr of luahost")


def main(argv):
    binary, script = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    xvfb = run.Xvfb()
    host = None
    try:
        host = run.Host(binary, script, xvfb)
        scenario(host, script)
    except (run.Failure, OSError) as error:
        print("FAIL: %s" % error)
        if host is not None:
            print("  luahost stdout:", *host.lines[-30:], sep="\n    ")
            print("  luahost stderr:", *host.errors[-30:], sep="\n    ")
        return 1
    finally:
        if host is not None:
            host.stop()
        xvfb.stop()
    print("PASS signin")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
