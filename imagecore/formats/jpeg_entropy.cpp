// The entropy walk of a JPEG file: the Huffman codes of every block of every
// scan, decoded exactly as stb reads them, without computing a sample.
//
// stb answers a scan whose data ends early (a file cut and closed with an end
// marker) with zero bits, and stops a scan whose restart interval is not
// followed by a restart marker where it looks for one: the blocks it never
// read come out as invented coefficients or as memory nobody wrote. The walk
// finds whether each block's bits are in the file.
#include "jpeg_entropy.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "byte_cursor.h"
#include "jpeg_segments.h"
#include "rgba_image.h"

namespace {

const int kMaxComponents = 4;
const int kFastBits = 11;  // codes (with their magnitude bits) up to this long take one lookup

bool isRestart(uint8_t marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// A Huffman table built as stb builds it, from the 16 code-length counts.
struct HuffmanTable {
    bool defined = false;
    // Indexed by the next kFastBits bits: code length << 8 | symbol, or 0 for a longer or no code.
    uint16_t symbolOf[1 << kFastBits];
    // Indexed the same way: the bits a whole DC difference or AC coefficient
    // (code and magnitude) takes, with the coefficients it advances over << 8
    // (AC tables); 0 when they do not fit in kFastBits or the symbol is no such value.
    uint16_t valueBitsOf[1 << kFastBits];
    uint32_t maxCode[17];  // one past the last code of each length, shifted to 16 bits
    int delta[17];         // symbol index minus code, for each length
    uint8_t symbols[256];
};

// False where stb's table builder refuses the counts: more codes of a length than fit.
bool buildTable(HuffmanTable& table, bool acTable, const uint8_t* counts, const uint8_t* symbols, size_t count)
{
    for (uint16_t& entry : table.symbolOf)
        entry = 0;
    for (uint16_t& entry : table.valueBitsOf)
        entry = 0;
    for (size_t i = 0; i < count; ++i)
        table.symbols[i] = symbols[i];
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int codes = counts[length - 1];
        table.delta[length] = index - int(code);
        if (codes > 0 && code + uint32_t(codes) - 1 >= (1u << length))
            return false;
        for (int i = 0; i < codes; ++i, ++index, ++code) {
            if (length > kFastBits)
                continue;
            const uint8_t symbol = table.symbols[index];
            const int magnitudeBits = symbol & 15;
            const int valueBits = length + magnitudeBits;
            uint16_t valueEntry = 0;
            if (acTable && magnitudeBits > 0 && valueBits <= kFastBits)
                valueEntry = uint16_t(((symbol >> 4) + 1) << 8 | valueBits);
            else if (!acTable && symbol <= 15 && valueBits <= kFastBits)
                valueEntry = uint16_t(valueBits);
            const uint32_t first = code << (kFastBits - length), span = 1u << (kFastBits - length);
            for (uint32_t j = 0; j < span; ++j) {
                table.symbolOf[first + j] = uint16_t(length << 8 | symbol);
                table.valueBitsOf[first + j] = valueEntry;
            }
        }
        table.maxCode[length] = code << (16 - length);
        code <<= 1;
    }
    table.defined = true;
    return true;
}

// The entropy-coded data of one restart interval, read as stb reads it: 0xFF
// followed by fill bytes (0xFF) and 0 is a data byte 0xFF; followed by any
// other byte it is a marker, which ends the data, as does the end of the file.
struct EntropyReader {
    const uint8_t* data;
    size_t size;
    size_t pos;           // the next byte to read; at the marker once `ended`
    uint64_t buffer = 0;  // the bits read and not yet used, from the top
    int bits = 0;         // how many
    bool ended = false;
};

void refill(EntropyReader& r)
{
    // Most of the time the next 8 bytes hold no 0xFF: as many as fit are taken at once.
    if (r.bits <= 56 && r.size - r.pos >= 8) {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = word << 8 | r.data[r.pos + size_t(i)];
        const uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
            const int bytes = (64 - r.bits) / 8;
            r.buffer |= (word & ~uint64_t(0) << (64 - 8 * bytes)) >> r.bits;
            r.bits += 8 * bytes;
            r.pos += size_t(bytes);
            return;
        }
    }
    while (r.bits <= 56 && !r.ended) {
        if (r.pos >= r.size) {
            r.ended = true;
            break;
        }
        const uint8_t byte = r.data[r.pos];
        if (byte != 0xFF) {
            ++r.pos;
        } else {
            size_t next = r.pos + 1;
            while (next < r.size && r.data[next] == 0xFF)
                ++next;
            if (next >= r.size || r.data[next] != 0) {
                r.ended = true;
                break;
            }
            r.pos = next + 1;
        }
        r.buffer |= uint64_t(byte) << (56 - r.bits);
        r.bits += 8;
    }
}

