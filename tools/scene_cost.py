#!/usr/bin/env python3
"""What a script's drawing calls cost against the same scene in C++.

    tools/scene_cost.py [BUILD_DIR]    (default: build)

Runs bench/busy_frame.lua (2,000 rectangles and 2,000 short strings a frame)
in BUILD_DIR/luahost and the same scene written straight against SDL3 and
SDL3_ttf (BUILD_DIR/bench/busy_frame_native), each under valgrind's
callgrind for SHORT and for LONG frames, on SDL's dummy video driver with the
software renderer. Instructions per frame are the difference of the two
runs divided by LONG - SHORT, so start-up and shutdown cancel out.
Instruction counts, unlike CPU time on a shared machine, come out the same
run after run. Prints one line per program and the ratio; exits with status
1 when the script costs more than LIMIT times the C++ scene.

Only the Python standard library is used.
"""

import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENE = os.path.join(ROOT, "bench", "busy_frame.lua")
SHORT, LONG = 10, 20
LIMIT = 1.03

# Quits after a fixed number of frames.
WRAPPER = """\
local limit, frames = {frames}, 0
dofile([==[{scene}]==])
function update()
  frames = frames + 1
  if frames >= limit then quit() end
end
"""


def instructions(command, tmp, tag):
    """Instructions callgrind counts for the whole run of `command`."""
    out = os.path.join(tmp, "callgrind.%s" % tag)
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                          env=env, cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        raise SystemExit("scene_cost: %s failed:\n%s" % (" ".join(command), done.stderr))
    return int(found.group(1))


def per_frame(make_command, tmp, tag):
    with ThreadPoolExecutor(max_workers=2) as pool:
        short, long = pool.map(lambda n: instructions(make_command(n), tmp, "%s.%d" % (tag, n)), (SHORT, LONG))
    return (long - short) / (LONG - SHORT)


def main(argv):
    build = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build"))
    luahost = os.path.join(build, "luahost")
    native = os.path.join(build, "bench", "busy_frame_native")
    with tempfile.TemporaryDirectory(prefix="luahost-scene-") as tmp:
        def script(frames):
            wrapper = os.path.join(tmp, "frames_%d.lua" % frames)
            with open(wrapper, "w") as f:
                f.write(WRAPPER.format(frames=frames, scene=SCENE))
            return [luahost, wrapper]

        print("scene_cost: counting instructions under callgrind (a few minutes) ...", file=sys.stderr, flush=True)
        from_script = per_frame(script, tmp, "script")
        from_cpp = per_frame(lambda frames: [native, str(frames)], tmp, "native")
    ratio = from_script / from_cpp
    print("2,000 rects + 2,000 strings, instructions per frame (callgrind, frames %d to %d):" % (SHORT, LONG))
    print("  C++ through SDL3 and SDL3_ttf  %6.1f M" % (from_cpp / 1e6))
    print("  script through luahost         %6.1f M" % (from_script / 1e6))
    print("  script / C++                   %6.3f   (limit %.2f)" % (ratio, LIMIT))
    return 0 if ratio <= LIMIT else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
