// PSD: the composite image of a Photoshop file, read as stb_image reads it
// but by the project's own reader.
//
// stb removes the white matte of semi-transparent pixels with a float formula
// whose result for a dark pixel of low alpha lies far below 0, and converts it
// to unsigned char unchecked: undefined behaviour, with results that differ
// between machines. This reader takes the same files and gives the same pixels
// wherever stb's result is in range; below it, the channel is 0. A file whose
// data ends before the last byte the image needs is refused. A 16-bit RLE
// file's packed data holds two bytes a sample, as in its raw form; stb unpacks
// it as one byte a sample (and never reads the second half), this reader as two.
#include <climits>
#include <utility>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

// Peak bytes per pixel of a decode: the pixel array, with 16-bit samples' room.
const uint64_t kBytesPerPixel = 12;
// An RGB file holds red and green at the least: stb took 0 channels as an
// opaque black image made of no data and 1 as red alone, which Pillow and
// ImageMagick refuse as damaged.
const uint32_t kLeastChannels = 2;

// Stores `value` as channel `shift / 8` of `pixel`.
inline void setChannel(uint32_t& pixel, int shift, uint32_t value)
{
    pixel = (pixel & ~(0xFFu << shift)) | value << shift;
}

// PackBits, as in TIFF: n < 128 copies n + 1 bytes, n > 128 repeats the next
// byte 257 - n times, 128 does nothing. Unpacks one channel of samples of
// 1 << sampleShift bytes and sets that channel of every pixel to the first
// (high) byte of its sample.
bool unpackBitsChannel(ByteCursor& in, uint32_t* out, size_t pixelCount, int sampleShift, int shift)
{
    const size_t total = pixelCount << sampleShift;
    const size_t sampleMask = (size_t(1) << sampleShift) - 1;
    size_t count = 0;
    while (count < total) {
        if (!in.has(1))
            return false;
        const unsigned n = in.u8();
        if (n == 128)
            continue;
        size_t run = n < 128 ? n + 1 : 257 - n;
        if (run > total - count || !in.has(n < 128 ? run : 1))
            return false;
        for (size_t i = 0; i < run; ++i, ++count)
            if ((count & sampleMask) == 0)
                setChannel(out[count >> sampleShift], shift, in.here()[n < 128 ? i : 0]);
        in.skip(n < 128 ? run : 1);
    }
    return true;
}

bool readRawChannel(ByteCursor& in, uint32_t* out, size_t pixelCount, int bytesPerSample, int shift)
{
    if (!in.has(uint64_t(pixelCount) * uint64_t(bytesPerSample)))
        return false;
    const uint8_t* sample = in.here();  // a 16-bit sample keeps its first (high) byte
    for (size_t i = 0; i < pixelCount; ++i, ++out, sample += bytesPerSample)
        setChannel(*out, shift, *sample);
    in.skip(uint64_t(pixelCount) * uint64_t(bytesPerSample));
    return true;
}

// Undoes the white matte Photoshop blends semi-transparent pixels with. The
// arithmetic is stb's, step for step, so in-range results match it bit for bit.
uint8_t withoutMatte(uint8_t channel, float ra, float invA)
{
    float value = channel * ra + invA;
    if (!(value > -1.0f))
        return 0;  // truncating toward zero, anything above -1 gives 0 too
    return value < 256.0f ? uint8_t(value) : uint8_t(255);
}

bool isPsd(const uint8_t* data, size_t size)
{
    return startsWith(data, size, "8BPS", 4);
}

// What decoding needs of a PSD's header; `in` is left at its image data.
struct PsdLayout {
    uint32_t channelCount = 0, width = 0, height = 0, bitDepth = 0, compression = 0;
};

