// atlas.h - deterministic synthetic sprite images for the benchmarks.
//
// Both images pack sprites (discs, rings, rounded boxes with anti-aliased
// edges) into the cells of a random quadtree of square cells, on a fully
// transparent background (every such pixel is 0). The same seed always gives
// the same pixels, so runs on different days and machines compare.
#pragma once

#include <cstdint>

#include "rgba_image.h"

enum class SpriteStyle {
    sheet,  // opaque bright solid shapes: every sprite is covered for maskforge
    atlas,  // varied colours with a gradient and a little texture, about 70% transparent
};

const uint64_t kBenchSide = 4096;
const uint64_t kBenchSeed = 20240611;

// A side x side image of sprites in `style`; `side` should be a power of two
// of at least 32 (32 gives one sprite).
RgbaImage makeSpriteImage(SpriteStyle style, uint64_t side, uint64_t seed);

// Number of pixels with alpha 0.
uint64_t transparentCount(const RgbaImage& image);
