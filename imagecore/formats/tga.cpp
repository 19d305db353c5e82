// TGA: stb_image decodes it. The format has no signature; a header that stb's
// TGA test accepts stands in for one.
#include "byte_cursor.h"
#include "image_format.h"

namespace {

// Peak bytes per pixel of a decode: the RGBA result and the pixel array, with room to spare.
const uint64_t kBytesPerPixel = 12;

// stb's TGA test, field by field: colour-map type, image type, colour-map
// entry size, sides of at least 1 and a pixel size it reads. Needs the first
// 18 bytes; bytes past the end read as 0, as they do for stb's test.
bool isTga(const uint8_t* data, size_t size)
{
    ByteCursor in(data, size);
    in.u8();  // identification field length
    const uint32_t colourMapType = in.u8();
    if (colourMapType > 1)
        return false;
    const uint32_t imageType = in.u8();
    if (colourMapType == 1) {
        if (imageType != 1 && imageType != 9)
            return false;
        in.skip(4);
        const uint32_t entryBits = in.u8();
        if (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
            return false;
        in.skip(4);
    } else {
        if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11)
            return false;
        in.skip(9);
    }
    const uint32_t width = in.u16le();
    const uint32_t height = in.u16le();
    if (width < 1 || height < 1)
        return false;
    const uint32_t pixelBits = in.u8();
    if (colourMapType == 1 && pixelBits != 8 && pixelBits != 16)
        return false;
    return pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
}

bool declareTga(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, 1, declared);
}

}  // namespace

extern const ImageFormat kTgaFormat = {"TGA", isTga, nullptr, nullptr, declareTga, nullptr, nullptr, nullptr};
