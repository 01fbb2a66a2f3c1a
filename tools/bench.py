#!/usr/bin/env python3
"""Runs every benchmark and prints one table.

    tools/bench.py [BUILD_DIR] [--rows WORDS] [--list] [--frames FIRST,LAST]
                   [--repeats N] [--cap SECONDS] [LUAHOST_BENCH_ARGS ...]

BUILD_DIR defaults to build. Two kinds of figures:

1. The micro-benchmarks of bench/*_bench.cpp (Google Benchmark, the
   luahost_bench executable): wall and CPU time per iteration, plus each
   benchmark's own counters (time per call, bytes per second, ...).
   Arguments the runner does not know, such as --benchmark_filter=Text, go
   to luahost_bench.

2. The whole program: BUILD_DIR/luahost on SDL's dummy video driver with the
   software renderer, running a script for a number of frames. The figure
   is CPU time (user + system, every thread) per frame, taken while the
   program runs: the script reports every frame it starts, and at a report
   the runner reads the process's CPU time from the scheduler's nanosecond
   counts; the difference from frame FIRST to frame LAST, divided by the
   frames between, leaves start-up and shutdown out. The fixed 16 ms delay
   at the end of each frame is spent asleep and costs no CPU. Each scene
   runs REPEATS times; the row shows the median, and its notes the lowest
   and the highest of the runs. Wall time per frame, which does include the
   delay, is shown beside it (the median), and so is the peak memory
   (resident set) of the runs.

   Slow scenes are held to a budget, so that no row takes minutes: a run
   starts measuring before frame FIRST once its frames have taken WARM_UP
   seconds of CPU, stops before frame LAST once its measured frames have
   taken RUN_BUDGET seconds, and a row whose runs end so starts no further
   run once its runs have taken ROW_BUDGET seconds. A frame (or the set-up before the first)
   that takes more than CAP seconds of CPU stops the row: it shows "> CAP"
   instead of a time. A run in which no frame comes for STALL seconds of
   wall time is stopped too, so the runner never hangs.

   The text-field rows (bench/text_field.lua) set each kind of long text
   people paste against the field of 50 lines: their notes and a second
   table give CPU per frame as a multiple of that field's.

3. Start-up: the example game as an app folder (examples/game.lua as its
   main.lua, with its font), started as `luahost game/` and as the file
   `luahost --pack` makes of it, on the dummy video driver: the wall time
   from starting the program until it reports the script loaded (its
   window and renderer made, the script's top level run), and the CPU time
   of that start. The packed game's first start unpacks it into an empty
   cache; its second start finds the copy. The runs of the plain and the
   second start alternate, so that the shared machine's load falls on both
   alike; each row shows the median and, in its notes, the lowest and the
   highest.

--rows takes a comma-separated list of row names (--list shows them): a
row's name, or the name of a text before the "/" to take all of its cursor
positions; "micro" selects the micro-benchmarks, "start" the start-up rows. The 50-line field always
runs with text-field rows, as their yardstick.

Only the Python standard library is used.
"""

import argparse
import collections
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIRST, LAST = 30, 150
REPEATS = 5
# The text-field rows are many, so they measure fewer frames and runs.
FIELD_FIRST, FIELD_LAST = 10, 70
FIELD_REPEATS = 3
# CPU seconds; see the module's comment.
WARM_UP = 1.0
RUN_BUDGET = 3.0
ROW_BUDGET = 6.0
CAP = 10.0
# Wall seconds without a frame before a run counts as stalled.
STALL = 60.0
START_REPEATS = 10
GAME = os.path.join(ROOT, "examples", "game.lua")
GAME_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT_FIELD = os.path.join(ROOT, "bench", "text_field.lua")
EMPTY = os.path.join(ROOT, "bench", "empty.lua")
YARDSTICK = "lines-50"

# key: what --rows selects; name: the row's label; prelude: Lua run before
# the scene.
# cap: CPU seconds a frame (or the set-up) may take, CAP when None.
Scene = collections.namedtuple("Scene", "key name path prelude first last repeats cap", defaults=(None,))


def field_prelude(field, cursor="start", single=False, lines=None):
    prelude = 'FIELD, CURSOR, SINGLE_LINE = "%s", "%s", %s' % (field, cursor, "true" if single else "false")
    return prelude + ("; FIELD_LINES = %d" % lines if lines else "")


