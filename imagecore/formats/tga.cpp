// TGA: stb_image decodes it, except a colour-mapped file, which the project's
// own reader decodes. The format has no signature; a header that stb's TGA
// test accepts stands in for one.
//
// A colour map may start at any entry (the header's "first entry index"): the
// file holds entries first to first + length - 1, and pixel indices name
// entries by number. stb skips that many bytes, not entries, before the map
// and looks indices up without subtracting it, so it read pixel bytes as
// colours, and refused a valid file that ends with its last pixel (one
// without the 26-byte TGA 2.0 footer most writers append) as cut short.
#include <utility>
#include <vector>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

// Peak bytes per pixel of a decode: the RGBA result and the pixel array, with room to spare.
const uint64_t kBytesPerPixel = 12;
const size_t kHeaderBytes = 18;
const uint32_t kColourMapped = 1;  // colour-map type of a file whose pixels are map indices
const uint32_t kRunLengthImageTypes = 8;  // added to an image type when its pixels come in packets
const uint32_t kTopRowFirst = 0x20;  // image descriptor bit: rows stored from the top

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
    if (colourMapType == kColourMapped) {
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
    if (colourMapType == kColourMapped && pixelBits != 8 && pixelBits != 16)
        return false;
    return pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
}

bool declareTga(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, 1, declared);
}

// A colour-map entry in RGBA, as stb reads each size: grey; 5 bits each of
// red, green and blue (a 16-bit entry's top bit unused); blue, green, red;
// blue, green, red, alpha.
uint32_t entryColour(ByteCursor& in, uint32_t entryBits)
{
    if (entryBits == 8)
        return in.u8() * 0x010101u | 0xFF000000u;
    if (entryBits == 15 || entryBits == 16) {
        const uint32_t bits = in.u16le();
        auto channel = [bits](int shift) { return ((bits >> shift) & 31) * 255 / 31; };
        return channel(10) | channel(5) << 8 | channel(0) << 16 | 0xFF000000u;
    }
    const uint32_t blue = in.u8(), green = in.u8(), red = in.u8();
    const uint32_t alpha = entryBits == 32 ? in.u8() : 255;
    return red | green << 8 | blue << 16 | alpha << 24;
}

// A colour-mapped file (image type 1, or 9 with run-length packets, which may
// run on from one row into the next), whose header isTga took: each index
// less the map's first entry names an entry of the map, and an index before
// the map or past its end gives kMissingPaletteEntry, as a PNG's or a BMP's
// does. Rows are stored from the bottom unless the descriptor says otherwise;
// the right-to-left bit is ignored, as stb ignores it. False when the map is
// empty, the sides are more than stb's result buffer can hold, or the data
// ends before the last pixel. May throw std::bad_alloc.
bool decodeColourMapped(const std::vector<uint8_t>& file, RgbaImage& image)
{
    DeclaredImage declared;
    if (!declareTga(file.data(), file.size(), declared))
        return false;
    ByteCursor in(file.data(), file.size());
    const uint32_t idLength = in.u8();
    in.skip(1);
    const bool runLength = in.u8() >= kRunLengthImageTypes;
    const uint32_t first = in.u16le(), length = in.u16le(), entryBits = in.u8();
    in.skip(4);  // the image's origin on a screen
    const uint64_t width = in.u16le(), height = in.u16le();
    const uint32_t indexBits = in.u8(), descriptor = in.u8();
    in.skip(idLength);
    if (length == 0)
        return false;
    // Every entry an index can name; those the file has none for stay missing.
    std::vector<uint32_t> colours(size_t(1) << indexBits, kMissingPaletteEntry);
    for (size_t entry = first; entry < size_t(first) + length; ++entry) {
        const uint32_t colour = entryColour(in, entryBits);
        if (entry < colours.size())
            colours[entry] = colour;
    }
    // Every pixel takes an index, or at the least a packet per 128 pixels.
    const uint64_t indexBytes = indexBits / 8, count = width * height;
    if (in.overrun || !in.has(runLength ? (count + 127) / 128 * (1 + indexBytes) : count * indexBytes))
        return false;

    RgbaImage decoded;
    setSize(decoded, width, height);
    uint32_t* pixels = decoded.pixels.data();
    const bool bottomUp = (descriptor & kTopRowFirst) == 0;
    uint32_t packetLeft = 0, colour = 0;
    bool repeating = false;
    for (uint64_t y = 0; y < height; ++y) {
        uint32_t* row = pixels + (bottomUp ? height - 1 - y : y) * width;
        for (uint64_t x = 0; x < width; ++x) {
            bool readIndex = true;
            if (runLength) {
                if (packetLeft == 0) {
                    const uint32_t packet = in.u8();
                    packetLeft = 1 + (packet & 127);
                    repeating = packet >= 128;
                } else {
                    readIndex = !repeating;
                }
                --packetLeft;
            }
            if (readIndex)
                colour = colours[indexBits == 8 ? in.u8() : in.u16le()];
            row[x] = colour;
        }
        if (in.overrun)
            return false;
    }
    image = std::move(decoded);
    return true;
}

bool decodeTga(std::vector<uint8_t>& file, RgbaImage& image)
{
    if (file.size() >= kHeaderBytes && file[1] == kColourMapped)
        return decodeColourMapped(file, image);
    return decodeWithStb({{file.data(), file.size()}}, file, image);
}

}  // namespace

extern const ImageFormat kTgaFormat = {"TGA", isTga, nullptr, nullptr, declareTga, nullptr, nullptr, decodeTga};
