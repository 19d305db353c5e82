#include "mask.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cubic_resample.h"
#include "float_plane.h"
#include "gaussian_blur.h"

namespace {

FloatPlane coveragePlane(const uint32_t* in, uint64_t width, uint64_t height)
{
    FloatPlane plane;
    resizePlane(plane, width, height);
    float* out = plane.cells.data();
    for (size_t i = 0, n = plane.cells.size(); i < n; ++i)
        out[i] = isCovered(in[i]) ? 1.0f : 0.0f;
    return plane;
}

// The resampler reads the coverage row by row straight from the pixels, so the
// input's float coverage never exists as a whole.
FloatPlane resampled(const uint32_t* pixels, uint64_t width, uint64_t height, float scale)
{
    auto coverageRow = [pixels, width](uint64_t y, float* cells) {
        const uint32_t* row = pixels + y * width;
        for (uint64_t x = 0; x < width; ++x)
            cells[x] = isCovered(row[x]) ? 1.0f : 0.0f;
    };
    return resampleCubicBSpline(width, height, coverageRow, scaledSide(width, scale), scaledSide(height, scale));
}

// Lays the working plane onto the image as its canvas, reusing the image's
// storage when it is large enough: its pages are already mapped, and the
// canvas is written in one pass instead of being zeroed first.
void placeOnCanvas(const FloatPlane& working, RgbaImage& image)
{
    const uint64_t canvasWidth = maskCanvasSide(working.width), canvasHeight = maskCanvasSide(working.height);
    if (canvasWidth * canvasHeight > image.pixels.capacity())
        image.pixels = std::vector<uint32_t>();  // released before the larger canvas is allocated
    // Every canvas pixel is written by drawMaskCanvas exactly once, so none is
    // set to the background first.
    setSize(image, canvasWidth, canvasHeight);
    drawMaskCanvas(working, image.pixels.data());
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

FloatPlane maskPlane(const uint32_t* pixels, uint64_t width, uint64_t height, int32_t radius, float sigma,
                     float scale)
{
    FloatPlane working = scale == 1.0f ? coveragePlane(pixels, width, height) : resampled(pixels, width, height, scale);
    if (radius > 0) {
        FloatPlane blurred;
        resizePlane(blurred, working.width, working.height);
        gaussianBlur(working, blurred, radius, sigma);
        working = std::move(blurred);
    }
    return working;
}

uint64_t maskCanvasSide(uint64_t planeSide)
{
    return nextPowerOfTwo(uint32_t(planeSide));
}

void drawMaskCanvas(const FloatPlane& working, uint32_t* canvas)
{
    const uint64_t canvasWidth = maskCanvasSide(working.width), canvasHeight = maskCanvasSide(working.height);
    const uint64_t offsetX = (canvasWidth - working.width) / 2;
    const uint64_t offsetY = (canvasHeight - working.height) / 2;
    const size_t count = size_t(canvasWidth * canvasHeight);
    std::fill(canvas, canvas + offsetY * canvasWidth, kCanvasBackground);
    for (uint64_t y = 0; y < working.height; ++y) {
        const float* row = &working.cells[y * working.width];
        uint32_t* out = canvas + (y + offsetY) * canvasWidth;
        std::fill(out, out + offsetX, kCanvasBackground);
        for (uint64_t x = 0; x < working.width; ++x)
            out[offsetX + x] = maskAlpha(row[x]) << 24 | kCanvasBackground;
        std::fill(out + offsetX + working.width, out + canvasWidth, kCanvasBackground);
    }
    std::fill(canvas + (offsetY + working.height) * canvasWidth, canvas + count, kCanvasBackground);
}

void generateMask(RgbaImage& image, int32_t radius, float sigma, float scale)
{
    try {
        const FloatPlane working = maskPlane(image.pixels.data(), image.width, image.height, radius, sigma, scale);
        placeOnCanvas(working, image);
    } catch (...) {
        image = RgbaImage();
        throw;
    }
}