# The texts of the field rows: (key, label, FIELD, single-line field,
# FIELD_LINES, cursor positions), and optionally the cap of their rows.
CURSORS = ("start", "middle", "end")
FIELD_TEXTS = [
    ("lines-1m", "1,000,000 lines", "lines", False, 1000000, CURSORS),
    ("json", "one 1 MB line of JSON", "json", False, None, CURSORS),
    ("json-single", "one 1 MB line of JSON, single-line field", "json", True, None, CURSORS),
    ("json-10mb", "one 10 MB line of JSON", "json-10", False, None, CURSORS),
    # Building the text and laying out the line it shows first take longer
    # than CAP; the frames after them are what the row measures.
    ("json-64mb", "one 64 MB line of JSON", "json-64", False, None, CURSORS, 60.0),
    ("cjk", "one 1 MB line of CJK", "cjk", False, None, CURSORS),
    ("combining", "one 1 MB line with combining accents, single-line field", "combining", True, None, CURSORS),
    ("tab", "one 1 MB line of tab-separated fields", "tab", False, None, CURSORS),
    ("arabic", "one 1 MB line of Arabic", "arabic", False, None, CURSORS),
    ("hebrew", "one 1 MB line of Hebrew", "hebrew", False, None, CURSORS),
    ("arabic-latin", "one 1 MB line of Arabic, Latin and numbers", "arabic-latin", False, None, CURSORS),
    ("numbers", "one 1 MB line: data = [1234567890, ...]", "numbers", False, None, CURSORS),
    ("json-numbers", "one 1 MB line: [1234567890,...]", "json-numbers", False, None, CURSORS),
    ("twenty", "20 lines of 1 MB", "twenty", False, None, ("middle",)),
    ("log", "10,000 log lines of 100 to 300 bytes", "log", False, None, CURSORS),
]
CURSOR_LABELS = {"start": "cursor at the start", "middle": "cursor in the middle", "end": "cursor at the end"}


def field_scenes():
    return [Scene("%s/%s" % (key, cursor), "program: field, %s, %s" % (label, CURSOR_LABELS[cursor]), TEXT_FIELD,
                  field_prelude(field, cursor, single, lines), FIELD_FIRST, FIELD_LAST, FIELD_REPEATS, *cap)
            for key, label, field, single, lines, cursors, *cap in FIELD_TEXTS for cursor in cursors]


PROGRAM_SCENES = [
    Scene("busy", "program: 2,000 rects + 2,000 strings", os.path.join(ROOT, "bench", "busy_frame.lua"), "",
          FIRST, LAST, REPEATS),
    Scene("busy-new", "program: 2,000 rects + 2,000 new strings", os.path.join(ROOT, "bench", "busy_frame_changing.lua"),
          "", FIRST, LAST, REPEATS),
    Scene("demo", "program: demo (scripts/main.lua)", os.path.join(ROOT, "scripts", "main.lua"), "",
          FIRST, LAST, REPEATS),
    Scene("empty", "program: empty script", EMPTY, "", FIRST, LAST, REPEATS),
    Scene(YARDSTICK, "program: field, 50 lines", TEXT_FIELD, field_prelude("lines", lines=50),
          FIRST, LAST, REPEATS),
    Scene("lines-100k", "program: field, 100,000 lines", TEXT_FIELD, field_prelude("lines", lines=100000),
          FIELD_FIRST, FIELD_LAST, FIELD_REPEATS),
] + field_scenes()

