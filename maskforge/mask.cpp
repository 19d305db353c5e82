#include "mask.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <stb_image_resize.h>

#include "float_plane.h"
#include "gaussian_blur.h"

namespace {

static_assert(std::numeric_limits<float>::is_iec559, "coverage words are IEEE single-precision bit patterns");
const uint32_t kCoveredBits = 0x3F800000u;  // 1.0f

// Overwrites every pixel with its coverage cell, 1.0 or 0.0, as the float's bit
// pattern. The pixels and the coverage plane are both 4 bytes a cell, so the
// run's largest buffer serves as both instead of a second one being allocated
// and zero-filled.
void coverInPlace(RgbaImage& image)
{
    uint32_t* p = image.pixels.data();
    for (size_t i = 0, n = image.pixels.size(); i < n; ++i)
        p[i] = isCovered(p[i]) ? kCoveredBits : 0;
}

// The coverage cells unchanged, as the working plane when there is no scaling.
FloatPlane copiedCells(const RgbaImage& coverage)
{
    FloatPlane plane;
    resizePlane(plane, coverage.width, coverage.height);
    std::memcpy(plane.cells.data(), coverage.pixels.data(), plane.cells.size() * sizeof(float));
    return plane;
}

FloatPlane resampled(const RgbaImage& coverage, uint64_t width, uint64_t height)
{
    FloatPlane working;
    resizePlane(working, width, height);
    if (working.cells.empty())
        return working;
    // The resampler's translation unit is built with -fno-strict-aliasing, so
    // it may read the coverage words as the floats they hold.
    stbir_resize_float_generic(reinterpret_cast<const float*>(coverage.pixels.data()), int(coverage.width),
                               int(coverage.height), int(coverage.width * 4), working.cells.data(),
                               int(working.width), int(working.height), int(working.width * 4), 1, -1, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    return working;
}

// Lays the working plane onto the image as its canvas, reusing the image's
// storage when it is large enough: its pages are already mapped, and the
// canvas is written in one pass instead of being zeroed first.
void placeOnCanvas(const FloatPlane& working, RgbaImage& image)
{
    uint32_t canvasWidth = nextPowerOfTwo(uint32_t(working.width));
    uint32_t canvasHeight = nextPowerOfTwo(uint32_t(working.height));
    uint64_t offsetX = (canvasWidth - working.width) / 2;
    uint64_t offsetY = (canvasHeight - working.height) / 2;
    const size_t count = size_t(canvasWidth) * canvasHeight;
    if (count > image.pixels.capacity())
        image.pixels = std::vector<uint32_t>();  // released before the larger canvas is allocated
    image.pixels.assign(count, kCanvasBackground);
    setSize(image, canvasWidth, canvasHeight);
    for (uint64_t y = 0; y < working.height; ++y) {
        const float* row = &working.cells[y * working.width];
        uint32_t* out = &image.pixels[(y + offsetY) * canvasWidth + offsetX];
        for (uint64_t x = 0; x < working.width; ++x)
            out[x] = maskAlpha(row[x]) << 24 | kCanvasBackground;
    }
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
    try {
        coverInPlace(image);
        FloatPlane working = scale == 1.0f ? copiedCells(image)
                                           : resampled(image, scaledSide(image.width, scale),
                                                       scaledSide(image.height, scale));
        if (radius > 0) {
            FloatPlane blurred;
            resizePlane(blurred, working.width, working.height);
            gaussianBlur(working, blurred, radius, sigma);
            working = std::move(blurred);
        }
        placeOnCanvas(working, image);
    } catch (...) {
        image = RgbaImage();
        throw;
    }
}

bool isQoiPath(const char* path)
{
    const char* dot = strrchr(path, '.');
    return dot && strcmp(dot, ".qoi") == 0;
}