// The next kFastBits bits, zeros past the end of the data.
uint32_t peekFast(EntropyReader& r)
{
    if (r.bits < 16)
        refill(r);
    return uint32_t(r.buffer >> (64 - kFastBits));
}

// False when fewer than `n` bits (at most 56, what a refill guarantees) are left.
bool skip(EntropyReader& r, int n)
{
    if (r.bits < n) {
        refill(r);
        if (r.bits < n)
            return false;
    }
    r.buffer <<= n;
    r.bits -= n;
    return true;
}

// False when fewer than `n` bits (at most 32) are left.
bool readBits(EntropyReader& r, int n, uint32_t& value)
{
    if (r.bits < n) {
        refill(r);
        if (r.bits < n)
            return false;
    }
    value = n ? uint32_t(r.buffer >> (64 - n)) : 0;
    r.buffer <<= n;
    r.bits -= n;
    return true;
}

// The next symbol, or -1 when the bits are no code of the table or run past the end.
int decodeSymbol(EntropyReader& r, const HuffmanTable& table)
{
    const uint32_t fast = table.symbolOf[peekFast(r)];
    int length = int(fast >> 8), symbol = int(fast & 255);
    if (fast == 0) {
        const uint32_t peek = uint32_t(r.buffer >> 48);
        for (length = kFastBits + 1; length <= 16 && peek >= table.maxCode[length]; ++length) {
        }
        if (length > 16)
            return -1;
        symbol = table.symbols[int(peek >> (16 - length)) + table.delta[length]];
    }
    return skip(r, length) ? symbol : -1;
}

struct Component {
    uint8_t id = 0, h = 1, v = 1, dcTable = 0, acTable = 0;
    uint32_t blocksWide = 0, blocksHigh = 0;  // of its samples, as a scan of this component alone codes them
    uint32_t gridWide = 0, gridHigh = 0;      // of whole MCUs, as a scan of several codes them
    // Progressive frames: per block, bit k set when zigzag coefficient k is
    // non-zero, as stb holds it; a refinement scan reads a bit for each of them.
    std::unique_ptr<uint64_t, FreeDeleter> nonzero;
};

struct Frame {
    bool progressive = false;
    int count = 0;
    Component components[kMaxComponents];
    uint32_t mcusWide = 0, mcusHigh = 0;
};

struct Scan {
    int count = 0;
    Component* components[kMaxComponents] = {};
    int spectralStart = 0, spectralEnd = 63, approximationHigh = 0, approximationLow = 0;
    uint64_t band = 0;  // the bits of coefficients spectralStart to spectralEnd
    const HuffmanTable* dc[kMaxComponents] = {};
    const HuffmanTable* ac[kMaxComponents] = {};
    uint32_t eobRun = 0;  // progressive AC: blocks still to skip
};

