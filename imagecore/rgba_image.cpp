#include "rgba_image.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#ifdef IMAGECORE_WITH_QOI
#include <qoi.h>
#endif

#include "platform.h"
#include "png_write.h"

namespace {

bool hasZeroSide(const RgbaImage& image)
{
    return image.width == 0 || image.height == 0;
}

// The byte form of the image for an encoder. On a little-endian host the packed
// pixels already are that form in memory, which saves a copy of the whole image
// at the peak of a save; elsewhere `copy` receives toRgbaBytes' buffer.
// nullptr when the copy cannot be allocated.
const uint8_t* byteForm(const RgbaImage& image, MallocBytes& copy)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)copy;
    return reinterpret_cast<const uint8_t*>(image.pixels.data());
#else
    copy.reset(toRgbaBytes(image));
    return copy.get();
#endif
}

}  // namespace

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

bool savePng(const RgbaImage& image, const char* path)
{
    // The encoder counts its raw stream, (4 * width + 1) * height bytes, in an int.
    if (hasZeroSide(image) || image.width > (INT_MAX - 1) / 4 ||
        (4 * image.width + 1) > INT_MAX / image.height)
        return false;
    MallocBytes copy;
    const uint8_t* rgba = byteForm(image, copy);
    if (!rgba)
        return false;
    size_t length = 0;
    MallocBytes encoded(encodeRgbaPng(rgba, image.width, image.height, 4 * size_t(image.width), length));
    return encoded && replaceFileSafely(path, encoded.get(), length);
}

#ifdef IMAGECORE_WITH_QOI
bool saveQoi(const RgbaImage& image, const char* path)
{
    // The encoder would refuse these itself; checked here so nothing is attempted.
    if (hasZeroSide(image) || image.width > UINT32_MAX || image.height >= kQoiPixelsMax / image.width)
        return false;
    qoi_desc desc;
    desc.width = static_cast<unsigned int>(image.width);
    desc.height = static_cast<unsigned int>(image.height);
    desc.channels = 4;
    desc.colorspace = QOI_LINEAR;
    MallocBytes copy;
    const uint8_t* rgba = byteForm(image, copy);
    if (!rgba)
        return false;
    int length = 0;
    MallocBytes encoded(static_cast<uint8_t*>(qoi_encode(rgba, &desc, &length)));
    copy.reset();
    return encoded && length > 0 && replaceFileSafely(path, encoded.get(), static_cast<size_t>(length));
}
#endif
