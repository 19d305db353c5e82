#include "input_check_jpeg.h"

namespace {

const uint8_t kMarkerDht = 0xC4;
const uint8_t kMarkerEoi = 0xD9;
const size_t kMaxCodesPerTable = 256;

// A marker without a length: stuffed zero, TEM, RST0-7, SOI, EOI.
bool isStandalone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The decoder reads each table's 17 header bytes whatever the segment's
// length says, so the counts of a table that starts inside the segment may lie
// beyond it (up to `readable`, the end of the file; past that it reads zeros).
bool tablesFit(const uint8_t* segment, size_t length, size_t readable)
{
    size_t pos = 0;
    while (pos < length) {
        size_t codes = 0;
        for (size_t i = pos + 1; i <= pos + 16 && i < readable; ++i)
            codes += segment[i];
        if (codes > kMaxCodesPerTable)
            return false;
        pos += 17 + codes;
    }
    return true;
}

// Just past the start-of-image marker, or 0 when there is none. Like any
// marker it may follow fill bytes (0xFF), which the decoder skips.
size_t afterStartOfImage(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (pos < size && data[pos] == 0xFF)
        ++pos;
    return pos > 0 && pos < size && data[pos] == 0xD8 ? pos + 1 : 0;
}

}  // namespace

bool isJpegSignature(const uint8_t* data, size_t size)
{
    return afterStartOfImage(data, size) != 0;
}

bool jpegHuffmanTablesFit(const uint8_t* data, size_t size)
{
    size_t pos = afterStartOfImage(data, size);
    while (pos + 1 < size) {
        if (data[pos] != 0xFF || data[pos + 1] == 0xFF) {
            ++pos;  // entropy-coded data, or fill bytes before a marker
            continue;
        }
        uint8_t marker = data[pos + 1];
        if (marker == kMarkerEoi)
            return true;
        if (isStandalone(marker) || pos + 4 > size) {
            pos += 2;
            continue;
        }
        size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];  // counts its own two bytes
        size_t available = size - pos - 2;
        if (length < 2)
            return false;
        if (marker == kMarkerDht && !tablesFit(data + pos + 4, length - 2, available - 2))
            return false;
        pos += 2 + length;
    }
    return true;
}
