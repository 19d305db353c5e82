// maskforge's pipeline (generateMask) on an arbitrary small image with an
// arbitrary scale, radius and sigma. Input: width and height (a byte each, 0 to
// 64), scale (4 bytes, a float), radius (a byte, 0 to 64), sigma (4 bytes, a
// float, any value: the command line passes NaN or infinity through), then 4
// bytes (R, G, B, A) per pixel; pixels past the end of the input are 0.
//
// Checked: the canvas sides are the next powers of two of the scaled sides (0
// for a zero side); every pixel has colour 240, 240, 240; alpha is 0 outside
// the centred mask area; without resampling or blur the alpha is exactly 255
// for covered pixels and 0 for the others; and an image with no covered pixel
// gives a fully transparent canvas whatever the scale, radius and sigma.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "mask.h"
#include "rgba_image.h"

namespace {

const uint64_t kMaxSide = 64;
// Scaled sides stay at most this, so each run is quick.
const float kMaxScaledSide = 256.0f;

float floatFromBytes(const uint8_t* b)
{
    uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// maskforge refuses a negative, NaN or infinite scale before loading. Raw bits
// that give one, or too large an output, are read instead as a fixed-point
// scale from 0 to 16 in steps of 1/4096 (4096 being exactly 1).
float usableScale(const uint8_t* b, uint64_t longestSide)
{
    float scale = floatFromBytes(b);
    if (std::isfinite(scale) && scale >= 0.0f && float(longestSide) * scale + 0.0001f <= kMaxScaledSide)
        return scale;
    scale = float(uint32_t(b[0]) | uint32_t(b[1] & 0x0F) << 8) / 4096.0f;
    return scale * float(longestSide) <= kMaxScaledSide - 1.0f ? scale : 1.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t headerSize = 11;
    if (size < headerSize)
        return 0;
    const uint64_t width = data[0] % (kMaxSide + 1), height = data[1] % (kMaxSide + 1);
    const float scale = usableScale(data + 2, width > height ? width : height);
    const int32_t radius = data[6] % 65;
    const float sigma = floatFromBytes(data + 7);

    RgbaImage image;
    setSize(image, width, height);
    size_t available = (size - headerSize) / 4;
    for (size_t i = 0; i < image.pixels.size() && i < available; ++i)
        image.pixels[i] = pixelFromBytes(data + headerSize + 4 * i);
    const std::vector<uint32_t> input = image.pixels;
    bool anyCovered = false;
    for (uint32_t p : input)
        anyCovered |= isCovered(p);

    generateMask(image, radius, sigma, scale);

    uint64_t maskWidth = scale == 1.0f ? width : scaledSide(width, scale);
    uint64_t maskHeight = scale == 1.0f ? height : scaledSide(height, scale);
    if (maskWidth == 0 || maskHeight == 0)
        maskWidth = maskHeight = 0;
    FUZZ_CHECK(image.width == nextPowerOfTwo(uint32_t(maskWidth)));
    FUZZ_CHECK(image.height == nextPowerOfTwo(uint32_t(maskHeight)));
    FUZZ_CHECK((image.width & (image.width - 1)) == 0 && (image.height & (image.height - 1)) == 0);
    FUZZ_CHECK(image.pixels.size() == image.width * image.height);

    const uint64_t offsetX = (image.width - maskWidth) / 2, offsetY = (image.height - maskHeight) / 2;
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[y * image.width + x];
            uint32_t alpha = p >> 24;
            FUZZ_CHECK((p & 0x00FFFFFFu) == kCanvasBackground);
            bool inside = x >= offsetX && x - offsetX < maskWidth && y >= offsetY && y - offsetY < maskHeight;
            if (!inside || !anyCovered)
                FUZZ_CHECK(alpha == 0);
            else if (scale == 1.0f && radius == 0)
                FUZZ_CHECK(alpha == (isCovered(input[(y - offsetY) * width + (x - offsetX)]) ? 255u : 0u));
        }
    return 0;
}
