#!/usr/bin/env python3
"""What a script's drawing calls cost against the same scene in C++.

    tools/scene_cost.py [BUILD_DIR]    (default: build)

Runs bench/busy_frame.lua (2,000 rectangles and 2,000 short strings a frame)
in BUILD_DIR/luahost and the same scene written straight against SDL3 and
SDL3_ttf (BUILD_DIR/bench/busy_frame_native), which shapes every string
every frame (and, for reference, the same keeping each string's text object
from the first frame: the least drawing kept objects costs), each under
valgrind's callgrind for SHORT and for LONG frames,
on SDL's dummy video driver with the software renderer; and the scene whose
strings all change every frame (bench/busy_frame_changing.lua), where no
shaped text kept from an earlier frame is drawn again. Instructions per
frame are the difference of the two runs divided by LONG - SHORT, so
start-up and shutdown cancel out. Instruction counts, unlike CPU time on a
shared machine, come out the same run after run. Prints one line per
program and the ratios; exits with status 1 when the script costs more than
LIMIT times the C++ scene, or the changing scene more than CHANGING_LIMIT
times it.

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
CHANGING_SCENE = os.path.join(ROOT, "bench", "busy_frame_changing.lua")
SHORT, LONG = 10, 20
# The script draws the text objects it kept from earlier frames; the C++
# scene shapes every string every frame. Drawing kept objects costs at
# least about 0.593 of that (the C++ scene keeping them: the renderer's work
# on every glyph), and the script's compiled calls add about 0.007. The
# scene whose strings all change keeps nothing it draws again: at most 1.05
# times its cost before strings were kept (1.22 of the C++ scene).
LIMIT = 0.60
CHANGING_LIMIT = 1.28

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
        def script(scene, tag):
            def command(frames):
                wrapper = os.path.join(tmp, "%s_%d.lua" % (tag, frames))
                with open(wrapper, "w") as f:
                    f.write(WRAPPER.format(frames=frames, scene=scene))
                return [luahost, wrapper]
            return command

        print("scene_cost: counting instructions under callgrind (a few minutes) ...", file=sys.stderr, flush=True)
        from_script = per_frame(script(SCENE, "same"), tmp, "script")
        changing = per_frame(script(CHANGING_SCENE, "changing"), tmp, "changing")
        from_cpp = per_frame(lambda frames: [native, str(frames)], tmp, "native")
        from_cpp_kept = per_frame(lambda frames: [native, str(frames), "kept"], tmp, "native-kept")
    ratio = from_script / from_cpp
    changing_ratio = changing / from_cpp
    print("2,000 rects + 2,000 strings, instructions per frame (callgrind, frames %d to %d):" % (SHORT, LONG))
    print("  C++ through SDL3 and SDL3_ttf  %6.1f M" % (from_cpp / 1e6))
    print("  the same, text objects kept    %6.1f M   (%.3f of C++)" % (from_cpp_kept / 1e6, from_cpp_kept / from_cpp))
    print("  script through luahost         %6.1f M" % (from_script / 1e6))
    print("  the same, every string new     %6.1f M" % (changing / 1e6))
    print("  script / C++                   %6.4f  (limit %.2f)" % (ratio, LIMIT))
    print("  every string new / C++         %6.4f  (limit %.2f)" % (changing_ratio, CHANGING_LIMIT))
    return 0 if ratio <= LIMIT and changing_ratio <= CHANGING_LIMIT else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
