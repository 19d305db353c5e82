#include "psd_composite.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

// Reads big-endian fields front to back; any read past the end sets `cutShort`.
struct PsdReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool cutShort = false;

    uint32_t get(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            if (pos >= size) {
                cutShort = true;
                return 0;
            }
            v = v << 8 | data[pos++];
        }
        return v;
    }
    // A length that runs past the end ends the data; the next read fails.
    void skip(uint64_t count) { pos = count < size - pos ? pos + size_t(count) : size; }
    bool has(uint64_t count) const { return count <= size - pos; }
};

// Stores `value` as channel `shift / 8` of `pixel`.
inline void setChannel(uint32_t& pixel, int shift, uint32_t value)
{
    pixel = (pixel & ~(0xFFu << shift)) | value << shift;
}

// PackBits, as in TIFF: n < 128 copies n + 1 bytes, n > 128 repeats the next
// byte 257 - n times, 128 does nothing. Sets one channel of every pixel.
bool unpackBitsChannel(PsdReader& in, uint32_t* out, size_t pixelCount, int shift)
{
    size_t count = 0;
    while (count < pixelCount) {
        if (!in.has(1))
            return false;
        unsigned n = in.data[in.pos++];
        if (n == 128)
            continue;
        size_t run = n < 128 ? n + 1 : 257 - n;
        if (run > pixelCount - count || !in.has(n < 128 ? run : 1))
            return false;
        for (size_t i = 0; i < run; ++i, ++out)
            setChannel(*out, shift, in.data[n < 128 ? in.pos + i : in.pos]);
        in.pos += n < 128 ? run : 1;
        count += run;
    }
    return true;
}

bool readRawChannel(PsdReader& in, uint32_t* out, size_t pixelCount, int bytesPerSample, int shift)
{
    if (!in.has(uint64_t(pixelCount) * uint64_t(bytesPerSample)))
        return false;
    const uint8_t* sample = in.data + in.pos;  // a 16-bit sample keeps its first (high) byte
    for (size_t i = 0; i < pixelCount; ++i, ++out, sample += bytesPerSample)
        setChannel(*out, shift, *sample);
    in.pos += pixelCount * size_t(bytesPerSample);
    return true;
}

// Undoes the white matte Photoshop blends semi-transparent pixels with. The
// arithmetic is stb's, step for step, so in-range results match it bit for bit.
uint8_t withoutMatte(uint8_t channel, float ra, float invA)
{
    float value = channel * ra + invA;
    if (!(value > -1.0f))
        return 0;  // truncating toward zero, anything above -1 gives 0 too
    return value < 256.0f ? uint8_t(value) : 255;
}

}  // namespace

bool isPsdSignature(const uint8_t* data, size_t size)
{
    return size >= 4 && memcmp(data, "8BPS", 4) == 0;
}

bool decodePsdComposite(const uint8_t* data, size_t size, RgbaImage& image)
{
    PsdReader in{data, size};
    if (in.get(4) != 0x38425053u || in.get(2) != 1)
        return false;
    in.skip(6);
    const uint32_t channelCount = in.get(2);
    const uint32_t height = in.get(4), width = in.get(4);
    const uint32_t bitDepth = in.get(2), colourMode = in.get(2);
    if (in.cutShort || channelCount > 16 || width == 0 || height == 0 || width > kMaxLoadSide ||
        height > kMaxLoadSide || (bitDepth != 8 && bitDepth != 16) || colourMode != 3)
        return false;
    for (int section = 0; section < 3; ++section)  // colour mode data, image resources, layers and masks
        in.skip(in.get(4));
    const uint32_t compression = in.get(2);
    if (in.cutShort || compression > 1 || uint64_t(width) * height > uint64_t(INT_MAX) / 4)
        return false;

    // Fewer bytes than the channels need at the least (raw, or every byte a
    // PackBits run of 128) cannot hold the image; known before allocating it.
    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t channelsRead = channelCount < 4 ? channelCount : 4;
    const uint64_t leastBytes = compression == 0 ? channelsRead * pixelCount * (bitDepth / 8)
                                                 : uint64_t(height) * channelCount * 2 +
                                                       channelsRead * 2 * ((pixelCount + 127) / 128);
    if (!in.has(leastBytes))
        return false;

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
            // Packed data is read as bytes whatever the depth, as stb reads it.
            if (!unpackBitsChannel(in, pixels, pixelCount, shift))
                return false;
        } else if (!readRawChannel(in, pixels, pixelCount, int(bitDepth / 8), shift)) {
            return false;
        }
    }

    if (channelCount >= 4) {
        for (size_t i = 0; i < pixelCount; ++i) {
            uint32_t& pixel = pixels[i];
            const uint32_t alpha = pixel >> 24;
            if (alpha != 0 && alpha != 255) {
                float a = alpha / 255.0f;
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
