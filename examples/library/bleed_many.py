"""bleed_many.py - edgefill's fill on many sprites at once, in-process, with
a thread pool (the library releases the GIL), and a maskforge mask of each:
    python3 bleed_many.py OUT_DIR sprite.png [...]
writes OUT_DIR/NAME (what `edgefill NAME` writes) and OUT_DIR/NAME.mask.qoi
(what `maskforge NAME NAME.mask.qoi 0.5 2` writes), and names each refusal."""
import concurrent.futures
import os
import sys

import maskforge_tools as mft


def process(path, out_dir):
    name = os.path.basename(path)
    try:
        sprite = mft.load(path, refuse_animation=True)  # as edgefill reads
        mask = mft.mask(sprite, scale=0.5, radius=2)    # before the fill changes the pixels
        mft.fill(sprite)
        mft.save(sprite, os.path.join(out_dir, name))
        mft.save(mask, os.path.join(out_dir, name + ".mask.qoi"))
        return "%s: OK" % name
    except mft.Error as error:
        return "%s: %s" % (name, error.status)


def main():
    out_dir, paths = sys.argv[1], sys.argv[2:]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for line in pool.map(process, paths, [out_dir] * len(paths)):
            print(line)


if __name__ == "__main__":
    main()
