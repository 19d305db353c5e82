// JPEG, baseline and progressive: stb_image decodes it, once its segments
// and scans have been checked.
//
// stb's JPEG reader sums the 16 code-length counts of a DHT table (up to
// 16 x 255) and stores that many symbols into arrays of 256 entries without a
// bound: a crafted file writes past them. A table can hold at most 256 codes,
// so a file that declares more is corrupt.
//
// Once the budget allows its memory, the entropy walk (jpeg_entropy.h) reads
// the Huffman codes of every block of every scan as stb reads them, and finds
// whether each block's bits are in the file. The checks and the walk follow
// the file's markers with one segment walk and read its Huffman tables with
// one reader (jpeg_segments.h).
#include <vector>

#include "byte_cursor.h"
#include "image_format.h"
#include "jpeg_entropy.h"
#include "jpeg_segments.h"

namespace {

// Peak bytes per pixel of a decode: progressive coefficients, planes, result.
const uint64_t kBytesPerPixel = 14;

bool isJpeg(const uint8_t* data, size_t size)
{
    return afterStartOfImage(data, size) != 0;
}

// False when any DHT segment, before or between scans, declares a table of
// more than 256 codes; when a scan uses a Huffman or quantisation table that
// no segment before it defined (a progressive frame's quantisation tables:
// before its end); or when a component of the frame is decoded by no scan (in
// a progressive frame, by no first DC scan, the one that clears a block before
// the others add to it). stb allocates its tables and each component's samples
// (or coefficients) without clearing them and fills them only from the file,
// so such a file would decode from memory nobody wrote. Markers are followed
// the way the decoder follows them, in one walk: segments by their length,
// entropy-coded data byte by byte to the next marker. True when there is no
// frame: the decoder refuses that file itself.
bool jpegSound(const uint8_t* data, size_t size)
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
    bool sound = visitSegments(data, size, [&](uint8_t marker, const uint8_t* segment, size_t length, size_t readable, ByteCursor&) {
        if (marker == kMarkerDht) {
            // Even in a segment cut off, where the decoder still reads a table's counts.
            return visitHuffmanTables(segment, length, readable, [&](const HuffmanTableDefinition& table) {
                if (table.codes > kMaxCodesPerTable)
                    return false;
                if (table.whole && table.tableClass <= 1 && table.id < kMaxTables)
                    (table.tableClass == 0 ? dcDefined : acDefined)[table.id] = true;
                return true;
            });
        }
        if (length > readable)
            return true;  // cut off: the decoder fails when it reads on
        if (marker == kMarkerDqt) {
            for (ByteCursor tables(segment, length); !tables.atEnd();) {
                const uint8_t precisionAndId = tables.u8();
                const size_t entryBytes = precisionAndId >> 4 ? 128 : 64;  // 16- or 8-bit entries
                if (!tables.has(entryBytes))
                    break;
                if ((precisionAndId & 15) < kMaxTables)
                    quantDefined[precisionAndId & 15] = true;
                tables.skip(entryBytes);
            }
        } else if (isFrameStart(marker) && !frameSeen) {
            frameSeen = true;
            progressive = marker == kMarkerProgressiveSof;
            ByteCursor fields(segment, length);
            fields.skip(5);  // precision, height, width
            const uint8_t count = fields.u8();
            for (size_t i = 0; i < count && fields.has(3); ++i) {
                componentIds.push_back(fields.u8());
                fields.skip(1);  // its sampling
                quantOf.push_back(fields.u8());
            }
            uncovered = componentIds;
        } else if (marker == kMarkerSos) {
            ByteCursor fields(segment, length);
            const size_t count = fields.u8();
            ByteCursor components = fields;
            fields.skip(2 * count);
            const uint8_t spectralStart = fields.u8();
            fields.skip(1);  // the spectral end
            const uint8_t approximationHigh = fields.u8() >> 4;
            if (fields.overrun)
                return true;  // the decoder refuses a scan header this short
            const bool firstDcScan = spectralStart == 0 && approximationHigh == 0;
            const bool usesDc = progressive ? firstDcScan : true, usesAc = progressive ? spectralStart > 0 : true;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t id = components.u8(), tables = components.u8(), dc = tables >> 4, ac = tables & 15;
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

bool declareJpeg(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, 1, declared);
}

}  // namespace

// The header reader (stbi_info) runs only after jpegSound: it trusts the
// Huffman tables jpegSound checks.
extern const ImageFormat kJpegFormat = {"JPEG",      isJpeg,  nullptr, jpegSound, declareJpeg, jpegScansComplete,
                                        nullptr,     nullptr};
