// gaussian_blur.h - separable, normalised Gaussian blur of a FloatPlane.
//
// All arithmetic is 32-bit float in a fixed order (build with -ffp-contract=off):
// results are bit-identical to summing each cell's taps one by one in ascending
// tap order, whatever vector width the compiler uses.
#pragma once

#include <cstdint>
#include <vector>

#include "float_plane.h"

// A one-dimensional weight table: tap t belongs to offset t - tapCount / 2.
struct GaussKernel {
    int64_t tapCount = 0;
    std::vector<float> weights;  // tapCount entries
};

// Builds the normalised 2r + 1 tap kernel for radius r >= 1 and `sigma`
// (0.0 stands for sigma = radius; a negative sigma acts as its absolute value).
// A radius below 1 gives the one-tap identity kernel. Costs 2r + 1 floats.
GaussKernel makeGaussKernel(int32_t radius, float sigma);

// Boundary rule for position p along a side of n > 0 cells: reflects about the
// first cell without repeating it (-1 -> 1) and about the last with it repeated
// (n -> n - 1). Positions further out are reflected again by the same rule
// until they land inside, so the result is always in [0, n); the pattern
// repeats every 2n - 1 positions.
int64_t mirrorIndex(int64_t p, int64_t n);

// Convolves rows with `horizontal`, then columns with `vertical` (each with at
// least one tap); taps past an edge are placed by mirrorIndex, so any tap count
// is safe. `destination` must already have the source's size; each of its cells
// is written once. A source with no cells leaves it untouched. Allocates one
// temporary plane and buffers of side + tap count; may throw std::bad_alloc.
void convolveSeparable(const FloatPlane& source, FloatPlane& destination,
                       const GaussKernel& horizontal, const GaussKernel& vertical);

// Blurs `source` into `destination` (pre-sized like the source) with the kernel
// of `radius` and `sigma`; a radius below 1 copies the source unchanged, and
// a source with no cells builds no kernel. May throw std::bad_alloc.
void gaussianBlur(const FloatPlane& source, FloatPlane& destination, int32_t radius, float sigma);

// The most bytes gaussianBlur holds at once besides its source and
// destination, for a source of these sides (each below 2^31) and any radius:
// the kernel, and convolveSeparable's temporary plane, padded row and row
// pointers, the last two growing with the radius as the kernel does. 0 when
// it allocates nothing (no cells, or a radius below 1).
uint64_t gaussianBlurWorkBytes(uint64_t width, uint64_t height, int32_t radius);
