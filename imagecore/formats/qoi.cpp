// QOI (read with LoadOptions::readQoi only): decoded by the QOI reference codec, once its
// chunks are known to cover the image.
//
// The decoder takes the file's last 8 bytes as its end marker without looking
// at them, and once its chunks run out it repeats the last pixel up to the
// declared size: a file cut short would decode to made-up pixels.

#include <qoi.h>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

const size_t kHeaderBytes = 14;
const size_t kEndMarkerBytes = 8;
// Peak bytes per pixel of a decode: the RGBA result and the pixel array.
const uint64_t kBytesPerPixel = 8;

bool isQoi(const uint8_t* data, size_t size)
{
    return startsWith(data, size, "qoif", 4);
}

// Bytes taken by the chunk that starts with `tag`, and pixels it gives.
size_t chunkBytes(uint8_t tag)
{
    if (tag == 0xFE)  // QOI_OP_RGB
        return 4;
    if (tag == 0xFF)  // QOI_OP_RGBA
        return 5;
    return (tag & 0xC0) == 0x80 ? 2 : 1;  // QOI_OP_LUMA; INDEX, DIFF and RUN
}

uint64_t chunkPixels(uint8_t tag)
{
    return (tag & 0xC0) == 0xC0 && tag < 0xFE ? uint64_t(tag & 0x3F) + 1 : 1;  // QOI_OP_RUN
}

// True when the chunks after the header encode at least width * height pixels
// and end at least 8 bytes (the end marker's length) before the end of the
// data, so the decoder takes every pixel from the file. Bytes after that are
// not examined.
bool chunksCoverImage(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes + kEndMarkerBytes)
        return false;
    ByteCursor header(data, size, 4);
    const uint64_t width = header.u32be();
    const uint64_t pixels = width * header.u32be();
    ByteCursor in(data, size - kEndMarkerBytes, kHeaderBytes);
    for (uint64_t covered = 0; covered < pixels;) {
        if (in.atEnd() || !in.has(chunkBytes(*in.here())))
            return false;
        covered += chunkPixels(*in.here());
        in.skip(chunkBytes(*in.here()));
    }
    return true;
}

// "qoif", sides, channels 3 or 4, colour space 0 or 1, and fewer than
// kQoiPixelsMax pixels: the QOI reader refuses any other header.
bool declareQoi(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    ByteCursor in(data, size, 4);
    const uint64_t width = in.u32be(), height = in.u32be();
    const uint8_t channels = in.u8(), colourSpace = in.u8();
    if (in.overrun || width == 0 || height == 0 || (channels != 3 && channels != 4) || colourSpace > 1 ||
        height >= kQoiPixelsMax / width)
        return false;
    declared = {width, height, kBytesPerPixel};
    return true;
}

bool decodeQoi(std::vector<uint8_t>& file, RgbaImage& image)
{
    qoi_desc desc;
    MallocBytes decoded(static_cast<uint8_t*>(qoi_decode(file.data(), static_cast<int>(file.size()), &desc, 4)));
    if (!decoded)
        return false;
    std::vector<uint8_t>().swap(file);
    setFromRgbaBytes(image, decoded.get(), desc.width, desc.height);
    return true;
}

}  // namespace

extern const ImageFormat kQoiFormat = {"QOI", isQoi, nullptr, chunksCoverImage, declareQoi, nullptr, nullptr, decodeQoi};
