// jpeg_segments.h - a JPEG file's segments as stb reads them, for the JPEG
// format's checks (jpeg.cpp) and its entropy walk (jpeg_entropy.cpp): one
// walk over the markers and one reader of DHT segments, both through
// ByteCursor. Internal to the image core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_cursor.h"

const uint8_t kMarkerDht = 0xC4;
const uint8_t kMarkerEoi = 0xD9;
const uint8_t kMarkerSos = 0xDA;
const uint8_t kMarkerProgressiveSof = 0xC2;
const uint8_t kMarkerDqt = 0xDB;
const uint8_t kMarkerDri = 0xDD;
const uint8_t kMaxTables = 4;  // of each kind
const size_t kMaxCodesPerTable = 256;

// A marker without a length: stuffed zero, TEM, RST0-7, SOI, EOI.
inline bool isStandalone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

inline bool isFrameStart(uint8_t marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == kMarkerProgressiveSof;  // those stb decodes
}

// Just past the start-of-image marker, or 0 when there is none. Like any
// marker it may follow fill bytes (0xFF), which the decoder skips.
inline size_t afterStartOfImage(const uint8_t* data, size_t size)
{
    ByteCursor in(data, size);
    uint8_t byte = in.u8();
    while (byte == 0xFF)
        byte = in.u8();
    return byte == 0xD8 && !in.overrun && in.pos > 1 ? in.pos : 0;  // pos > 1: after at least one 0xFF
}

// Calls visit(marker, segment, length, readable, rest) for every segment with
// a length, in order, up to EOI or the end of the data: `segment` is what
// follows the length field, `length` the bytes it declares, `readable` the
// bytes left in the file from there, `rest` the cursor just past the segment,
// which a visitor that has read a scan's entropy-coded data may move past it.
// The walk goes on from there byte by byte to the next marker. False as soon
// as visit answers false or a length is below 2.
template <typename Visit>
bool visitSegments(const uint8_t* data, size_t size, Visit visit)
{
    ByteCursor in(data, size, afterStartOfImage(data, size));
    while (in.left() >= 2) {
        // Entropy-coded data, up to the next 0xFF with a byte after it.
        const void* next = memchr(in.here(), 0xFF, in.left() - 1);
        if (!next)
            return true;
        in.skip(size_t(static_cast<const uint8_t*>(next) - in.here()));
        ByteCursor at = in;
        at.skip(1);
        const uint8_t marker = at.u8();
        if (marker == 0xFF) {
            in.skip(1);  // a fill byte before a marker
            continue;
        }
        if (marker == kMarkerEoi)
            return true;
        if (isStandalone(marker) || !at.has(2)) {
            in = at;
            continue;
        }
        const size_t length = at.u16be();  // counts its own two bytes
        if (length < 2)
            return false;
        in.skip(2 + length);
        if (!visit(marker, at.here(), length - 2, at.left(), in))
            return false;
    }
    return true;
}

// One Huffman table of a DHT segment.
struct HuffmanTableDefinition {
    uint8_t tableClass = 0;  // 0 DC, 1 AC (stb refuses any other)
    uint8_t id = 0;          // which of its class (stb refuses kMaxTables and up)
    uint8_t counts[16] = {};  // the codes of each length, 1 to 16 bits
    size_t codes = 0;         // their sum
    const uint8_t* symbols = nullptr;  // `codes` of them, when `whole`
    bool whole = false;  // the table, its symbols included, lies within the segment and the file
};

// The one reader of DHT segments: calls visit(table) for each table of the
// segment (`length` bytes at `segment`, of which `readable` are in the file)
// in turn, read as stb reads them. stb reads a table's class, id and counts
// wherever the previous table's symbols end, whatever the segment's length
// says, so the counts of the last table may lie past the segment (read up to
// `readable`; past that, zeros). Stops once the tables reach the segment's
// end; false as soon as visit answers false.
template <typename Visit>
bool visitHuffmanTables(const uint8_t* segment, size_t length, size_t readable, Visit visit)
{
    for (size_t pos = 0; pos < length;) {
        ByteCursor in(segment, readable, pos);
        HuffmanTableDefinition table;
        const uint8_t classAndId = in.u8();
        table.tableClass = classAndId >> 4;
        table.id = classAndId & 15;
        for (uint8_t& count : table.counts) {
            count = in.u8();
            table.codes += count;
        }
        table.whole = length <= readable && pos + 17 + table.codes <= length;
        table.symbols = table.whole ? in.here() : nullptr;
        if (!visit(table))
            return false;
        pos += 17 + table.codes;
    }
    return true;
}
