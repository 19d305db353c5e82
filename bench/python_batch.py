#!/usr/bin/env python3
"""A batch of sprites filled in place: the Python module on a thread pool
against edgefill processes started by xargs -P, in wall time.

  python_batch.py EDGEFILL [COUNT] [THREADS]
(maskforge_tools importable: PYTHONPATH=python and the library on the
loader's path). Writes COUNT sprites of 96 to 320 pixels a side with
transparency into a scratch folder, then times, each on a fresh copy:
the module on 1 and THREADS threads (load, fill, save), xargs -P THREADS -n 1
edgefill, and xargs -P THREADS edgefill with COUNT / THREADS files each; and
checks that every way wrote the same files."""
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

import maskforge_tools as mft


def sprite(rng):
    w, h = (int(v) for v in rng.integers(96, 321, 2))
    y, x = numpy.mgrid[0:h, 0:w]
    pixels = numpy.zeros((h, w, 4), numpy.uint8)
    for _ in range(int(rng.integers(1, 4))):
        cx, cy = rng.uniform(0.25, 0.75) * w, rng.uniform(0.25, 0.75) * h
        r = rng.uniform(0.15, 0.35) * min(w, h)
        alpha = numpy.clip((r - numpy.hypot(x - cx, y - cy)) * 96, 0, 255).astype(numpy.uint8)
        inside = alpha > 0
        pixels[inside, :3] = rng.integers(0, 256, (int(inside.sum()), 3), dtype=numpy.uint8) | 0x80
        pixels[inside, 3] = numpy.maximum(pixels[inside, 3], alpha[inside])
    return pixels


def digest(folder):
    h = hashlib.sha256()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def fill_file(path):
    image = mft.load(path, refuse_animation=True)
    mft.fill(image)
    mft.save(image, path, "png")


def main():
    edgefill = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    rng = numpy.random.default_rng(7)
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source")
        os.mkdir(source)
        names = ["sprite%04d.png" % i for i in range(count)]
        for name in names:
            mft.save(sprite(rng), os.path.join(source, name))
        results = {}

        def run(label, work):
            folder = os.path.join(scratch, label.replace(" ", "_"))
            shutil.copytree(source, folder)
            paths = [os.path.join(folder, n) for n in names]
            start = time.perf_counter()
            work(folder, paths)
            results[label] = (time.perf_counter() - start, digest(folder))

        def pool(n):
            def work(folder, paths):
                with concurrent.futures.ThreadPoolExecutor(n) as executor:
                    list(executor.map(fill_file, paths))
            return work

        def xargs(per_process):
            def work(folder, paths):
                subprocess.run(["xargs", "-0", "-P", str(threads), "-n", str(per_process), edgefill],
                               input="\0".join(paths).encode(), stdout=subprocess.DEVNULL, check=True)
            return work

        run("module, 1 thread", pool(1))
        run("module, %d threads" % threads, pool(threads))
        run("xargs -P%d -n1 edgefill" % threads, xargs(1))
        run("xargs -P%d -n%d edgefill" % (threads, count // threads), xargs(count // threads))
        digests = {d for _, d in results.values()}
        print("%d sprites, 96 to 320 pixels a side; every way wrote %s" %
              (count, "the same files" if len(digests) == 1 else "DIFFERENT files"))
        print("| way | wall time |\n|---|---|")
        for label, (seconds, _) in results.items():
            print("| %s | %.2f s |" % (label, seconds))


if __name__ == "__main__":
    main()
