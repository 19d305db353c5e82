#include "input_check_jpeg.h"

#include <vector>

namespace {

const uint8_t kMarkerDht = 0xC4;
const uint8_t kMarkerEoi = 0xD9;
const uint8_t kMarkerSos = 0xDA;
const uint8_t kMarkerProgressiveSof = 0xC2;
const uint8_t kMarkerDqt = 0xDB;
const uint8_t kMaxTables = 4;  // of each kind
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

bool jpegScansUseOnlyWrittenData(const uint8_t* data, size_t size)
{
    bool frameSeen = false, progressive = false;
    bool quantDefined[kMaxTables] = {}, dcDefined[kMaxTables] = {}, acDefined[kMaxTables] = {};
    std::vector<uint8_t> componentIds, quantOf;  // the frame's components and their quantisation tables
    std::vector<uint8_t> uncovered;                // ids of components no scan has filled yet
    auto quantDefinedFor = [&](uint8_t id) {
        for (size_t i = 0; i < componentIds.size(); ++i)
            if (componentIds[i] == id)
                return quantOf[i] < kMaxTables && quantDefined[quantOf[i]];
        return true;  // no such component: the decoder refuses the scan
    };
    bool sound = visitSegments(data, size, [&](uint8_t marker, const uint8_t* segment, size_t length, size_t readable) {
        if (length > readable)
            return true;  // cut off: the decoder fails when it reads on
        if (marker == kMarkerDqt) {
            for (size_t pos = 0; pos < length;) {
                const size_t tableBytes = segment[pos] >> 4 ? 129 : 65;  // 16- or 8-bit entries
                if (tableBytes > length - pos)
                    break;
                if ((segment[pos] & 15) < kMaxTables)
                    quantDefined[segment[pos] & 15] = true;
                pos += tableBytes;
            }
        } else if (marker == kMarkerDht) {
            for (size_t pos = 0; length - pos >= 17;) {
                size_t tableBytes = 17;
                for (size_t i = 1; i <= 16; ++i)
                    tableBytes += segment[pos + i];
                if (tableBytes > length - pos)
                    break;
                const uint8_t tableClass = segment[pos] >> 4, id = segment[pos] & 15;
                if (id < kMaxTables && tableClass <= 1)
                    (tableClass == 0 ? dcDefined : acDefined)[id] = true;
                pos += tableBytes;
            }
        } else if (isFrameStart(marker) && !frameSeen) {
            frameSeen = true;
            progressive = marker == kMarkerProgressiveSof;
            for (size_t i = 0; length >= 6 && i < segment[5] && 6 + 3 * i + 2 < length; ++i) {
                componentIds.push_back(segment[6 + 3 * i]);
                quantOf.push_back(segment[8 + 3 * i]);
            }
            uncovered = componentIds;
        } else if (marker == kMarkerSos && length >= 1) {
            const size_t count = segment[0];
            if (length < 1 + 2 * count + 3)
                return true;  // the decoder refuses a scan header this short
            const uint8_t spectralStart = segment[1 + 2 * count], approximationHigh = segment[3 + 2 * count] >> 4;
            const bool firstDcScan = spectralStart == 0 && approximationHigh == 0;
            const bool usesDc = progressive ? firstDcScan : true, usesAc = progressive ? spectralStart > 0 : true;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t id = segment[1 + 2 * i], dc = segment[2 + 2 * i] >> 4, ac = segment[2 + 2 * i] & 15;
                if (dc >= kMaxTables || ac >= kMaxTables)
                    return true;  // the decoder refuses the scan
                if ((usesDc && !dcDefined[dc]) || (usesAc && !acDefined[ac]) || (!progressive && !quantDefinedFor(id)))
                    return false;
                if (progressive && !firstDcScan)
                    continue;
                for (size_t j = 0; j < uncovered.size(); ++j)
                    if (uncovered[j] == id) {
                        uncovered.erase(uncovered.begin() + long(j));
                        break;
                    }
            }
        }
        return true;
    });
    if (!sound || !frameSeen)
        return sound;
    // A progressive frame is dequantised after its last scan.
    for (uint8_t id : componentIds)
        if (progressive && !quantDefinedFor(id))
            return false;
    return uncovered.empty();
}
