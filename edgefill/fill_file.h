// fill_file.h - edgefill's work on one named file: load, fill, write back.
#pragma once

enum class FillMode {
    wavefront,  // the default
    distance,   // --fast
};

// Loads the image at `path`, fills its transparent pixels with `mode` and
// replaces the file by the result as an 8-bit RGBA PNG, printing the progress
// line on stdout. A file that does not load, or that runs out of memory while
// loading or filling, is reported and left untouched; a failed write leaves the
// original as it was. Never throws for lack of memory; the image is released
// before it returns.
void processFile(const char* path, FillMode mode);