bool sequentialBlock(EntropyReader& r, const HuffmanTable& dc, const HuffmanTable& ac)
{
    uint32_t bits = dc.valueBitsOf[peekFast(r)];
    if (bits != 0) {
        if (!skip(r, int(bits)))
            return false;
    } else {
        const int magnitudeBits = decodeSymbol(r, dc);
        if (magnitudeBits < 0 || magnitudeBits > 15 || !skip(r, magnitudeBits))
            return false;
    }
    for (int k = 1; k < 64;) {
        const uint32_t fast = ac.valueBitsOf[peekFast(r)];
        if (fast != 0) {
            if (!skip(r, int(fast & 255)))
                return false;
            k += int(fast >> 8);
            continue;
        }
        const int rs = decodeSymbol(r, ac);
        if (rs < 0)
            return false;
        if ((rs & 15) == 0) {
            if (rs != 0xF0)
                break;  // end of block (stb takes any run with size 0 but 15 as one)
            k += 16;
        } else {
            k += (rs >> 4) + 1;
            if (!skip(r, rs & 15))
                return false;
        }
    }
    return true;
}

bool progressiveDcBlock(EntropyReader& r, const Scan& scan, const HuffmanTable& dc, uint64_t& nonzero)
{
    if (scan.approximationHigh != 0)
        return skip(r, 1);
    const int magnitudeBits = decodeSymbol(r, dc);
    if (magnitudeBits < 0 || magnitudeBits > 15 || !skip(r, magnitudeBits))
        return false;
    if (nonzero)
        nonzero = 0;  // stb clears the whole block here; pages never written stay untouched
    return true;
}

bool progressiveAcFirstBlock(EntropyReader& r, Scan& scan, const HuffmanTable& ac, uint64_t& nonzero)
{
    if (scan.eobRun > 0) {
        --scan.eobRun;
        return true;
    }
    for (int k = scan.spectralStart; k <= scan.spectralEnd;) {
        const int rs = decodeSymbol(r, ac);
        if (rs < 0)
            return false;
        const int run = rs >> 4, magnitudeBits = rs & 15;
        if (magnitudeBits == 0) {
            if (run < 15) {
                uint32_t extra = 0;
                if (!readBits(r, run, extra))
                    return false;
                scan.eobRun = (1u << run) + extra - 1;
                break;
            }
            k += 16;
            continue;
        }
        k += run;
        const int position = k < 63 ? k : 63;  // stb lets a run past the end land on the last coefficient
        ++k;
        uint32_t magnitude = 0;
        if (!readBits(r, magnitudeBits, magnitude))
            return false;
        const uint32_t value = magnitude >> (magnitudeBits - 1) ? magnitude : magnitude - ((1u << magnitudeBits) - 1);
        // stb stores value * 2^Al in 16 bits, which a corrupt magnitude can wrap to 0.
        if (((value << scan.approximationLow) & 0xFFFF) != 0)
            nonzero |= uint64_t(1) << position;
        else
            nonzero &= ~(uint64_t(1) << position);
    }
    return true;
}

int bitCount(uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int((bits * 0x0101010101010101u) >> 56);
}

// The bits of coefficients `first` to `last` (at most 63).
uint64_t coefficients(int first, int last)
{
    const uint64_t upToLast = last == 63 ? ~uint64_t(0) : (uint64_t(1) << (last + 1)) - 1;
    return upToLast & ~((uint64_t(1) << first) - 1);
}

// Up to 88 bits: a code, its sign bit and a block's correction bits.
bool skipMany(EntropyReader& r, int n)
{
    return n <= 56 ? skip(r, n) : skip(r, n - 32) && skip(r, 32);
}

