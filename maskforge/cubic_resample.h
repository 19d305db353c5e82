// cubic_resample.h - resampling with the cubic B-spline, edges clamped.
//
// The result is bit for bit what stb_image_resize's first-generation
// stbir_resize_float_generic gives with one channel, no alpha channel, flags 0,
// STBIR_EDGE_CLAMP and STBIR_FILTER_CUBICBSPLINE on both axes and linear colour
// space (a test holds the two side by side): the same weights, the same sums in
// the same order. It differs in what it skips: rows are read on demand, so no
// float copy of the whole input is needed, and exact zeros, which add nothing
// to a sum that starts at +0.0, are passed over.
#pragma once

#include <cstdint>
#include <functional>

#include "float_plane.h"

// Writes the cells of source row y into `cells` (as many as the source is wide).
using RowReader = std::function<void(uint64_t y, float* cells)>;

// Resamples the width x height source (both at least 1), read row by row
// through `readRow`, to outWidth x outHeight cells (a plane of 0 x 0 when
// either is 0, without reading anything). Source cells must be finite, and
// all four sides below 2^29: the weights are placed with 32-bit int arithmetic,
// as in the library. Holds the weights, a few rows and the result; may throw
// std::bad_alloc.
FloatPlane resampleCubicBSpline(uint64_t width, uint64_t height, const RowReader& readRow, uint64_t outWidth,
                                uint64_t outHeight);

// The most bytes resampleCubicBSpline holds at once besides its result, for
// the same sides: each axis's weights, which grow with its side and with the
// margin a strong reduction needs, a source row with that margin, and the
// rows it resamples into. 0 when it allocates nothing (an output side of 0).
uint64_t resampleWorkBytes(uint64_t width, uint64_t height, uint64_t outWidth, uint64_t outHeight);
