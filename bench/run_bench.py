#!/usr/bin/env python3
"""Whole-process CPU time and peak memory of maskforge and edgefill against codec
floors (the same load and save with nothing in between), on generated sprite
images of 4096 x 4096 and 8192 x 8192, and the fixed cost per file on many
small sprites, as ratios measured in one run.

Floors (see codec_floor.cpp):
  mask floor         load the sheet, save the very pixels maskforge wrote
  fill floor         load the atlas, save it back (the atlas as it was)
  fill floor (out)   load the atlas, save the very pixels edgefill wrote
The deflate step is much slower on a filled atlas than on one with zeros where
it is transparent, so edgefill is reported against both of its floors.

The script pins itself, and so every child, to the core given by --cpu (as
`taskset -c N` would), so that time is CPU time on one core whatever else the
machine runs. Every figure is a median over the rounds, with its spread (the
smallest and largest round) in brackets, and each ratio names its floor.
Runs are interleaved: every case once per round, each tool right before its
floor, and a ratio is the median over the rounds of the ratio within a round;
peaks are the largest over the rounds. Information, not a test: the exit status
says only whether every run succeeded.

    bench/run_bench.py [--rounds N] [--sizes 4096 8192] [--sprites N]
                       [--baseline DIR] --cpu N [--build-dir DIR] [--no-build]
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20
# The floors encode as the tools did before their own PNG writer and deflate
# (codec_floor), so the tools are now held to run below them.
TIME_TARGETS = [  # case, floor, largest ratio (None: information only)
    ("maskforge", "mask floor", 0.90),
    ("maskforge r16", "mask floor r16", 0.85),
    ("edgefill", "fill floor (out)", 0.75),
    ("edgefill --fast", "fill floor (out --fast)", 0.75),
    ("edgefill", "fill floor", None),
    ("edgefill --fast", "fill floor", None),
]

FLOORS = {  # what each floor process does (codec_floor), with the same codecs and miniz build as the tools
    "mask floor": "load the sheet, save the pixels maskforge wrote (defaults)",
    "mask floor r16": "load the sheet, save the pixels maskforge 0.5 16 wrote",
    "fill floor (out)": "load the atlas, save the pixels edgefill wrote",
    "fill floor (out --fast)": "load the atlas, save the pixels edgefill --fast wrote",
    "fill floor": "load the atlas, save it back unfilled (information only)",
}


def run_quietly(argv):
    done = subprocess.run(argv, cwd=REPO, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{done.stdout}{done.stderr}")
    return done.stdout


def build(build_dir, preset):
    if preset and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        run_quietly(["cmake", "--preset", "release"])
    command = ["cmake", "--build"] + (["--preset", "release"] if preset else [build_dir])
    run_quietly(command + ["--parallel", "--target", "maskforge", "edgefill", "imagetools_make_atlas",
                           "imagetools_codec_floor"])


class Run:
    """One child process: CPU seconds (user + system), wall seconds, peak resident bytes."""

    def __init__(self, cpu, wall, peak):
        self.cpu, self.wall, self.peak = cpu, wall, peak


def timed_run(argv, log_path):
    with open(log_path, "w") as log:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    with open(log_path) as log:
        text = log.read()
    if os.waitstatus_to_exitcode(status) != 0 or "Failed" in text or "not processed" in text:
        sys.exit(f"run failed: {' '.join(argv)}\n{text}")
    # ru_maxrss is in KiB on Linux.
    return Run(usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss * 1024)


def verdict(value, limit):
    if limit is None:
        return ""
    return f"target {limit:.2f}x  " + ("PASS" if value <= limit else "MISS")


def pin_to_one_core(cpu):
    os.sched_setaffinity(0, {cpu})
    return cpu


def spread(values):
    return f"{min(values):.3f}..{max(values):.3f}"


def measure_sheets(tools, scratch, side, rounds):
    """The large-image cases at side x side: times, ratios and memory."""
    maskforge, edgefill, floor, make_atlas = tools
    path = lambda name: os.path.join(scratch, f"{side}-{name}")

    def make_image(kind):
        out = run_quietly([make_atlas, kind, path(kind + ".png"), str(side)])
        return {name: float(value) for name, value in (line.split() for line in out.splitlines())}

    sheet_info, atlas_info = make_image("sheet"), make_image("atlas")
    sheet, atlas, work = path("sheet.png"), path("atlas.png"), path("work.png")

    # One untimed run of each tool gives the pixels its floor replays:
    # floor name -> (tool command, file it writes).
    references = {
        "mask floor": ([maskforge, sheet, path("ref-mask.png")], path("ref-mask.png")),
        "mask floor r16": ([maskforge, sheet, path("ref-mask-r16.png"), "0.5", "16"], path("ref-mask-r16.png")),
        "fill floor (out)": ([edgefill, path("ref-fill.png")], path("ref-fill.png")),
        "fill floor (out --fast)": ([edgefill, "--fast", path("ref-fill-fast.png")], path("ref-fill-fast.png")),
    }
    replay = {}
    for name, (argv, written) in references.items():
        if argv[0] == edgefill:
            shutil.copyfile(atlas, written)
        run_quietly(argv)
        raw = written + ".raw"
        replay[name] = (written, raw, run_quietly([floor, "raw", written, raw]).split())

    mask_out = path("mask.png")
    # Each tool is followed by its floor, so that the two of a pair meet the
    # same state of the machine.
    cases = {
        "maskforge": [maskforge, sheet, mask_out],
        "mask floor": [floor, "replay", sheet, replay["mask floor"][1], mask_out] + replay["mask floor"][2],
        "maskforge r16": [maskforge, sheet, mask_out, "0.5", "16"],
        "mask floor r16": [floor, "replay", sheet, replay["mask floor r16"][1], mask_out]
        + replay["mask floor r16"][2],
        # edgefill rewrites its file, so every run gets a fresh copy of the atlas.
        "edgefill": [edgefill, work],
        "fill floor (out)": [floor, "replay", work, replay["fill floor (out)"][1], work]
        + replay["fill floor (out)"][2],
        "edgefill --fast": [edgefill, "--fast", work],
        "fill floor (out --fast)": [floor, "replay", work, replay["fill floor (out --fast)"][1], work]
        + replay["fill floor (out --fast)"][2],
        "fill floor": [floor, "fill", work],
    }
    runs = {name: [] for name in cases}
    written = {}
    for round_index in range(rounds):
        for name, argv in cases.items():
            shutil.copyfile(atlas, work)
            runs[name].append(timed_run(argv, path("run.log")))
            output = mask_out if name.startswith("mask") else work
            written[name] = os.path.getsize(output)
            # A replay must write the tool's file byte for byte, or it is not its floor.
            if round_index == 0 and name in replay and not filecmp.cmp(output, replay[name][0], shallow=False):
                sys.exit(f"{name}: the replayed file differs from the tool's output")

    cpu = {name: [r.cpu for r in values] for name, values in runs.items()}
    median = {name: statistics.median(values) for name, values in cpu.items()}
    wall = {name: statistics.median(r.wall for r in values) for name, values in runs.items()}
    peak = {name: max(r.peak for r in values) for name, values in runs.items()}
    print(f"\n=== {side} x {side}: atlas {atlas_info['transparent_fraction']:.1%} transparent; "
          f"{rounds} interleaved rounds, CPU seconds on one core\n")
    print(f"{'case':24} {'median':>7} {'min':>7} {'max':>7} {'wall':>7}  {'peak MiB':>8}")
    for name in cases:
        print(f"{name:24} {median[name]:7.3f} {min(cpu[name]):7.3f} {max(cpu[name]):7.3f} {wall[name]:7.3f}  "
              f"{peak[name] / MIB:8.1f}")

    print("\nfloors (codec_floor):")
    for name, what in FLOORS.items():
        print(f"  {name:24} {what}")
    print("\nCPU time ratios: median of the per-round ratios [their spread, min..max] (ratio of the medians)")
    for name, floor_name, limit in TIME_TARGETS:
        ratios = [t / f for t, f in zip(cpu[name], cpu[floor_name])]
        ratio = statistics.median(ratios)
        print(f"  {name:16} / {floor_name:24} {ratio:6.3f} [{spread(ratios)}] "
              f"({median[name] / median[floor_name]:6.3f})  {verdict(ratio, limit)}")
        above = [t - f for t, f in zip(cpu[name], cpu[floor_name])]
        line = f"  {'':16}   own work above the floor {statistics.median(above):+.3f} s [{spread(above)}]"
        if name.startswith("edgefill"):
            line += f", {1e9 * statistics.median(above) / atlas_info['transparent_pixels']:.1f} ns per filled pixel"
        print(line)

    print("\npeak resident memory")
    pixels = sheet_info["width"] * sheet_info["height"]
    budget = 9 * pixels + 32 * MIB
    for name in ("maskforge", "maskforge r16"):
        print(f"  {name:16} {peak[name] / MIB:7.1f} MiB  budget {budget / MIB:6.1f} MiB "
              f"(9 B/px + 32 MiB)  {'PASS' if peak[name] <= budget else 'MISS'}")
    apixels = atlas_info["width"] * atlas_info["height"]
    raw_stream = (4 * atlas_info["width"] + 1) * atlas_info["height"]
    # The fills' bookkeeping (a bit per pixel and the pixels of two waves or
    # distances) is released before the save, whose buffers are the largest:
    # the image, the encoder's RGBA copy, its filtered raw stream, the deflate
    # output and the finished file.
    for name in ("edgefill", "edgefill --fast"):
        encoder = 4 * apixels + raw_stream + 2 * written[name]
        budget = 1.1 * (4 * apixels + encoder)
        print(f"  {name:16} {peak[name] / MIB:7.1f} MiB  budget {budget / MIB:6.1f} MiB (image "
              f"{4 * apixels / MIB:.0f} + encoder {encoder / MIB:.0f}, + 10%)  "
              f"{'PASS' if peak[name] <= budget else 'MISS'}")
    fast_over_wavefront = peak["edgefill --fast"] / peak["edgefill"]
    print(f"  edgefill --fast / edgefill {fast_over_wavefront:6.3f}  target 1.10  "
          f"{'PASS' if fast_over_wavefront <= 1.10 else 'MISS'}")
    # The raw replays alone take 4 bytes a pixel each.
    for name in [sheet, atlas, work, mask_out] + [r[0] for r in replay.values()] + [r[1] for r in replay.values()]:
        if os.path.exists(name):
            os.remove(name)


def measure_per_file(builds, scratch, count, rounds):
    """CPU and wall time per small file, one process per file, for each build
    (name -> (maskforge, edgefill)), the builds interleaved file by file."""
    originals = os.path.join(scratch, "sprites")
    shutil.rmtree(originals, ignore_errors=True)
    os.makedirs(originals)
    make_atlas = next(iter(builds.values()))[2]
    run_quietly([make_atlas, "sprites", originals, str(count)])
    names = sorted(os.listdir(originals))
    log = os.path.join(scratch, "sprite.log")
    totals = {(build, tool): [] for build in builds for tool in ("maskforge", "edgefill", "edgefill batch")}
    for _ in range(rounds):
        work = {}
        for build in builds:
            work[build] = os.path.join(scratch, "sprites-" + build)
            shutil.rmtree(work[build], ignore_errors=True)
            shutil.copytree(originals, work[build])
        sums = {key: [0.0, 0.0] for key in totals}
        for name in names:
            for build, (maskforge, edgefill, _) in builds.items():
                for tool, argv in (("maskforge", [maskforge, os.path.join(originals, name),
                                                  os.path.join(work[build], "mask.png")]),
                                   ("edgefill", [edgefill, os.path.join(work[build], name)])):
                    run = timed_run(argv, log)
                    sums[(build, tool)][0] += run.cpu
                    sums[(build, tool)][1] += run.wall
        for build, (_, edgefill, _) in builds.items():
            shutil.rmtree(work[build])
            shutil.copytree(originals, work[build])
            run = timed_run([edgefill] + [os.path.join(work[build], name) for name in names], log)
            sums[(build, "edgefill batch")] = [run.cpu, run.wall]
            shutil.rmtree(work[build])
        for key, (cpu, wall) in sums.items():
            totals[key].append((cpu / count, wall / count))
    print(f"\n=== per file: {count} sprites of 32 x 32, {rounds} rounds, milliseconds per file "
          f"(medians; one process per file, batch: one edgefill over all)\n")
    print(f"{'build':12} {'case':16} {'CPU ms':>8} {'[spread over the rounds]':>26} {'wall ms':>8}")
    medians = {}
    for (build, tool), values in totals.items():
        medians[(build, tool)] = statistics.median(c for c, _ in values)
        cpu_ms = [1e3 * c for c, _ in values]
        print(f"{build:12} {tool:16} {1e3 * medians[(build, tool)]:8.3f} {'[' + spread(cpu_ms) + ']':>26} "
              f"{1e3 * statistics.median(w for _, w in values):8.3f}")
    if "baseline" in builds:
        print("\nCPU per file, this build / baseline")
        for tool in ("maskforge", "edgefill", "edgefill batch"):
            print(f"  {tool:16} {medians[('this', tool)] / medians[('baseline', tool)]:6.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--sizes", type=int, nargs="*", default=[4096, 8192],
                        help="sides of the large images (powers of two); none to skip")
    parser.add_argument("--sprites", type=int, default=1000, help="small files for the per-file cost; 0 to skip")
    parser.add_argument("--sprite-rounds", type=int, default=3)
    parser.add_argument("--baseline", help="another build directory to compare the per-file cost with")
    parser.add_argument("--cpu", type=int, required=True, help="the core to run on, and every child with it")
    parser.add_argument("--build-dir", help="an existing Release build (default: the release preset's)")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir) if args.build_dir else os.path.join(REPO, "build", "release")
    if not args.no_build:
        build(build_dir, preset=not args.build_dir)
    tools_of = lambda d: [os.path.join(d, "maskforge", "maskforge"), os.path.join(d, "edgefill", "edgefill"),
                          os.path.join(d, "bench", "codec_floor"), os.path.join(d, "bench", "make_atlas")]
    scratch = os.path.join(build_dir, "bench-scratch")
    os.makedirs(scratch, exist_ok=True)
    print(f"pinned to core {pin_to_one_core(args.cpu)}")

    for side in args.sizes:
        measure_sheets(tools_of(build_dir), scratch, side, args.rounds)
    if args.sprites > 0:
        mine = tools_of(build_dir)
        builds = {"this": (mine[0], mine[1], mine[3])}
        if args.baseline:
            theirs = tools_of(os.path.abspath(args.baseline))
            builds["baseline"] = (theirs[0], theirs[1], mine[3])
        measure_per_file(builds, scratch, args.sprites, args.sprite_rounds)


if __name__ == "__main__":
    main()
