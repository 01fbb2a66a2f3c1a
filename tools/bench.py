#!/usr/bin/env python3
"""Runs every benchmark and prints one table.

    tools/bench.py [BUILD_DIR [LUAHOST_BENCH_ARGS ...]]    (default: build)

Two kinds of figures:

1. The micro-benchmarks of bench/*_bench.cpp (Google Benchmark, the
   luahost_bench executable): wall and CPU time per iteration, plus each
   benchmark's own counters (time per call, bytes per second, ...).
   Extra arguments, such as --benchmark_filter=Text, go to luahost_bench.

2. The whole program: BUILD_DIR/luahost on SDL's dummy video driver with the
   software renderer, running a script for a fixed number of frames. The
   figure is CPU time (user + system, every thread) per frame, taken while
   the program runs: the script reports frame FIRST and frame LAST, and
   at each report the runner reads the process's CPU time from the
   scheduler's nanosecond counts; the difference over LAST - FIRST frames
   leaves start-up and shutdown out. The fixed 16 ms delay at the end of
   each frame is spent asleep and costs no CPU. Each scene runs REPEATS
   times; the row shows the median, and its notes the lowest and the
   highest of the runs. Wall time per frame, which does include the delay,
   is shown beside it (the median), and so is the peak memory (resident
   set) of the runs.

Only the Python standard library is used.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIRST, LAST = 30, 150
REPEATS = 5
TEXT_FIELD = os.path.join(ROOT, "bench", "text_field.lua")
EMPTY = os.path.join(ROOT, "bench", "empty.lua")
# (name, scene, Lua run before the scene)
PROGRAM_SCENES = [
    ("program: 2,000 rects + 2,000 strings", os.path.join(ROOT, "bench", "busy_frame.lua"), ""),
    ("program: demo (scripts/main.lua)", os.path.join(ROOT, "scripts", "main.lua"), ""),
    ("program: empty script", EMPTY, ""),
    ("program: field, 50 lines", TEXT_FIELD, 'FIELD, FIELD_LINES = "lines", 50'),
    ("program: field, 100,000 lines", TEXT_FIELD, 'FIELD, FIELD_LINES = "lines", 100000'),
    ("program: field, 1,000,000 lines", TEXT_FIELD, 'FIELD, FIELD_LINES = "lines", 1000000'),
    ("program: field, one 1 MB line", TEXT_FIELD, 'FIELD, FIELD_BYTES = "long", 1000000'),
    ("program: single-line field, 1 MB", TEXT_FIELD, 'FIELD, FIELD_BYTES = "single", 1000000'),
]

# Runs a scene, reports frames FIRST and LAST on stdout and quits after
# LAST; the scene's own update, if any, still runs first in every frame.
MARK = b"[Lua] bench-frame "
WRAPPER = """\
local frames = 0
{prelude}
dofile([==[{scene}]==])
local sceneUpdate = update
function update(dt)
  if sceneUpdate then sceneUpdate(dt) end
  frames = frames + 1
  if frames == {first} or frames == {last} then print("bench-frame " .. frames) end
  if frames >= {last} then quit() end
