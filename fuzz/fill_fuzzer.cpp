// One of edgefill's fills (the wavefront fill, or the distance fill when built
// with FUZZ_DISTANCE_FILL) on an arbitrary small image. Input: width and
// height (a byte each, 0 to 64), then 4 bytes (R, G, B, A) per pixel, row by
// row; pixels past the end of the input are transparent black.
//
// Checked: alpha never changes and no pixel with non-zero alpha changes; an
// image without such a pixel is left as it was; every filled pixel lies, per
// channel, between the smallest and largest value of its neighbours (it is the
// average of some of them); and the colour a transparent pixel carried before
// the fill has no effect on the result.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fill.h"
#include "fuzz_support.h"
#include "rgba_image.h"

namespace {

const uint64_t kMaxSide = 64;

void runFill(RgbaImage& image)
{
#ifdef FUZZ_DISTANCE_FILL
    fillByDistance(image);
#else
    fillByWavefront(image);
#endif
}

void checkWithinNeighbours(const RgbaImage& filled, uint64_t x, uint64_t y)
{
    uint32_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            uint64_t nx = x + uint64_t(dx), ny = y + uint64_t(dy);
            if ((dx == 0 && dy == 0) || nx >= filled.width || ny >= filled.height)
                continue;
            uint32_t p = filled.pixels[ny * filled.width + nx];
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], p >> (8 * c) & 0xFF);
                high[c] = std::max(high[c], p >> (8 * c) & 0xFF);
            }
        }
    uint32_t p = filled.pixels[y * filled.width + x];
    for (int c = 0; c < 3; ++c)
        FUZZ_CHECK(low[c] <= (p >> (8 * c) & 0xFF) && (p >> (8 * c) & 0xFF) <= high[c]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    RgbaImage image;
    setSize(image, data[0] % (kMaxSide + 1), data[1] % (kMaxSide + 1));
    size_t available = (size - 2) / 4;
    for (size_t i = 0; i < image.pixels.size() && i < available; ++i)
        image.pixels[i] = pixelFromBytes(data + 2 + 4 * i);
    const std::vector<uint32_t> before = image.pixels;

    runFill(image);
    FUZZ_CHECK(image.pixels.size() == before.size());
    bool anyColoured = false;
    for (size_t i = 0; i < before.size(); ++i) {
        FUZZ_CHECK(image.pixels[i] >> 24 == before[i] >> 24);
        if (before[i] >> 24) {
            anyColoured = true;
            FUZZ_CHECK(image.pixels[i] == before[i]);
        }
    }
    if (!anyColoured) {
        FUZZ_CHECK(image.pixels == before);
        return 0;
    }
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x)
            if (before[y * image.width + x] >> 24 == 0)
                checkWithinNeighbours(image, x, y);

    // The same image with every transparent pixel's colour changed fills the same.
    RgbaImage recoloured;
    setSize(recoloured, image.width, image.height);
    for (size_t i = 0; i < before.size(); ++i)
        recoloured.pixels[i] = before[i] >> 24 ? before[i] : before[i] ^ 0x00A5C3E7u;
    runFill(recoloured);
    for (size_t i = 0; i < before.size(); ++i)
        FUZZ_CHECK(recoloured.pixels[i] == image.pixels[i]);
    return 0;
}
