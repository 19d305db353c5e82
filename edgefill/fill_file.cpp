#include "fill_file.h"

#include <new>
#include <stdexcept>

#include "fill.h"

namespace {

// Peaks in bytes per pixel, the pixel array's 4 included (see the README).
// The distance fill's is its bound: a 4-byte grid cell per pixel on a row
// stride of up to twice the width, and a 24-byte entry for every transparent
// pixel. The wavefront's lists depend on the picture; this is the largest
// measured, for one opaque pixel in every 3 x 3 block, whose first wave lists
// eight pixels in nine.
const uint64_t kDistanceFillBytesPerPixel = 4 + 2 * 4 + 24;
const uint64_t kWavefrontFillBytesPerPixel = 68;

}  // namespace

uint64_t fillPeakBytes(uint64_t width, uint64_t height, FillMode mode)
{
    return width * height * (mode == FillMode::distance ? kDistanceFillBytesPerPixel : kWavefrontFillBytesPerPixel);
}

LoadOutcome loadForFill(RgbaImage& image, const char* path, FillMode mode)
{
    LoadOptions options;
    options.refuseAnimation = true;
    options.peakWorkBytes = [mode](uint64_t width, uint64_t height) { return fillPeakBytes(width, height, mode); };
    try {
        return loadImage(image, path, options) ? LoadOutcome::loaded : LoadOutcome::notLoaded;
    } catch (const std::bad_alloc&) {
        return LoadOutcome::outOfMemory;
    } catch (const std::length_error&) {
        return LoadOutcome::outOfMemory;
    }
}

bool fillTransparentPixels(RgbaImage& image, FillMode mode)
{
    try {
        if (mode == FillMode::distance)
            fillByDistance(image);
        else
            fillByWavefront(image);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool saveFilled(const RgbaImage& image, const char* path)
{
    try {
        return savePng(image, path);
    } catch (const std::bad_alloc&) {
        return false;  // the core replaces the file only after a complete write
    }
}