// Reads the header up to the image data: an RGB PSD of 8 or 16 bits per
// channel (raw or RLE) with 2 to 16 channels, sides 1 to 2^24 with 4 * width *
// height below 2^31. False for any other file, or when fewer bytes follow
// than the channels need at the least (raw, or every byte a PackBits run of
// 128): a file that cannot hold its image is known before anything is
// allocated for it, whatever it declares.
bool readPsdLayout(ByteCursor& in, PsdLayout& layout)
{
    if (in.u32be() != 0x38425053u || in.u16be() != 1)
        return false;
    in.skip(6);
    layout.channelCount = in.u16be();
    layout.height = in.u32be();
    layout.width = in.u32be();
    layout.bitDepth = in.u16be();
    const uint32_t colourMode = in.u16be();
    if (in.overrun || layout.channelCount < kLeastChannels || layout.channelCount > 16 || layout.width == 0 || layout.height == 0 ||
        layout.width > kMaxLoadSide || layout.height > kMaxLoadSide || (layout.bitDepth != 8 && layout.bitDepth != 16) ||
        colourMode != 3)
        return false;
    for (int section = 0; section < 3; ++section)  // colour mode data, image resources, layers and masks
        in.skip(in.u32be());
    layout.compression = in.u16be();
    const uint64_t pixelCount = uint64_t(layout.width) * layout.height;
    if (in.overrun || layout.compression > 1 || pixelCount > uint64_t(INT_MAX) / 4)
        return false;
    const uint64_t channelsRead = layout.channelCount < 4 ? layout.channelCount : 4;
    const uint64_t sampleBytes = layout.bitDepth / 8;
    const uint64_t leastBytes = layout.compression == 0
                                    ? channelsRead * pixelCount * sampleBytes
                                    : uint64_t(layout.height) * layout.channelCount * 2 +
                                          channelsRead * 2 * ((pixelCount * sampleBytes + 127) / 128);
    return in.has(leastBytes);
}

bool psdHoldsItsImage(const uint8_t* data, size_t size)
{
    ByteCursor in(data, size);
    PsdLayout layout;
    return readPsdLayout(in, layout);
}

// The decoder is this file's own, so the sides are those it reads (the check
// passed: they are in range).
bool declarePsd(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    ByteCursor in(data, size);
    PsdLayout layout;
    if (!readPsdLayout(in, layout))
        return false;
    declared = {layout.width, layout.height, kBytesPerPixel};
    return true;
}

// Decodes a PSD that readPsdLayout takes: channels 1 to 3 are red, green and
// blue, the fourth is alpha, a missing blue is 0 and a missing alpha 255;
// 16-bit samples keep their high byte. On false `image` is left as it was.
// May throw std::bad_alloc.
bool decodePsd(std::vector<uint8_t>& file, RgbaImage& image)
{
    ByteCursor in(file.data(), file.size());
    PsdLayout layout;
    if (!readPsdLayout(in, layout))
        return false;
    const uint32_t channelCount = layout.channelCount, width = layout.width, height = layout.height;
    const uint32_t bitDepth = layout.bitDepth, compression = layout.compression;
    const uint64_t pixelCount = uint64_t(width) * height;

    RgbaImage decoded;
    setSize(decoded, width, height);
    uint32_t* pixels = decoded.pixels.data();
    if (compression == 1)
        in.skip(uint64_t(height) * channelCount * 2);  // the byte count of each row's packed data
    for (uint32_t channel = 0; channel < 4; ++channel) {
        const int shift = int(8 * channel);
        if (channel >= channelCount) {
            for (size_t i = 0; i < pixelCount; ++i)
                setChannel(pixels[i], shift, channel == 3 ? 255 : 0);
        } else if (compression == 1) {
            if (!unpackBitsChannel(in, pixels, pixelCount, bitDepth == 16 ? 1 : 0, shift))
                return false;
        } else if (!readRawChannel(in, pixels, pixelCount, int(bitDepth / 8), shift)) {
            return false;
        }
    }

    if (channelCount >= 4) {
        for (size_t i = 0; i < pixelCount; ++i) {
            uint32_t& pixel = pixels[i];
            const uint8_t alpha = uint8_t(pixel >> 24);
            if (alpha != 0 && alpha != 255) {
                float a = float(alpha) / 255.0f;
                float ra = 1.0f / a;
                float invA = 255.0f * (1 - ra);
                for (int shift = 0; shift < 24; shift += 8)
                    setChannel(pixel, shift, withoutMatte(uint8_t(pixel >> shift), ra, invA));
            }
        }
    }
    image = std::move(decoded);
    return true;
}

}  // namespace

extern const ImageFormat kPsdFormat = {"PSD", isPsd, nullptr, psdHoldsItsImage, declarePsd, nullptr, nullptr, decodePsd};