end
"""


def log(message):
    print(message, file=sys.stderr, flush=True)


def format_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if abs(seconds) >= scale or unit == "ns":
            value = seconds / scale
            return ("%.3g" % value if value < 100 else "%.0f" % value) + " " + unit
    return "0"


def format_count(value):
    for suffix, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if abs(value) >= scale:
            return "%.3g%s" % (value / scale, suffix)
    return "%g" % value


# ---------------------------------------------------------------------------
# Google Benchmark

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time",
    "cpu_time", "time_unit", "error_occurred", "error_message", "aggregate_name",
    "aggregate_unit", "label",
}


def micro_benchmarks(build, extra_args):
    binary = os.path.join(build, "bench", "luahost_bench")
    if not os.access(binary, os.X_OK):
        raise SystemExit("bench: %s not found; build with -DLUAHOST_BENCHMARKS=ON" % binary)
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        out = os.path.join(tmp, "results.json")
        log("bench: running %s ..." % os.path.relpath(binary, ROOT))
        # The benchmarks start Applications, which print their start-up
        # lines on stdout; the results come through the JSON file.
        result = subprocess.run([binary, "--benchmark_out=" + out, "--benchmark_out_format=json",
                                 *extra_args],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0 or not os.path.exists(out):
            sys.stderr.write(result.stderr)
            raise SystemExit("bench: luahost_bench failed (status %d)" % result.returncode)
        with open(out) as f:
            report = json.load(f)
    rows = []
    for bench in report["benchmarks"]:
        name = bench["name"][3:] if bench["name"].startswith("BM_") else bench["name"]
        if bench.get("label"):
            notes = [bench["label"]]
        else:
            notes = []
        if bench.get("error_occurred"):
            rows.append((name, "-", "-", "-", "error: " + bench.get("error_message", "")))
            continue
        unit = UNIT_SECONDS[bench.get("time_unit", "ns")]
        for key, value in bench.items():
            if key in STANDARD_FIELDS or not isinstance(value, (int, float)):
                continue
            if key == "per_call":
                notes.append("%s/call" % format_time(value))
            elif key == "bytes_per_second":
                notes.append("%s/s" % format_count(value).replace("M", " MB").replace("G", " GB").replace("k", " kB"))
            elif key == "items_per_second":
                notes.append("%s items/s" % format_count(value))
            else:
                notes.append("%s=%s" % (key, format_count(value)))
        rows.append((name, format_time(bench["real_time"] * unit), format_time(bench["cpu_time"] * unit),
                     str(bench["iterations"]), ", ".join(notes)))
    return rows


# ---------------------------------------------------------------------------
# The whole program

def cpu_seconds(pid):
    """CPU time so far of every thread of process `pid` (the first field of
    /proc/PID/task/TID/schedstat, in nanoseconds)."""
    total = 0
    task_dir = "/proc/%d/task" % pid
    for task in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that has just ended
    return total / 1e9


def run_frames(luahost, scene, prelude, tmp):
    """(cpu seconds, wall seconds) per frame from frame FIRST to frame LAST of
    one luahost run, and the run's peak resident bytes."""
    wrapper = os.path.join(tmp, "frames.lua")
    with open(wrapper, "w") as f:
        f.write(WRAPPER.format(first=FIRST, last=LAST, scene=scene, prelude=prelude))
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    error_path = os.path.join(tmp, "stderr.txt")
    marks = []
    with open(error_path, "wb") as error_file:
        proc = subprocess.Popen([luahost, wrapper], cwd=ROOT, env=env,
                                stdout=subprocess.PIPE, stderr=error_file)
        for line in proc.stdout:
            if line.startswith(MARK):
                marks.append((cpu_seconds(proc.pid), time.monotonic()))
        proc.stdout.close()
        # wait4 gives this child's own resource usage.
        _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    with open(error_path, encoding="utf-8", errors="replace") as f:
        errors = f.read().strip()
    if proc.returncode != 0 or errors or len(marks) != 2:
        raise SystemExit("bench: %s ended with status %d after %d of 2 frame reports:\n%s"
                         % (scene, proc.returncode, len(marks), errors))
    (cpu_first, wall_first), (cpu_last, wall_last) = marks
    frames = LAST - FIRST
    return (cpu_last - cpu_first) / frames, (wall_last - wall_first) / frames, usage.ru_maxrss * 1024


def whole_program(build):
    luahost = os.path.join(build, "luahost")
    rows = []
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        for name, scene, prelude in PROGRAM_SCENES:
            log("bench: running luahost on %s ..." % name[len("program: "):])
            cpu, wall, peak = [], [], []
            for _ in range(REPEATS):
                run_cpu, run_wall, run_peak = run_frames(luahost, scene, prelude, tmp)
                cpu.append(run_cpu)
                wall.append(run_wall)
                peak.append(run_peak)
            rows.append((name, format_time(statistics.median(wall)), format_time(statistics.median(cpu)),
                         "%d x %d frames" % (REPEATS, LAST - FIRST),
                         "CPU/frame without the 16 ms delay: median of %d runs, %s to %s; peak memory %s"
                         % (REPEATS, format_time(min(cpu)), format_time(max(cpu)),
                            format_count(max(peak)).replace("M", " MB").replace("G", " GB"))))
    return rows


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "unspecified"
    except OSError:
        pass
    return "unknown"


def main(argv):
    build = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build"))
    rows = micro_benchmarks(build, argv[2:]) + whole_program(build)

    header = ("Benchmark", "Wall", "CPU", "Runs", "Notes")
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    rule = "-" * (sum(widths) + 2 * (len(widths) - 1))
    print("luahost benchmarks: %s build in %s, %d CPUs"
          % (build_type(build), os.path.relpath(build, ROOT), os.cpu_count() or 0))
    print(rule)
    aligned = lambda row: "  ".join(
        cell.ljust(width) if i in (0, 4) else cell.rjust(width)
        for i, (cell, width) in enumerate(zip(row, widths))).rstrip()
    print(aligned(header))
    print(rule)
    for row in rows:
        print(aligned(row))
    print(rule)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