# Runs a scene, reports every frame it starts on stdout and quits after
# frame LAST; the scene's own update, if any, still runs first in every
# frame. A report costs the program a few microseconds.
MARK = b"[Lua] bench-frame "
WRAPPER = """\
local frames = 0
{prelude}
dofile([==[{scene}]==])
local sceneUpdate = update
function update(dt)
  if sceneUpdate then sceneUpdate(dt) end
  frames = frames + 1
  print("bench-frame " .. frames)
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
    /proc/PID/task/TID/schedstat, in nanoseconds); None once it has ended."""
    total = 0
    task_dir = "/proc/%d/task" % pid
    try:
        tasks = os.listdir(task_dir)
    except OSError:
        return None
    for task in tasks:
        try:
            with open(os.path.join(task_dir, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that has just ended
    return total / 1e9


# One run's figures: CPU and wall seconds per measured frame and how many
# frames were measured (None and 0 when the run was stopped), whether its
# measurement ended before frame LAST, the peak resident bytes, the run's
# CPU seconds in all, and why it was stopped.
Run = collections.namedtuple("Run", "cpu wall frames cut_short peak cpu_total stopped")
# A frame report as the runner saw it: frame number, CPU and wall seconds.
Report = collections.namedtuple("Report", "frame cpu wall")
POLL = 0.05


def latest_frame(pending):
    """The whole lines of `pending` read: (the bytes after them, the number
    of the latest frame reported in them or None). Only the latest counts,
    as the CPU time read now belongs to it."""
    *lines, rest = pending.split(b"\n")
    frames = [int(line[len(MARK):]) for line in lines if line.startswith(MARK)]
    return rest, frames[-1] if frames else None


def too_slow(spent, latest, cap):
    """Why to stop a run that has spent `spent` (cpu, wall) seconds since its
    latest report (`latest`, None before the first), or None to wait on."""
    what = "the set-up" if latest is None else "frame %d" % latest.frame
    if spent[0] > cap:
        return "%s took more than %s of CPU" % (what, format_time(cap))
    if spent[1] > max(STALL, 4 * cap):
        return "%s: nothing for %s of wall time" % (what, format_time(spent[1]))
    return None


def watch_frames(proc, scene):
    """Follows the frame reports of a run until its measurement ends: the
    first and last measured reports, and why the run was stopped (None if
    it was not). The measurement starts at frame FIRST, or at the first
    report after WARM_UP seconds of frames; it ends at frame LAST, or at
    the first report after RUN_BUDGET seconds of measured frames."""
    fd = proc.stdout.fileno()
    pending, first, latest, start = b"", None, None, None
    since = Report(0, 0.0, time.monotonic())
    while True:
        readable, _, _ = select.select([fd], [], [], POLL)
        cpu = cpu_seconds(proc.pid)
        now = Report(0, since.cpu if cpu is None else cpu, time.monotonic())
        if not readable:
            stopped = too_slow((now.cpu - since.cpu, now.wall - since.wall), latest, scene.cap or CAP)
            if stopped:
                return start, latest, stopped
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            return start, latest, None
        pending, frame = latest_frame(pending + chunk)
        if frame is None:
            continue
        latest = since = now._replace(frame=frame)
        first = first or latest
        if start is None:
            if frame >= scene.first or (frame > first.frame and latest.cpu - first.cpu >= WARM_UP):
                start = latest
        elif frame >= scene.last or latest.cpu - start.cpu >= RUN_BUDGET:
            return start, latest, None


def run_frames(luahost, scene, tmp):
    """Runs `scene` once and measures it (a Run)."""
    wrapper = os.path.join(tmp, "frames.lua")
    with open(wrapper, "w") as f:
        f.write(WRAPPER.format(last=scene.last, scene=scene.path, prelude=scene.prelude))
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software")
    error_path = os.path.join(tmp, "stderr.txt")
    with open(error_path, "wb") as error_file:
        proc = subprocess.Popen([luahost, wrapper], cwd=ROOT, env=env,
                                stdout=subprocess.PIPE, stderr=error_file)
        start, end, stopped = watch_frames(proc, scene)
        finished = end is not None and end.frame >= scene.last and not stopped
        if not finished:
            # Cut short: the frames still to come are not waited for.
            proc.send_signal(signal.SIGKILL)
        proc.stdout.close()
        # wait4 gives this child's own resource usage.
        _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    with open(error_path, encoding="utf-8", errors="replace") as f:
        errors = f.read().strip()
    measured = start is not None and end is not None and end.frame > start.frame
    if errors or (finished and code != 0) or not (measured or stopped):
        raise SystemExit("bench: %s (%s) ended with status %d after %s:\n%s"
                         % (scene.path, scene.prelude or "no prelude", code,
                            "frame %d" % end.frame if end else "no frame", errors))
    cpu_total = usage.ru_utime + usage.ru_stime
    peak = usage.ru_maxrss * 1024
    if stopped:
        return Run(None, None, 0, True, peak, cpu_total, stopped)
    frames = end.frame - start.frame
    return Run((end.cpu - start.cpu) / frames, (end.wall - start.wall) / frames, frames, not finished, peak,
               cpu_total, None)


def measure_scene(luahost, scene, tmp):
    """The runs of one row: REPEATS; fewer where they are cut short and have
    spent ROW_BUDGET seconds of CPU, and none after one that was stopped."""
    log("bench: running luahost on %s ..." % scene.name[len("program: "):])
    runs, spent = [], 0.0
    while len(runs) < scene.repeats:
        runs.append(run_frames(luahost, scene, tmp))
        spent += runs[-1].cpu_total
        if runs[-1].stopped or (runs[-1].cut_short and spent >= ROW_BUDGET):
            break
    return runs


def format_bytes(value):
    return format_count(value).replace("k", " kB").replace("M", " MB").replace("G", " GB")


def format_ratio(value):
    return ("%.0fx" if value >= 10 else "%.2gx") % value


def program_row(scene, runs, yardstick):
    """The table row of one scene; `yardstick` is the 50-line field's CPU per
    frame, set against the text-field rows."""
    stopped = [run.stopped for run in runs if run.stopped]
    memory = "peak memory %s%s" % (format_bytes(max(run.peak for run in runs)), " by then" if stopped else "")
    if stopped:
        return (scene.name, "-", "> " + format_time(CAP), "stopped", "%s; %s" % (stopped[0], memory))
    cpu = [run.cpu for run in runs]
    frames = sorted({run.frames for run in runs})
    notes = ("CPU/frame without the 16 ms delay: median of %d runs, %s to %s; %s"
             % (len(runs), format_time(min(cpu)), format_time(max(cpu)), memory))
    if yardstick and scene.path == TEXT_FIELD and scene.key != YARDSTICK:
        notes += "; %s the 50-line field" % format_ratio(statistics.median(cpu) / yardstick)
    return (scene.name, format_time(statistics.median(run.wall for run in runs)),
            format_time(statistics.median(cpu)),
            "%d x %s frames" % (len(runs), "%d-%d" % (frames[0], frames[-1]) if len(frames) > 1 else frames[0]),
            notes)


def whole_program(build, scenes):
    """The table rows of `scenes`, and each one's runs by its key."""
    luahost = os.path.join(build, "luahost")
    runs = {}
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        for scene in scenes:
            runs[scene.key] = measure_scene(luahost, scene, tmp)
    yardstick = runs.get(YARDSTICK)
    reference = statistics.median(run.cpu for run in yardstick) if yardstick and not yardstick[0].stopped else None
    return [program_row(scene, runs[scene.key], reference) for scene in scenes], runs, reference


def field_summary(runs, reference):
    """A second table, text by cursor position: CPU per frame as a multiple
    of the 50-line field's, and peak memory."""
    rows = []
    for key, label, *_ in FIELD_TEXTS:
        cells = []
        for cursor in CURSORS:
            cursor_runs = runs.get("%s/%s" % (key, cursor))
            cells.append(summary_cell(cursor_runs, reference) if cursor_runs else "")
        if any(cells):
            rows.append((label, *cells))
    if not rows or not reference:
        return []
    title = ("Text fields: CPU per frame as a multiple of the 50-line field's (%s), and peak memory"
             % format_time(reference))
    return [title] + aligned_table(("Text", *(CURSOR_LABELS[c] for c in CURSORS)), rows, left=(0,))


def summary_cell(runs, reference):
    peak = format_bytes(max(run.peak for run in runs))
    if any(run.stopped for run in runs):
        return "> %s (> %s), %s" % (format_ratio(CAP / reference), format_time(CAP), peak)
    cpu = statistics.median(run.cpu for run in runs)
    return "%s (%s), %s" % (format_ratio(cpu / reference), format_time(cpu), peak)


# ---------------------------------------------------------------------------
# Start-up

LOADED = b"Loaded script: "


def start_once(command, env, cwd):
    """(wall, CPU) seconds from starting `command` until it reports its
    script loaded; the program is then killed."""
    started = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    loaded = False
    for line in iter(proc.stdout.readline, b""):
        if line.startswith(LOADED):
            loaded = True
            break
    wall = time.monotonic() - started
    proc.kill()
    proc.stdout.close()
    _, _, usage = os.wait4(proc.pid, 0)
    if not loaded:
        raise SystemExit("bench: %s did not load its script" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime


def start_row(name, runs, notes=""):
    wall = [run[0] for run in runs]
    cpu = [run[1] for run in runs]
    return (name, format_time(statistics.median(wall)), format_time(statistics.median(cpu)), "%d runs" % len(runs),
            "wall %s to %s%s" % (format_time(min(wall)), format_time(max(wall)), notes))


def start_rows(build, repeats):
    """The start-up rows: the game folder, the packed game's first and
    second start."""
    luahost = os.path.join(build, "luahost")
    with tempfile.TemporaryDirectory(prefix="luahost-bench-") as tmp:
        game = os.path.join(tmp, "game")
        os.makedirs(game)
        shutil.copy(GAME, os.path.join(game, "main.lua"))
        shutil.copy(GAME_FONT, game)
        packed = os.path.join(tmp, "game-packed")
        subprocess.run([luahost, "--pack", game, "-o", packed], check=True, stdout=subprocess.DEVNULL)
        cache = os.path.join(tmp, "cache")
        env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_RENDER_DRIVER="software", XDG_CACHE_HOME=cache)
        log("bench: starting the game, plain and packed ...")
        first = []
        for _ in range(repeats):
            shutil.rmtree(cache, ignore_errors=True)
            first.append(start_once([packed], env, tmp))
        plain, second = [], []
        for _ in range(repeats):
            plain.append(start_once([luahost, game], env, tmp))
            second.append(start_once([packed], env, tmp))
        size = os.path.getsize(packed)
    ratio = statistics.median(run[0] for run in second) / statistics.median(run[0] for run in plain)
    return [start_row("start: luahost game/", plain),
            start_row("start: packed game, first (unpacks)", first, "; the file is %s" % format_bytes(size)),
            start_row("start: packed game, second", second, "; %s the plain start's wall time" % format_ratio(ratio))]


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "unspecified"
    except OSError:
        pass
    return "unknown"


def aligned_table(header, rows, left):
    """The lines of a table: columns as wide as their widest cell, those in
    `left` aligned left and the others right, a rule around the header."""
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    rule = "-" * (sum(widths) + 2 * (len(widths) - 1))
    aligned = lambda row: "  ".join(
        cell.ljust(width) if i in left else cell.rjust(width)
        for i, (cell, width) in enumerate(zip(row, widths))).rstrip()
    return [rule, aligned(header), rule] + [aligned(row) for row in rows] + [rule]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Runs the benchmarks and prints one table; arguments it does not know go to luahost_bench.",
        allow_abbrev=False)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"), help="the build directory")
    parser.add_argument("--rows", help="comma-separated rows to run (see --list); micro: the micro-benchmarks")
    parser.add_argument("--list", action="store_true", help="list the whole-program rows and stop")
    parser.add_argument("--frames", help="FIRST,LAST: the frames measured in every whole-program row")
    parser.add_argument("--repeats", type=int, help="runs of every whole-program row")
    parser.add_argument("--cap", type=float, default=CAP,
                        help="CPU seconds a frame may take before its row stops (default %g)" % CAP)
    return parser.parse_known_args(argv[1:])


def selected_scenes(words):
    """(whether the micro-benchmarks run, whether the start-up rows run, the
    whole-program scenes) that the --rows words name; a text's name takes all
    its cursor positions, and any text-field row brings the 50-line field
    along."""
    if words is None:
        return True, True, PROGRAM_SCENES
    wanted = set(words.split(","))
    text = lambda scene: scene.key.split("/")[0]
    unknown = (wanted - {"micro", "start"} - {scene.key for scene in PROGRAM_SCENES} -
               {text(s) for s in PROGRAM_SCENES})
    if unknown:
        raise SystemExit("bench: no row named %s (see --list)" % ", ".join(sorted(unknown)))
    chosen = [scene for scene in PROGRAM_SCENES if scene.key in wanted or text(scene) in wanted]
    if any(scene.path == TEXT_FIELD for scene in chosen):
        chosen = [scene for scene in PROGRAM_SCENES if scene in chosen or scene.key == YARDSTICK]
    return "micro" in wanted, "start" in wanted, chosen


def adjusted(scenes, frames, repeats):
    """`scenes` with the frames and runs given on the command line."""
    if frames:
        first, last = (int(n) for n in frames.split(","))
        if not 1 <= first < last:
            raise SystemExit("bench: --frames wants FIRST,LAST with 1 <= FIRST < LAST")
        scenes = [scene._replace(first=first, last=last) for scene in scenes]
    if repeats:
        scenes = [scene._replace(repeats=repeats) for scene in scenes]
    return scenes


def main(argv):
    global CAP
    args, bench_args = parse_arguments(argv)
    if args.list:
        for scene in PROGRAM_SCENES:
            print("%-22s %s" % (scene.key, scene.name))
        print("%-22s %s" % ("start", "start: the game folder, and packed (first and second start)"))
        return 0
    CAP = args.cap
    build = os.path.abspath(args.build)
    micro, start, scenes = selected_scenes(args.rows)
    rows = micro_benchmarks(build, bench_args) if micro else []
    rows += start_rows(build, args.repeats or START_REPEATS) if start else []
    program_rows, runs, reference = whole_program(build, adjusted(scenes, args.frames, args.repeats))

    print("luahost benchmarks: %s build in %s, %d CPUs"
          % (build_type(build), os.path.relpath(build, ROOT), os.cpu_count() or 0))
    print("\n".join(aligned_table(("Benchmark", "Wall", "CPU", "Runs", "Notes"), rows + program_rows, left=(0, 4))))
    summary = field_summary(runs, reference)
    if summary:
        print("\n" + "\n".join(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
