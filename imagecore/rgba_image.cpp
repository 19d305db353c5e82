#include "rgba_image.h"

#include <cstdlib>
#include <stdexcept>

void setSize(RgbaImage& image, uint64_t w, uint64_t h)
{
    if (h != 0 && w > SIZE_MAX / h)
        throw std::length_error("image size overflows");
    image.pixels.resize(static_cast<size_t>(w * h));
    image.width = w;
    image.height = h;
}

void fillPixels(RgbaImage& image, uint32_t value)
{
    for (uint32_t& pixel : image.pixels)
        pixel = value;
}

uint8_t* toRgbaBytes(const RgbaImage& image)
{
    size_t count = image.pixels.size();
    // malloc(0) may answer null; an empty image still gets a valid buffer.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(count ? count * 4 : 1));
    if (!bytes)
        return nullptr;
    const uint32_t* in = image.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = in[i];
        bytes[4 * i] = uint8_t(p);
        bytes[4 * i + 1] = uint8_t(p >> 8);
        bytes[4 * i + 2] = uint8_t(p >> 16);
        bytes[4 * i + 3] = uint8_t(p >> 24);
    }
    return bytes;
}

void setFromRgbaBytes(RgbaImage& image, const uint8_t* rgba, uint64_t w, uint64_t h)
{
    setSize(image, w, h);
    const uint8_t* b = rgba;
    uint32_t* out = image.pixels.data();
    for (size_t i = 0, n = image.pixels.size(); i < n; ++i, b += 4)
        out[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