bool progressiveAcRefineBlock(EntropyReader& r, Scan& scan, const HuffmanTable& ac, uint64_t& nonzero)
{
    if (scan.eobRun > 0) {
        --scan.eobRun;
        return skipMany(r, bitCount(nonzero & scan.band));  // a correction bit for each non-zero coefficient
    }
    // The band's coefficients not yet passed. Each symbol's bits (its code,
    // a new coefficient's sign, then the correction bits of the non-zero
    // coefficients it passes) are skipped in one step once the symbol is known.
    for (uint64_t ahead = scan.band; ahead != 0;) {
        const uint32_t fast = ac.symbolOf[peekFast(r)];
        int codeBits = int(fast >> 8), rs = int(fast & 255);
        if (fast == 0) {
            rs = decodeSymbol(r, ac);  // a code longer than the fast table's
            if (rs < 0)
                return false;
            codeBits = 0;
        }
        int run = rs >> 4;
        const int magnitudeBits = rs & 15;
        if (magnitudeBits == 0) {
            if (run < 15) {
                // End of band: the run of blocks it ends follows the code.
                uint32_t extra = 0;
                if (!skip(r, codeBits) || !readBits(r, run, extra))
                    return false;
                codeBits = 0;
                scan.eobRun = (1u << run) - 1 + extra;
                run = 64;  // the rest of the band: correction bits only
            }
        } else if (magnitudeBits != 1) {
            return false;  // a new coefficient is +-1
        }
        // stb passes `run` zero coefficients, then places the new one (if any) on
        // the next zero; each non-zero one passed takes a correction bit. Past
        // the band's end nothing is placed.
        uint64_t zeros = run < 64 ? ~nonzero & ahead : 0;
        for (int i = 0; i < run && zeros != 0; ++i)
            zeros &= zeros - 1;
        uint64_t passed = ahead;
        if (zeros != 0) {
            const uint64_t target = zeros & (~zeros + 1);
            passed &= target - 1;
            if (magnitudeBits != 0)
                nonzero |= target;
            ahead &= ~(target | (target - 1));
        } else {
            ahead = 0;
        }
        if (!skipMany(r, codeBits + magnitudeBits + bitCount(nonzero & passed)))
            return false;
    }
    return true;
}

bool block(EntropyReader& r, const Frame& frame, Scan& scan, int index, uint64_t* nonzero)
{
    if (!frame.progressive)
        return sequentialBlock(r, *scan.dc[index], *scan.ac[index]);
    uint64_t unused = 0;
    uint64_t& mask = nonzero ? *nonzero : unused;
    if (scan.spectralStart == 0)
        return progressiveDcBlock(r, scan, *scan.dc[index], mask);
    return scan.approximationHigh == 0 ? progressiveAcFirstBlock(r, scan, *scan.ac[index], mask)
                                       : progressiveAcRefineBlock(r, scan, *scan.ac[index], mask);
}

// At the end of a restart interval stb looks for the restart marker only if it
// has fewer than 24 of the interval's bits left unused: a marker further on is
// not seen, and stb then ends the scan there. It resets the reader after one.
bool restart(EntropyReader& r)
{
    refill(r);
    if (!r.ended || r.bits >= 24)
        return false;
    size_t pos = r.pos;
    while (pos < r.size && r.data[pos] == 0xFF)
        ++pos;
    if (pos >= r.size || !isRestart(r.data[pos]))
        return false;
    r.pos = pos + 1;
    r.buffer = 0;
    r.bits = 0;
    r.ended = false;
    return true;
}

