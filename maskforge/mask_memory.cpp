#include <algorithm>
#include <stdexcept>

#include "cubic_resample.h"
#include "gaussian_blur.h"
#include "mask.h"

namespace {

// Bytes per cell of each stage's buffers (see generateMask and savePng).
const uint64_t kPixelBytes = 4;       // the input image, the canvas
const uint64_t kPlaneBytes = 4;       // a float plane
const uint64_t kBlurPlanes = 2;       // the blur's source and destination (gaussianBlurWorkBytes has the rest)
// While the PNG writer runs: the canvas, its filtered rows (4 bytes a pixel)
// and the deflate buffer of miniz's bound (110% of those rows), as measured.
const uint64_t kPngSaveBytesPerPixel = 14;

uint64_t cells(uint64_t width, uint64_t height)
{
    return width * height;
}

}  // namespace

uint64_t maskPeakBytes(uint64_t width, uint64_t height, int32_t radius, float scale)
{
    const uint64_t input = cells(width, height);
    // The input pixels beside the coverage plane made from them.
    uint64_t peak = input * (kPixelBytes + kPlaneBytes);
    uint64_t maskWidth = width, maskHeight = height;
    if (scale != 1.0f) {
        try {
            maskWidth = scaledSide(width, scale);
            maskHeight = scaledSide(height, scale);
        } catch (const std::length_error&) {
            return peak;  // generateMask refuses these sides before it allocates more
        }
        if (maskWidth == 0 || maskHeight == 0)
            maskWidth = maskHeight = 0;
        // The input's pixels, the result and the resampler's buffers, which
        // grow with the sides, not the area.
        peak = std::max(peak, input * kPixelBytes + cells(maskWidth, maskHeight) * kPlaneBytes +
                                  resampleWorkBytes(width, height, maskWidth, maskHeight));
    }
    const uint64_t mask = cells(maskWidth, maskHeight);
    // The input's pixels are held until the canvas takes their place.
    if (radius > 0)
        peak = std::max(peak, input * kPixelBytes + mask * kPlaneBytes * kBlurPlanes +
                                  gaussianBlurWorkBytes(maskWidth, maskHeight, radius));
    const uint64_t canvas = cells(nextPowerOfTwo(uint32_t(maskWidth)), nextPowerOfTwo(uint32_t(maskHeight)));
    peak = std::max(peak, mask * kPlaneBytes + canvas * kPixelBytes);
    return std::max(peak, canvas * kPngSaveBytesPerPixel);
}
