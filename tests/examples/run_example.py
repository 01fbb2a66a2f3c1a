#!/usr/bin/env python3
"""Runs one example headless and fails on any error it prints.

Usage: run_example.py LUAHOST EXAMPLE.lua

The real binary runs a small wrapper script (written to a temporary
directory) on the dummy video driver. The wrapper loads the example with
dofile, then wraps its `update`: it counts frames, calls the example's input
callbacks once with ordinary arguments (keys, text, clicks, motion, wheel)
so that their code runs too, and quits after FRAMES frames. An error raised
anywhere in the example is printed by the host on standard error, which
must stay empty.
"""

import os
import subprocess
import sys
import tempfile

FRAMES = 40
POKE_FRAME = 10   # the input callbacks run in this frame, after a few plain ones

WRAPPER = r"""
dofile(%(example)s)

local exampleUpdate = update
local frames = 0

-- Each defined input callback once, as the host would call it.
local function poke()
  local calls = {
    { "onMouseMove", 400, 300 }, { "onMouseDown", 400, 300, 1 }, { "onMouseUp", 400, 300, 1 },
    { "onMouseDown", 20, 20, 3 }, { "onMouseUp", 20, 20, 3 }, { "onMouseWheel", 400, 300, 0, -1 },
    { "onKeyDown", "Tab" }, { "onKeyUp", "Tab" }, { "onKeyDown", "Return" }, { "onKeyUp", "Return" },
    { "onKeyDown", "Left" }, { "onKeyDown", "Right" }, { "onKeyDown", "Up" }, { "onKeyDown", "Down" },
    { "onKeyDown", "Space" }, { "onKeyDown", "A" }, { "onKeyUp", "A" }, { "onTextInput", "a" },
    { "onTouchDown", 1, 400, 300, 1 }, { "onTouchMove", 1, 410, 300, 10, 0 }, { "onTouchUp", 1, 410, 300 },
  }
  for i = 1, #calls do
    local call = calls[i]
    local callback = _G[call[1]]
    if type(callback) == "function" then
      callback(unpack(call, 2))
    end
  end
end

-- The frame count comes first, so that an error in the example's code
-- cannot keep the run from ending.
function update(dt)
  frames = frames + 1
  if frames == %(frames)d then
    print("frames " .. frames)
    quit()
  end
  if exampleUpdate then exampleUpdate(dt) end
  if frames == %(poke)d then poke() end
end
"""


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(argv):
    binary, example = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    with tempfile.TemporaryDirectory() as tmp:
        wrapper = os.path.join(tmp, "wrapper.lua")
        with open(wrapper, "w", encoding="utf-8") as f:
            f.write(WRAPPER % {"example": lua_string(example), "frames": FRAMES, "poke": POKE_FRAME})
        result = subprocess.run([binary, wrapper], env=env, cwd=tmp, capture_output=True,
                                text=True, timeout=60)
    sys.stdout.write(result.stdout)
    failures = []
    if result.returncode != 0:
        failures.append("exit status %d" % result.returncode)
    if result.stderr:
        failures.append("errors on standard error:\n" + result.stderr)
    if "[Lua] frames %d" % FRAMES not in result.stdout.splitlines():
        failures.append("the example did not run %d frames" % FRAMES)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
