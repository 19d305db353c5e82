/*
 * Sizes, fills and converts packed RGBA images, with both whole-image conversions going through
 * the shift-based pack and unpack loops, so the byte order is the same on any host.
 */
#include "rgba_image.h"

#include <cstdlib>
#include <stdexcept>

void setSize(RgbaImage& image, uint64_t w, uint64_t h)
{
    // Dividing avoids forming w * h, which could wrap to a small count; h of 0 skips the division
    // and gives an empty image.
    if (h != 0 && w > SIZE_MAX / h)
        throw std::length_error("image size overflows");
    // Resized before the sides are set, so a throw leaves them matching the old pixels.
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
    unpackRgbaPixels(image.pixels.data(), count, bytes);
    return bytes;
}

void setFromRgbaBytes(RgbaImage& image, const uint8_t* rgba, uint64_t w, uint64_t h)
{
    setSize(image, w, h);
    packRgbaPixels(rgba, image.pixels.size(), image.pixels.data());
}

void packRgbaPixels(const uint8_t* rgba, size_t count, uint32_t* pixels)
{
    // Widened before shifting, as 255 << 24 overflows int; bytes 1, 2, 3, 255 give 0xFF030201.
    for (size_t i = 0; i < count; ++i, rgba += 4)
        pixels[i] = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

void unpackRgbaPixels(const uint32_t* pixels, size_t count, uint8_t* rgba)
{
    for (size_t i = 0; i < count; ++i, rgba += 4) {
        const uint32_t p = pixels[i];
        rgba[0] = uint8_t(p);
        rgba[1] = uint8_t(p >> 8);
        rgba[2] = uint8_t(p >> 16);
        rgba[3] = uint8_t(p >> 24);
    }
}
