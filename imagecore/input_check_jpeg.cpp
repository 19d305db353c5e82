#include "input_check_jpeg.h"

#include <vector>

namespace {

const uint8_t kMarkerDht = 0xC4;
const uint8_t kMarkerEoi = 0xD9;
const uint8_t kMarkerSos = 0xDA;
const uint8_t kMarkerProgressiveSof = 0xC2;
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

namespace {

// Calls visit(marker, segment, length, readable) for every segment with a
// length, in order, up to EOI or the end of the data: `segment` is what
// follows the length field, `length` the bytes it declares, `readable` the
// bytes left in the file from there. False as soon as visit answers false or
// a length is below 2.
template <typename Visit>
bool visitSegments(const uint8_t* data, size_t size, Visit visit)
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
        if (length < 2 || !visit(marker, data + pos + 4, length - 2, available - 2))
            return false;
        pos += 2 + length;
    }
    return true;
}

bool isFrameStart(uint8_t marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == kMarkerProgressiveSof;  // those stb decodes
}

}  // namespace

bool jpegHuffmanTablesFit(const uint8_t* data, size_t size)
{
    return visitSegments(data, size, [](uint8_t marker, const uint8_t* segment, size_t length, size_t readable) {
        return marker != kMarkerDht || tablesFit(segment, length, readable);
    });
}

bool jpegScansCoverComponents(const uint8_t* data, size_t size)
{
    bool frameSeen = false, progressive = false;
    std::vector<uint8_t> uncovered;  // ids of the frame's components no scan has filled yet
    bool sound = visitSegments(data, size, [&](uint8_t marker, const uint8_t* segment, size_t length, size_t readable) {
        if (length > readable)
            return true;  // cut off: the decoder fails when it reads on
        if (isFrameStart(marker) && !frameSeen) {
            frameSeen = true;
            progressive = marker == kMarkerProgressiveSof;
            for (size_t i = 0; length >= 6 && i < segment[5] && 6 + 3 * i < length; ++i)
                uncovered.push_back(segment[6 + 3 * i]);
        } else if (marker == kMarkerSos && length >= 1) {
            const size_t count = segment[0];
            if (length < 1 + 2 * count + 3)
                return true;  // the decoder refuses a scan header this short
            const bool firstDcScan = segment[1 + 2 * count] == 0 && segment[3 + 2 * count] >> 4 == 0;
            if (progressive && !firstDcScan)
                return true;
            for (size_t i = 0; i < count; ++i)
                for (size_t j = 0; j < uncovered.size(); ++j)
                    if (uncovered[j] == segment[1 + 2 * i]) {
                        uncovered.erase(uncovered.begin() + long(j));
                        break;
                    }
        }
        return true;
    });
    return sound && (!frameSeen || uncovered.empty());
}
