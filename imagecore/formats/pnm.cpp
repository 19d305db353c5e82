// Binary PNM (P5 grey, P6 RGB): the header read the same way stb_image reads
// it, and the samples decoded, by the project's own code.
//
// stb's PNM reader accumulates header numbers in an int without a bound
// (signed overflow), ignores a short read so a truncated file decodes to
// uninitialised pixels, with 16-bit samples both keeps their low byte and
// converts them to RGBA as if they were 8-bit, reading past the end of its
// buffer, and never looks at the maximum value: white at a maximum of 15 came
// out 15. So a file whose header numbers are out of range or whose samples
// are not all there is refused, and every sample is scaled by the maximum
// here (sampleScale).
#include <vector>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

const uint64_t kMaxSampleValue = 65535;
const uint64_t kMaxByteSampleValue = 255;  // above it, samples take two bytes
// Peak bytes per pixel of a decode: the result, or 16-bit samples.
const uint64_t kBytesPerPixel = 12;

struct PnmHeader {
    uint64_t width = 0;
    uint64_t height = 0;
    int channels = 0;          // 1 (P5, grey) or 3 (P6, RGB)
    int bytesPerSample = 0;    // 1, or 2 (big-endian) when the maximum value is above 255
    uint32_t maxValue = 0;     // the sample value of full intensity, 1 to 65535
    size_t samplesOffset = 0;  // where the samples start, row by row from the top
};

bool isPnm(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// stb's reading rule: `c` is the character last taken, and the end is tested
// after it was taken (so the last character of the file is still looked at).
void skipSpaceAndComments(ByteCursor& in, char& c)
{
    for (;;) {
        while (!in.atEnd() && isSpace(c))
            c = char(in.u8());
        if (in.atEnd() || c != '#')
            break;
        while (!in.atEnd() && c != '\n' && c != '\r')
            c = char(in.u8());
    }
}

// False once the number passes `limit`, before it could overflow.
bool readNumber(ByteCursor& in, char& c, uint64_t limit, uint64_t& value)
{
    value = 0;
    while (!in.atEnd() && c >= '0' && c <= '9') {
        value = value * 10 + uint64_t(c - '0');
        if (value > limit)
            return false;
        c = char(in.u8());
    }
    return true;
}

// True when the header's numbers are in range (sides 1 to 2^24, maximum value
// 1 to 65535) and the file holds every sample they declare.
bool readHeader(const uint8_t* data, size_t size, PnmHeader& header)
{
    ByteCursor in(data, size, 2);
    header.channels = data[1] == '6' ? 3 : 1;
    uint64_t maxValue = 0;
    char c = char(in.u8());
    skipSpaceAndComments(in, c);
    if (!readNumber(in, c, kMaxLoadSide, header.width))
        return false;
    skipSpaceAndComments(in, c);
    if (!readNumber(in, c, kMaxLoadSide, header.height))
        return false;
    skipSpaceAndComments(in, c);
    if (!readNumber(in, c, kMaxSampleValue, maxValue) || maxValue == 0)
        return false;
    header.maxValue = uint32_t(maxValue);
    header.bytesPerSample = maxValue > kMaxByteSampleValue ? 2 : 1;
    // The samples start right after the character that ended the maximum value.
    header.samplesOffset = in.pos;
    const uint64_t samples =
        header.width * header.height * uint64_t(header.channels) * uint64_t(header.bytesPerSample);
    return header.width > 0 && header.height > 0 && in.has(samples);
}

bool pnmSound(const uint8_t* data, size_t size)
{
    PnmHeader header;
    return readHeader(data, size, header);
}

// The file holds every sample it declares (pnmSound checked), so the sides are
// bounded by the longest file the core reads.
bool declarePnm(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    PnmHeader header;
    if (!readHeader(data, size, header))
        return false;
    declared = {header.width, header.height, kBytesPerPixel};
    return true;
}

// The 8-bit value of every sample value of a file with this maximum, as
// Pillow and ImageMagick read it: a byte sample becomes value * 255 / max,
// rounded half up; a 16-bit one is brought to 0..65535 the same way, then
// keeps its high byte, as every 16-bit sample does. So a maximum of 255 or
// 65535 leaves the bytes as they are in the file. A value above the maximum
// is full intensity, as they read it too.
std::vector<uint8_t> sampleScale(const PnmHeader& header)
{
    const uint64_t max = header.maxValue;
    const uint64_t top = header.bytesPerSample == 1 ? kMaxByteSampleValue : kMaxSampleValue;
    std::vector<uint8_t> scale(size_t(top) + 1, 255);
    for (uint64_t v = 0; v < max; ++v)
        scale[size_t(v)] = uint8_t(((v * top + max / 2) / max) >> (header.bytesPerSample == 1 ? 0 : 8));
    return scale;
}

// 16-bit samples are big-endian. Grey is copied into red, green and blue;
// alpha is 255.
bool decodePnm(std::vector<uint8_t>& file, RgbaImage& image)
{
    PnmHeader header;
    if (!readHeader(file.data(), file.size(), header))
        return false;
    const std::vector<uint8_t> scale = sampleScale(header);
    const int bytes = header.bytesPerSample;
    const uint8_t* b = file.data() + header.samplesOffset;
    auto sample = [&scale, bytes](const uint8_t* at) -> uint32_t {
        return scale[bytes == 1 ? at[0] : size_t(at[0]) << 8 | at[1]];
    };
    setSize(image, header.width, header.height);
    const size_t step = size_t(bytes) * size_t(header.channels);
    uint32_t* out = image.pixels.data();
    for (size_t i = 0, n = image.pixels.size(); i < n; ++i, b += step)
        out[i] = header.channels == 3 ? sample(b) | sample(b + bytes) << 8 | sample(b + 2 * bytes) << 16 | 0xFF000000u
                                      : sample(b) * 0x010101u | 0xFF000000u;
    return true;
}

}  // namespace

extern const ImageFormat kPnmFormat = {"PNM", isPnm, nullptr, pnmSound, declarePnm, nullptr, nullptr, decodePnm};