// Walks the scan's blocks in stb's order from `r`, left just past its bits.
bool walkScan(EntropyReader& r, const Frame& frame, Scan& scan, uint32_t restartInterval)
{
    const bool oneComponent = scan.count == 1;
    const Component& only = *scan.components[0];
    const uint32_t unitsWide = oneComponent ? only.blocksWide : frame.mcusWide;
    const uint32_t unitsHigh = oneComponent ? only.blocksHigh : frame.mcusHigh;
    uint32_t todo = restartInterval;
    for (uint32_t j = 0; j < unitsHigh; ++j)
        for (uint32_t i = 0; i < unitsWide; ++i) {
            for (int c = 0; c < scan.count; ++c) {
                const Component& component = *scan.components[c];
                const uint32_t blocksAcross = oneComponent ? 1 : component.h, blocksDown = oneComponent ? 1 : component.v;
                for (uint32_t y = 0; y < blocksDown; ++y)
                    for (uint32_t x = 0; x < blocksAcross; ++x) {
                        uint64_t* nonzero = nullptr;
                        if (component.nonzero)
                            nonzero = component.nonzero.get() + size_t(j * blocksDown + y) * component.gridWide +
                                      (i * blocksAcross + x);
                        if (!block(r, frame, scan, c, nonzero))
                            return false;
                    }
            }
            const bool last = j + 1 == unitsHigh && i + 1 == unitsWide;
            if (restartInterval != 0 && --todo == 0 && !last) {
                if (!restart(r))
                    return false;
                scan.eobRun = 0;
                todo = restartInterval;
            }
        }
    return true;
}

struct Walk {
    const uint8_t* data;
    size_t size;
    bool frameSeen = false;
    Frame frame;
    HuffmanTable dc[kMaxTables], ac[kMaxTables];
    uint32_t restartInterval = 0;
};

bool defineTables(Walk& walk, const uint8_t* segment, size_t length, size_t readable)
{
    return visitHuffmanTables(segment, length, readable, [&](const HuffmanTableDefinition& defined) {
        if (!defined.whole || defined.tableClass > 1 || defined.id >= kMaxTables ||
            defined.codes > kMaxCodesPerTable)
            return false;
        HuffmanTable& table = defined.tableClass == 0 ? walk.dc[defined.id] : walk.ac[defined.id];
        return buildTable(table, defined.tableClass == 1, defined.counts, defined.symbols, defined.codes);
    });
}

bool readFrame(Walk& walk, uint8_t marker, const uint8_t* segment, size_t length)
{
    Frame& frame = walk.frame;
    ByteCursor in(segment, length);
    const uint8_t precision = in.u8();
    const uint32_t height = in.u16be(), width = in.u16be();
    frame.count = in.u8();
    if (in.overrun || precision != 8)
        return false;
    if (height == 0 || width == 0 || (frame.count != 1 && frame.count != 3 && frame.count != 4) ||
        length != 6 + 3 * size_t(frame.count))
        return false;
    frame.progressive = marker == kMarkerProgressiveSof;
    uint32_t hMax = 1, vMax = 1;
    for (int i = 0; i < frame.count; ++i) {
        Component& component = frame.components[i];
        component.id = in.u8();
        const uint8_t sampling = in.u8();
        in.skip(1);  // its quantisation table, which only the decode reads
        component.h = sampling >> 4;
        component.v = sampling & 15;
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
            return false;
        hMax = component.h > hMax ? component.h : hMax;
        vMax = component.v > vMax ? component.v : vMax;
    }
    frame.mcusWide = (width + 8 * hMax - 1) / (8 * hMax);
    frame.mcusHigh = (height + 8 * vMax - 1) / (8 * vMax);
    for (int i = 0; i < frame.count; ++i) {
        Component& component = frame.components[i];
        if (hMax % component.h != 0 || vMax % component.v != 0)
            return false;
        const uint32_t samplesWide = (width * component.h + hMax - 1) / hMax;
        const uint32_t samplesHigh = (height * component.v + vMax - 1) / vMax;
        component.blocksWide = (samplesWide + 7) / 8;
        component.blocksHigh = (samplesHigh + 7) / 8;
        component.gridWide = frame.mcusWide * component.h;
        component.gridHigh = frame.mcusHigh * component.v;
        if (frame.progressive) {
            // calloc: the pages of blocks whose coefficients all stay 0 are never touched.
            component.nonzero.reset(
                static_cast<uint64_t*>(calloc(size_t(component.gridWide) * component.gridHigh, sizeof(uint64_t))));
            if (!component.nonzero)
                throw std::bad_alloc();
        }
    }
    return true;
}

