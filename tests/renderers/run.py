#!/usr/bin/env python3
"""The pixel tests of the GPU renderers on a private Xvfb with Mesa.

Usage: run.py RENDERER_TESTS VULKAN_PROBE [GTEST_ARGS ...]

Starts an X server (the end-to-end runner's, tests/e2e/run.py), runs the
vulkan probe and then the pixel tests on it with SDL's x11 video driver.
The renderers tested are opengl, opengles2, gpu and vulkan; a probe that
dies (Mesa's lavapipe under SDL's vulkan renderer does) makes the tests skip
vulkan with the probe's outcome as the reason.
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run  # noqa: E402  (the path above comes first)

RENDERERS = "opengl,opengles2,gpu,vulkan"
PROBE_TIMEOUT = 30


def vulkan_skip_reason(probe, env):
    """None when a filled rectangle draws on SDL's vulkan renderer."""
    try:
        done = subprocess.run([probe], env=env, timeout=PROBE_TIMEOUT,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except subprocess.TimeoutExpired:
        return "the vulkan probe (one filled rectangle) hung"
    if done.returncode == 0:
        return None
    if done.returncode < 0:
        name = signal.Signals(-done.returncode).name
        return ("the driver dies (%s) on one filled rectangle under SDL's vulkan "
                "renderer, with no code of ours (tests/renderers/vulkan_fill_rect.cpp)" % name)
    return "no vulkan renderer: " + done.stderr.decode(errors="replace").strip()


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tests, probe = argv[1], argv[2]
    xvfb = run.Xvfb()
    try:
        env = xvfb.env()
        env["LUAHOST_RENDERERS"] = RENDERERS
        reason = vulkan_skip_reason(probe, env)
        if reason:
            print("vulkan skipped: " + reason)
            env["LUAHOST_SKIP_VULKAN"] = reason
        return subprocess.call([tests] + argv[3:], env=env)
    finally:
        xvfb.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
