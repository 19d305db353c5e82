#include "input_check_pnm.h"

#include "rgba_image.h"

namespace {

const uint64_t kMaxSampleValue = 65535;

// A cursor with stb's reading rules: a read past the end gives 0, and the end
// is tested after the current character was taken.
struct PnmCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool atEnd() const { return pos >= size; }
    char next() { return pos < size ? char(data[pos++]) : 0; }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpaceAndComments(PnmCursor& in, char& c)
{
    for (;;) {
        while (!in.atEnd() && isSpace(c))
            c = in.next();
        if (in.atEnd() || c != '#')
            break;
        while (!in.atEnd() && c != '\n' && c != '\r')
            c = in.next();
    }
}

// False once the number passes `limit`, before it could overflow.
bool readNumber(PnmCursor& in, char& c, uint64_t limit, uint64_t& value)
{
    value = 0;
    while (!in.atEnd() && c >= '0' && c <= '9') {
        value = value * 10 + uint64_t(c - '0');
        if (value > limit)
            return false;
        c = in.next();
    }
    return true;
}

}  // namespace

bool isPnmSignature(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

bool readPnmHeader(const uint8_t* data, size_t size, PnmHeader& header)
{
    PnmCursor in = {data, size, 2};
    header.channels = data[1] == '6' ? 3 : 1;
    uint64_t maxValue = 0;
    char c = in.next();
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
    uint64_t samples = header.width * header.height * uint64_t(header.channels) * uint64_t(header.bytesPerSample);
    return header.width > 0 && header.height > 0 && size - in.pos >= samples;
}