bool readScanHeader(Walk& walk, const uint8_t* segment, size_t length, Scan& scan)
{
    Frame& frame = walk.frame;
    ByteCursor in(segment, length);
    scan.count = in.u8();
    if (scan.count < 1 || scan.count > frame.count || length != 4 + 2 * size_t(scan.count))
        return false;
    for (int i = 0; i < scan.count; ++i) {
        const uint8_t id = in.u8(), tables = in.u8();
        int which = 0;
        while (which < frame.count && frame.components[which].id != id)
            ++which;
        if (which == frame.count || tables >> 4 >= kMaxTables || (tables & 15) >= kMaxTables)
            return false;
        scan.components[i] = &frame.components[which];
        scan.dc[i] = &walk.dc[tables >> 4];
        scan.ac[i] = &walk.ac[tables & 15];
    }
    scan.spectralStart = in.u8();
    scan.spectralEnd = in.u8();
    const uint8_t approximation = in.u8();
    scan.approximationHigh = approximation >> 4;
    scan.approximationLow = approximation & 15;
    if (!frame.progressive) {
        if (scan.spectralStart != 0 || scan.approximationHigh != 0 || scan.approximationLow != 0)
            return false;
        scan.spectralEnd = 63;
    } else if (scan.spectralStart > scan.spectralEnd || scan.spectralEnd > 63 || scan.approximationHigh > 13 ||
               scan.approximationLow > 13 ||
               (scan.spectralStart == 0 && scan.spectralEnd != 0) ||  // stb decodes DC and AC in separate scans
               (scan.spectralStart != 0 && scan.count != 1)) {
        return false;
    }
    scan.band = coefficients(scan.spectralStart, scan.spectralEnd);
    // Only the tables the scan's blocks read must hold codes.
    const bool usesDc = !frame.progressive || (scan.spectralStart == 0 && scan.approximationHigh == 0);
    const bool usesAc = !frame.progressive || scan.spectralStart != 0;
    for (int i = 0; i < scan.count; ++i)
        if ((usesDc && !scan.dc[i]->defined) || (usesAc && !scan.ac[i]->defined))
            return false;
    return true;
}

// The segments stb reads before its frame; any other marker there makes it refuse the file.
bool readBeforeFrame(uint8_t marker)
{
    return marker == kMarkerDht || marker == kMarkerDqt || marker == kMarkerDri || (marker >= 0xE0 && marker <= 0xEF) ||
           marker == 0xFE;
}

}  // namespace

bool jpegScansComplete(const uint8_t* data, size_t size)
{
    Walk walk;
    bool stbRefuses = false;  // at a segment the walk has reached: nothing after it matters
    return visitSegments(data, size, [&](uint8_t marker, const uint8_t* segment, size_t length, size_t readable,
                                         ByteCursor& rest) {
        if (stbRefuses)
            return true;
        // Cut inside a segment (the decoder reads past the end and fails), or a
        // segment stb does not take before its frame.
        if (length > readable || (!walk.frameSeen && !isFrameStart(marker) && !readBeforeFrame(marker))) {
            stbRefuses = true;
            return true;
        }
        if (marker == kMarkerDht)
            return defineTables(walk, segment, length, readable);
        if (marker == kMarkerDri) {
            walk.restartInterval = ByteCursor(segment, length).u16be();
            return length == 2;
        }
        if (isFrameStart(marker)) {
            if (walk.frameSeen || !readFrame(walk, marker, segment, length))
                return false;
            walk.frameSeen = true;
            return true;
        }
        if (marker != kMarkerSos)
            return true;
        Scan scan;
        if (!walk.frameSeen || !readScanHeader(walk, segment, length, scan))
            return false;
        EntropyReader reader{data, size, rest.pos};
        if (!walkScan(reader, walk.frame, scan, walk.restartInterval))
            return false;
        rest.skip(reader.pos - rest.pos);
        return true;
    });
}
