// fill_file.h - edgefill's work on one named file before it is written back
// (by savePng, save_image.h), step by step: load, fill. Each step answers what
// happened and prints nothing; the driver reports. None throws for lack of
// memory.
#pragma once

#include "load_image.h"
#include "rgba_image.h"

enum class FillMode {
    wavefront,  // the default
    distance,   // --fast
};

// The most memory filling an image of these sides holds at once, its pixel
// array included, with either fill and the PNG save after it.
uint64_t fillPeakBytes(uint64_t width, uint64_t height);

// Loads the image at `path` into the empty `image` for a fill, and sets
// `read` to the identity of the file it came from: overBudget when the decode
// or the fill after it (with either fill, the figures are in the README) would
// need more memory than the process can get. An animation is refused, since
// the rewrite would keep one frame of it.
LoadResult loadForFill(RgbaImage& image, const char* path, FileIdentity& read);

// Fills the transparent pixels of `image` with `mode`. False when memory ran
// out: the image may then be partly filled and must not be saved.
bool fillTransparentPixels(RgbaImage& image, FillMode mode);
