#include "fill_file.h"

#include <new>

#include "fill.h"

namespace {

// Peak in bytes per pixel, the pixel array's 4 included (see the README), one
// bound for both fills: a bit per pixel, and lists of 4-byte entries for the
// pixels of the waves or distances they hold at once (at most every
// transparent pixel, twice with the room the lists keep to grow), the
// wavefront fill's wave sorted beside its list with a byte a pixel to sort
// by. It covers the PNG save's 14 as well.
const uint64_t kFillBytesPerPixel = 18;

}  // namespace

uint64_t fillPeakBytes(uint64_t width, uint64_t height)
{
    return width * height * kFillBytesPerPixel;
}

LoadResult loadForFill(RgbaImage& image, const char* path, FileIdentity& read)
{
    LoadOptions options;
    options.refuseAnimation = true;
    OpenedImage opened;
    const LoadResult opening = openImage(path, options, opened);
    if (opening != LoadResult::loaded)
        return opening;
    read = opened.identity;
    return decodeWithinBudget(opened, fillPeakBytes(opened.width, opened.height), image);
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
    }
}
