#include "input_check_signature.h"

#include <cstring>

#include "input_check_animation.h"
#include "input_check_bmp.h"
#include "input_check_jpeg.h"
#include "input_check_png.h"
#include "input_check_pnm.h"
#include "psd_composite.h"

namespace {

// A byte reader with stb's rule for its format tests: past the end reads 0.
struct PrefixReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t next() { return pos < size ? data[pos++] : (++pos, 0u); }
    uint32_t next16le()
    {
        uint32_t low = next();
        return low | next() << 8;
    }
    void skip(size_t n) { pos += n; }
};

bool startsWith(const uint8_t* data, size_t size, const char* magic)
{
    size_t length = strlen(magic);
    return size >= length && memcmp(data, magic, length) == 0;
}

// stb's BMP test also wants a known header size after the 14-byte file header.
bool isBmpHeader(const uint8_t* data, size_t size)
{
    if (!isBmpSignature(data, size))
        return false;
    PrefixReader in = {data, size};
    in.skip(14);
    uint32_t headerSize = in.next16le();
    headerSize |= in.next16le() << 16;
    return headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

// stb's TGA test, field by field: colour-map type, image type, colour-map
// entry size, sides of at least 1 and a pixel size it reads.
bool isTgaHeader(const uint8_t* data, size_t size)
{
    PrefixReader in = {data, size};
    in.next();  // identification field length
    uint32_t colourMapType = in.next();
    if (colourMapType > 1)
        return false;
    uint32_t imageType = in.next();
    if (colourMapType == 1) {
        if (imageType != 1 && imageType != 9)
            return false;
        in.skip(4);
        uint32_t entryBits = in.next();
        if (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
            return false;
        in.skip(4);
    } else {
        if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11)
            return false;
        in.skip(9);
    }
    uint32_t width = in.next16le();
    uint32_t height = in.next16le();
    if (width < 1 || height < 1)
        return false;
    uint32_t pixelBits = in.next();
    if (colourMapType == 1 && pixelBits != 8 && pixelBits != 16)
        return false;
    return pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
}

}  // namespace

bool hasImageSignature(const uint8_t* data, size_t size)
{
    return isJpegSignature(data, size) || isPngSignature(data, size) || isBmpHeader(data, size) ||
           isGifSignature(data, size) || isPsdSignature(data, size) ||
           startsWith(data, size, "\x53\x80\xF6\x34") || isPnmSignature(data, size) ||
           startsWith(data, size, "#?RADIANCE\n") || startsWith(data, size, "#?RGBE\n") ||
#ifdef IMAGECORE_WITH_QOI
           startsWith(data, size, "qoif") ||
#endif
           isTgaHeader(data, size);
}
