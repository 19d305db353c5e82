// reference_convolve.h - the separable convolution written cell by cell, one
// mirror lookup per tap: the definition the vectorised blur must reproduce bit
// for bit (tests), and the plain loop it is timed against (benchmark).
#pragma once

#include <cstdint>

#include "float_plane.h"
#include "gaussian_blur.h"

inline FloatPlane referenceConvolve(const FloatPlane& source, const GaussKernel& horizontal,
                                    const GaussKernel& vertical)
{
    const int64_t w = int64_t(source.width), h = int64_t(source.height);
    FloatPlane temporary, result;
    resizePlane(temporary, source.width, source.height);
    resizePlane(result, source.width, source.height);
    const int64_t ch = horizontal.tapCount / 2, cv = vertical.tapCount / 2;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int64_t t = 0; t < horizontal.tapCount; ++t)
                sum = sum + source.cells[size_t(y * w + mirrorIndex(x + ch - t, w))] * horizontal.weights[size_t(t)];
            temporary.cells[size_t(y * w + x)] = sum;
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int64_t t = 0; t < vertical.tapCount; ++t)
                sum = sum + temporary.cells[size_t(mirrorIndex(y + cv - t, h) * w + x)] * vertical.weights[size_t(t)];
            result.cells[size_t(y * w + x)] = sum;
        }
    return result;
}
