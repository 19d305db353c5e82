#include "mask.h"

#include <stdexcept>
#include <utility>

#include <stb_image_resize.h>

#include "float_plane.h"
#include "gaussian_blur.h"

namespace {

FloatPlane coveragePlane(const RgbaImage& image)
{
    FloatPlane plane;
    resizePlane(plane, image.width, image.height);
    const uint32_t* in = image.pixels.data();
    float* out = plane.cells.data();
    for (size_t i = 0, n = plane.cells.size(); i < n; ++i)
        out[i] = isCovered(in[i]) ? 1.0f : 0.0f;
    return plane;
}

FloatPlane resampled(const FloatPlane& coverage, float scale)
{
    FloatPlane working;
    resizePlane(working, scaledSide(coverage.width, scale), scaledSide(coverage.height, scale));
    if (working.cells.empty())
        return working;
    stbir_resize_float_generic(coverage.cells.data(), int(coverage.width), int(coverage.height),
                               int(coverage.width * 4), working.cells.data(), int(working.width),
                               int(working.height), int(working.width * 4), 1, -1, 0, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    return working;
}

}  // namespace

bool isCovered(uint32_t pixel)
{
    // float(s) * (float(a) / 255) / 765 >= 0.5 in single precision gives the
    // same answer as this exact test for every channel value (a test checks all
    // of them); the integer form is cheaper and vectorises.
    uint32_t s = (pixel & 0xFF) + (pixel >> 8 & 0xFF) + (pixel >> 16 & 0xFF);
    return 2 * s * (pixel >> 24) >= 765u * 255u;
}

uint64_t scaledSide(uint64_t side, float scale)
{
    float scaled = float(side) * scale + 0.0001f;
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= float(kMaxScaledSide))
        throw std::length_error("scaled side too large");
    return uint64_t(scaled);
}

uint32_t nextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

uint32_t maskAlpha(float cell)
{
    if (!(cell > 0.0f))
        return 0;
    if (cell >= 1.0f)
        return 255;
    return uint32_t(int32_t(cell * 255.0f)) & 0xFF;
}

void generateMask(RgbaImage& image, int32_t radius, float sigma, float scale)
{
    FloatPlane working = coveragePlane(image);
    // The input pixels are not needed again and the canvas replaces them: give
    // their memory back before the resampler and the blur take theirs.
    image = RgbaImage();
    if (scale != 1.0f) {
        FloatPlane coverage = std::move(working);
        working = resampled(coverage, scale);
    }
    if (radius > 0) {
        FloatPlane blurred;
        resizePlane(blurred, working.width, working.height);
        gaussianBlur(working, blurred, radius, sigma);
        working = std::move(blurred);
    }

    uint32_t canvasWidth = nextPowerOfTwo(uint32_t(working.width));
    uint32_t canvasHeight = nextPowerOfTwo(uint32_t(working.height));
    uint64_t offsetX = (canvasWidth - working.width) / 2;
    uint64_t offsetY = (canvasHeight - working.height) / 2;
    setSize(image, canvasWidth, canvasHeight);
    fillPixels(image, kCanvasBackground);
    for (uint64_t y = 0; y < working.height; ++y) {
        const float* row = &working.cells[y * working.width];
        uint32_t* out = &image.pixels[(y + offsetY) * canvasWidth + offsetX];
        for (uint64_t x = 0; x < working.width; ++x)
            out[x] = maskAlpha(row[x]) << 24 | kCanvasBackground;
    }
}
