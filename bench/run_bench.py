#!/usr/bin/env python3
"""Whole-process time and peak memory of maskforge and edgefill against codec
floors (the same load and save with nothing in between), on generated
4096 x 4096 sprite images, as ratios measured in one run.

Floors (see codec_floor.cpp):
  mask floor         load the sheet, save the very pixels maskforge wrote
  fill floor         load the atlas, save it back (the atlas as it was)
  fill floor (out)   load the atlas, save the very pixels edgefill wrote
The deflate step is much slower on a filled atlas than on one with zeros where
it is transparent, so edgefill is reported against both of its floors.

Runs are interleaved (every case once per round) and each time is the median
over the rounds, so that load from other processes on the machine spreads over
all cases alike; peaks are the largest over the rounds. Information, not a
test: the exit status says only whether every run succeeded.

    bench/run_bench.py [--rounds N] [--build-dir DIR] [--no-build]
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
ENTRY_BYTES = 24  # one FillEntry: x, y and key, 64 bits each

TIME_TARGETS = [  # case, floor, largest ratio
    ("maskforge", "mask floor", 1.12),
    ("maskforge r16", "mask floor r16", 1.3),
    ("edgefill", "fill floor (out)", 1.2),
    ("edgefill --fast", "fill floor (out --fast)", 1.08),
    ("edgefill", "fill floor", 1.2),
    ("edgefill --fast", "fill floor", 1.08),
]


def run_quietly(argv):
    done = subprocess.run(argv, cwd=REPO, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{done.stdout}{done.stderr}")
    return done.stdout


def build(build_dir, preset):
    if preset and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        run_quietly(["cmake", "--preset", "release"])
    command = ["cmake", "--build"] + (["--preset", "release"] if preset else [build_dir])
    run_quietly(command + ["--parallel", "--target", "maskforge", "edgefill", "make_atlas", "codec_floor"])


def timed_run(argv, log_path):
    """Wall seconds and peak resident bytes of one child process."""
    with open(log_path, "w") as log:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    with open(log_path) as log:
        text = log.read()
    if os.waitstatus_to_exitcode(status) != 0 or "Failed" in text or "not processed" in text:
        sys.exit(f"run failed: {' '.join(argv)}\n{text}")
    return seconds, usage.ru_maxrss * 1024  # ru_maxrss is in KiB on Linux


def verdict(value, limit):
    return "PASS" if value <= limit else "MISS"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build-dir", help="an existing Release build (default: the release preset's)")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir) if args.build_dir else os.path.join(REPO, "build", "release")
    if not args.no_build:
        build(build_dir, preset=not args.build_dir)
    maskforge = os.path.join(build_dir, "maskforge", "maskforge")
    edgefill = os.path.join(build_dir, "edgefill", "edgefill")
    floor = os.path.join(build_dir, "bench", "codec_floor")
    scratch = os.path.join(build_dir, "bench-scratch")
    os.makedirs(scratch, exist_ok=True)
    path = lambda name: os.path.join(scratch, name)

    def make_image(kind):
        out = run_quietly([os.path.join(build_dir, "bench", "make_atlas"), kind, path(kind + ".png")])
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
    cases = {
        "maskforge": [maskforge, sheet, mask_out],
        "maskforge r16": [maskforge, sheet, mask_out, "0.5", "16"],
        "mask floor": [floor, "replay", sheet, replay["mask floor"][1], mask_out] + replay["mask floor"][2],
        "mask floor r16": [floor, "replay", sheet, replay["mask floor r16"][1], mask_out]
        + replay["mask floor r16"][2],
        # edgefill rewrites its file, so every run gets a fresh copy of the atlas.
        "edgefill": [edgefill, work],
        "edgefill --fast": [edgefill, "--fast", work],
        "fill floor": [floor, "fill", work],
        "fill floor (out)": [floor, "replay", work, replay["fill floor (out)"][1], work]
        + replay["fill floor (out)"][2],
        "fill floor (out --fast)": [floor, "replay", work, replay["fill floor (out --fast)"][1], work]
        + replay["fill floor (out --fast)"][2],
    }
    times = {name: [] for name in cases}
    peaks = {name: [] for name in cases}
    written = {}
    for round_index in range(args.rounds):
        for name, argv in cases.items():
            shutil.copyfile(atlas, work)
            seconds, peak = timed_run(argv, path("run.log"))
            times[name].append(seconds)
            peaks[name].append(peak)
            output = mask_out if name.startswith("mask") else work
            written[name] = os.path.getsize(output)
            # A replay must write the tool's file byte for byte, or it is not its floor.
            if round_index == 0 and name in replay and not filecmp.cmp(output, replay[name][0], shallow=False):
                sys.exit(f"{name}: the replayed file differs from the tool's output")

    median = {name: statistics.median(values) for name, values in times.items()}
    peak = {name: max(values) for name, values in peaks.items()}
    print(f"sheet and atlas {int(sheet_info['width'])}x{int(sheet_info['height'])}, atlas "
          f"{atlas_info['transparent_fraction']:.1%} transparent; {args.rounds} interleaved rounds\n")
    print(f"{'case':24} {'median s':>8} {'min':>7} {'max':>7}  {'peak MiB':>8}")
    for name in cases:
        print(f"{name:24} {median[name]:8.3f} {min(times[name]):7.3f} {max(times[name]):7.3f}  "
              f"{peak[name] / MIB:8.1f}")

    print("\ntime ratios (medians)")
    for name, floor_name, limit in TIME_TARGETS:
        ratio = median[name] / median[floor_name]
        print(f"  {name:16} / {floor_name:24} {ratio:6.3f}  target {limit:.2f}x  {verdict(ratio, limit)}")

    print("\npeak resident memory")
    pixels = sheet_info["width"] * sheet_info["height"]
    budget = 9 * pixels + 32 * MIB
    for name in ("maskforge", "maskforge r16"):
        print(f"  {name:16} {peak[name] / MIB:7.1f} MiB  budget {budget / MIB:6.1f} MiB "
              f"(9 B/px + 32 MiB)  {verdict(peak[name], budget)}")
    apixels = atlas_info["width"] * atlas_info["height"]
    grid_cells = (1 << (int(atlas_info["width"]) - 1).bit_length()) * atlas_info["height"]
    raw_stream = (4 * atlas_info["width"] + 1) * atlas_info["height"]
    # Wave lists: the two that take turns as next and current wave, and the candidates.
    wavefront_entries = 2 * atlas_info["max_wave_entries"] + atlas_info["max_candidates"]
    bookkeeping = {
        "edgefill": (grid_cells, wavefront_entries),
        "edgefill --fast": (4 * grid_cells, atlas_info["transparent_pixels"]),
    }
    for name, (grid, entries) in bookkeeping.items():
        # The encoder's RGBA copy, its filtered raw stream, the deflate output and the finished file.
        encoder = 4 * apixels + raw_stream + 2 * written[name]
        budget = 1.1 * (4 * apixels + grid + ENTRY_BYTES * entries + encoder)
        print(f"  {name:16} {peak[name] / MIB:7.1f} MiB  budget {budget / MIB:6.1f} MiB (image "
              f"{4 * apixels / MIB:.0f} + grid {grid / MIB:.0f} + {entries:.0f} entries "
              f"{ENTRY_BYTES * entries / MIB:.0f} + encoder {encoder / MIB:.0f}, + 10%)  {verdict(peak[name], budget)}")


if __name__ == "__main__":
    main()
