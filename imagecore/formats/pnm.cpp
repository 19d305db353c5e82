// Binary PNM (P5 grey, P6 RGB): the header read by the project's own code,
// the same way stb_image reads it, before stb sees the file; 8-bit samples
// decoded by stb, 16-bit ones here.
//
// stb's PNM reader accumulates header numbers in an int without a bound
// (signed overflow), ignores a short read so a truncated file decodes to
// uninitialised pixels, and with 16-bit samples both keeps their low byte and
// converts them to RGBA as if they were 8-bit, reading past the end of its
// buffer. So a file whose header numbers are out of range or whose samples are
// not all there is refused, and 16-bit samples are unpacked here.
#include "byte_cursor.h"
#include "image_format.h"

namespace {

const uint64_t kMaxSampleValue = 65535;
// Peak bytes per pixel of a decode: the result, or 16-bit samples.
const uint64_t kBytesPerPixel = 12;

struct PnmHeader {
    uint64_t width = 0;
    uint64_t height = 0;
    int channels = 0;          // 1 (P5, grey) or 3 (P6, RGB)
    int bytesPerSample = 0;    // 1, or 2 (big-endian) when the maximum value is above 255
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
// at most 65535) and the file holds every sample they declare.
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
    if (!readNumber(in, c, kMaxSampleValue, maxValue))
        return false;
    header.bytesPerSample = maxValue > 255 ? 2 : 1;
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

// 16-bit samples are big-endian: the first byte of each is its high byte. Grey
// is copied into red, green and blue; alpha is 255.
bool decodePnm(std::vector<uint8_t>& file, RgbaImage& image)
{
    PnmHeader header;
    if (!readHeader(file.data(), file.size(), header))
        return false;
    if (header.bytesPerSample == 1)
        return decodeWithStb({{file.data(), file.size()}}, file, image);
    setSize(image, header.width, header.height);
    const uint8_t* b = file.data() + header.samplesOffset;
    const size_t step = 2 * size_t(header.channels);
    uint32_t* out = image.pixels.data();
    for (size_t i = 0, n = image.pixels.size(); i < n; ++i, b += step)
        out[i] = header.channels == 3 ? uint32_t(b[0]) | uint32_t(b[2]) << 8 | uint32_t(b[4]) << 16 | 0xFF000000u
                                      : uint32_t(b[0]) * 0x010101u | 0xFF000000u;
    return true;
}

}  // namespace

extern const ImageFormat kPnmFormat = {"PNM", isPnm, nullptr, pnmSound, declarePnm, nullptr, nullptr, decodePnm};
