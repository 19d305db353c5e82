"""The Python module against the tools: the same bytes, the status names in
its exceptions, its checks of arrays, and a thread pool's results.

  python_module_test.py MASKFORGE EDGEFILL [unittest options]
(the module and its library found through PYTHONPATH and the loader's path).
"""
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import numpy

import maskforge_tools as mft

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pngio  # noqa: E402  (scripts/pngio.py: fixtures written without the library under test)

MASKFORGE = EDGEFILL = None


def sprite_sheet(width, height, seed):
    """Discs of partial alpha and varied colour on transparency, with noise."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    pixels = numpy.zeros((height, width, 4), numpy.uint8)
    for _ in range(5):
        cx, cy, r = rng.uniform(0, width), rng.uniform(0, height), rng.uniform(2, max(3, min(width, height) / 3))
        distance = numpy.hypot(x - cx, y - cy)
        alpha = numpy.clip((r - distance) * 64, 0, 255).astype(numpy.uint8)
        inside = alpha > 0
        colour = rng.integers(0, 256, 3, dtype=numpy.uint8)
        pixels[inside, :3] = colour ^ rng.integers(0, 8, (int(inside.sum()), 3), dtype=numpy.uint8)
        pixels[inside, 3] = numpy.maximum(pixels[inside, 3], alpha[inside])
    return pixels


def write_png(path, pixels):
    pngio.write_png(path, pixels.shape[1], pixels.shape[0], pngio.RGBA, [row.tobytes() for row in pixels])


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True, check=True).stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


# The pinned-output cases' arguments and the defaults: (CLI words, scale, radius, sigma).
MASK_CASES = [([], 0.5, 0, 0.0), (["1", "3"], 1.0, 3, 0.0), (["0.75", "5", "2.5"], 0.75, 5, 2.5),
              (["1.5", "2"], 1.5, 2, 0.0), (["0.75", "9", "47.375"], 0.75, 9, 47.375),
              (["1.5", "20", "9.875"], 1.5, 20, 9.875)]


class SameBytesAsTheTools(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.dir.name, "in.png")
        self.pixels = sprite_sheet(157, 91, 5)
        write_png(self.path, self.pixels)

    def tearDown(self):
        self.dir.cleanup()

    def test_loads_from_a_path_and_from_bytes_give_the_file_pixels(self):
        data = read(self.path)
        for source in (self.path, pathlib.Path(self.path), data, bytearray(data), memoryview(data),
                       numpy.frombuffer(data, numpy.uint8)):
            image = mft.load(source)
            self.assertEqual((image.shape, image.dtype), ((91, 157, 4), numpy.uint8), type(source))
            numpy.testing.assert_array_equal(image, self.pixels)

    def test_masks_are_maskforges_files(self):
        image = mft.load(self.path)
        for words, scale, radius, sigma in MASK_CASES:
            for output in ("mask.png", "mask.qoi"):
                out = run(MASKFORGE, "in.png", output, *words, cwd=self.dir.name)
                self.assertTrue(out.endswith("OK\n"), out)
                mask = mft.mask(image, scale, radius, sigma)
                expected = read(os.path.join(self.dir.name, output))
                label = " ".join(["maskforge in.png", output] + words)
                self.assertEqual(mft.encode(mask, output[-3:]), expected, label)
                saved = os.path.join(self.dir.name, "saved." + output[-3:])
                mft.save(mask, saved)  # the format from the name, as maskforge chooses
                self.assertEqual(read(saved), expected, label)

    def test_fills_are_edgefills_files(self):
        for fast in (False, True):
            work = os.path.join(self.dir.name, "work.png")
            write_png(work, self.pixels)
            run(EDGEFILL, *(["--fast"] if fast else []), "work.png", cwd=self.dir.name)
            image = mft.load(self.path, refuse_animation=True)
            mft.fill(image, fast=fast)
            self.assertEqual(mft.encode(image), read(work), "fast" if fast else "wavefront")
            self.assertFalse(numpy.array_equal(image, self.pixels))
            numpy.testing.assert_array_equal(image[..., 3], self.pixels[..., 3])

    def test_a_fill_of_a_crop_changes_only_the_crop(self):
        big = numpy.zeros((120, 200, 4), numpy.uint8)
        big[..., 0] = 77
        big[10:101, 20:177] = self.pixels
        before = big.copy()
        crop = big[10:101, 20:177]  # rows 800 bytes apart: filled in place, no copy
        expected = self.pixels.copy()
        mft.fill(expected)
        mft.fill(crop)
        numpy.testing.assert_array_equal(crop, expected)
        outside = numpy.ones(big.shape[:2], bool)
        outside[10:101, 20:177] = False
        numpy.testing.assert_array_equal(big[outside], before[outside])
        # Strided and packed images encode alike; so do the transposes numpy hands over.
        self.assertEqual(mft.encode(crop), mft.encode(expected))
        self.assertEqual(mft.encode(crop.transpose(1, 0, 2)), mft.encode(numpy.ascontiguousarray(expected.transpose(1, 0, 2))))


class ReadmeExample(unittest.TestCase):
    def test_bleed_many_writes_the_tools_files_and_names_refusals(self):
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "library",
                               "bleed_many.py")
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "out"))
            names = ["s%d.png" % i for i in range(5)]
            for i, name in enumerate(names):
                write_png(os.path.join(d, name), sprite_sheet(40 + 9 * i, 30 + 5 * i, 10 + i))
            with open(os.path.join(d, "broken.png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n")
            out = subprocess.run([sys.executable, example, "out"] + names + ["broken.png"], cwd=d, check=True,
                                 capture_output=True, text=True).stdout
            self.assertEqual(out, "".join("%s: OK\n" % n for n in names) + "broken.png: damaged\n")
            for name in names:
                run(MASKFORGE, name, name + ".mask.qoi", "0.5", "2", cwd=d)
                run(EDGEFILL, name, cwd=d)
                for made in (name, name + ".mask.qoi"):
                    self.assertEqual(read(os.path.join(d, "out", made)), read(os.path.join(d, made)), made)


class FailuresRaiseTheStatus(unittest.TestCase):
    def test_each_refusal_names_its_status(self):
        with tempfile.TemporaryDirectory() as d:
            png = os.path.join(d, "a.png")
            write_png(png, sprite_sheet(8, 8, 1))
            data = read(png)
            qoi = mft.encode(mft.load(png), "qoi")
            cases = [
                (lambda: mft.load(os.path.join(d, "missing.png")), "cannot open"),
                (lambda: mft.load(b"plain text"), "not an image"),
                (lambda: mft.load(b""), "not an image"),
                (lambda: mft.load(data[:-20]), "damaged"),
                (lambda: mft.load(qoi), "not an image"),
                (lambda: mft.mask(numpy.zeros((0, 4, 4), numpy.uint8)), "invalid argument"),
                (lambda: mft.mask(mft.load(png), scale=-1.0), "invalid argument"),
                (lambda: mft.mask(mft.load(png), scale=0.01), "invalid argument"),  # no pixel left
                (lambda: mft.fill(numpy.zeros((4, 0, 4), numpy.uint8)), "invalid argument"),
                (lambda: mft.save(mft.load(png), d), "write failed"),  # a directory
                (lambda: mft.save(mft.load(png), os.path.join(d, "no", "such.png")), "write failed"),
            ]
            for call, status in cases:
                with self.assertRaises(mft.Error) as caught:
                    call()
                self.assertEqual(caught.exception.status, status)
                self.assertIn(status, str(caught.exception))
            self.assertEqual(mft.load(qoi, read_qoi=True).shape, (8, 8, 4))
            self.assertEqual(sorted(os.listdir(d)), ["a.png"])

    def test_arrays_that_are_no_image_are_refused_before_the_call(self):
        rgba = numpy.zeros((4, 4, 4), numpy.uint8)
        for bad in (rgba.astype(numpy.uint16), rgba[..., :3], rgba[0], [[[0, 0, 0, 0]]]):
            with self.assertRaises(TypeError):
                mft.encode(bad)
            with self.assertRaises(TypeError):
                mft.fill(bad)
        read_only = rgba.copy()
        read_only.flags.writeable = False
        with self.assertRaises(ValueError):
            mft.fill(read_only)
        self.assertEqual(mft.encode(read_only), mft.encode(rgba))  # reading is fine
        with self.assertRaises(ValueError):
            mft.fill(rgba.transpose(1, 0, 2))  # pixels not packed in their rows: no copy to fill
        with self.assertRaises(ValueError):
            mft.encode(rgba, "jpeg")

    def test_version(self):
        self.assertRegex(mft.version(), r"^\d+\.\d+\.\d+$")
        self.assertEqual(mft.__version__, mft.version())


class ThreadPool(unittest.TestCase):
    def test_a_pool_gives_the_results_of_one_thread(self):
        sprites = [mft.encode(sprite_sheet(64 + i, 48 + 2 * i, i)) for i in range(24)]

        def job(png):
            image = mft.load(png)
            mask = mft.mask(image, 0.75, 3, 1.5)
            mft.fill(image, fast=len(png) % 2 == 0)
            return mft.encode(image), mft.encode(mask, "qoi")

        serial = [job(png) for png in sprites]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            pooled = list(pool.map(job, sprites))
        self.assertEqual(pooled, serial)


if __name__ == "__main__":
    MASKFORGE, EDGEFILL = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
