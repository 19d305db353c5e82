// A JPEG's segments are checked before stb reads them: its Huffman tables as
// stb reads them (counts that run past a segment included), only tables stb
// would build load, and every component a scan must fill from tables the file
// defines.
#include <gtest/gtest.h>

#include "load_bytes.h"
#include "load_image.h"
#include "test_support.h"

namespace {

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One table of a DHT segment: class and id, the 16 code-length counts (those
// not given 0), the symbols.
Bytes huffmanTable(uint8_t classAndId, Bytes counts, const Bytes& symbols)
{
    counts.resize(16, 0);
    counts.insert(counts.begin(), classAndId);
    return concat(counts, symbols);
}

// A DHT segment of `tables`, its length field `lengthError` bytes off.
Bytes dhtSegment(const Bytes& tables, int lengthError = 0)
{
    const size_t length = 2 + tables.size() + size_t(lengthError);
    Bytes b = tables;
    b.insert(b.begin(), {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length)});
    return b;
}

// Each of DC and AC table 0 with one 1-bit code: DC difference 0, end of block.
const Bytes kDcTable = huffmanTable(0x00, {1}, {0});
const Bytes kAcTable = huffmanTable(0x10, {1}, {0});

// An 8 x 8 grey baseline JPEG of one flat mid-grey block, coded with DC and
// AC table 0 (whose codes kDcTable and kAcTable define), `segments` between
// its frame and its scan.
Bytes greyJpeg(const Bytes& segments)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    b.insert(b.end(), segments.begin(), segments.end());
    b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0, 0x3F, 0xFF, 0xD9});
    return b;
}

struct JpegScan {
    std::vector<uint8_t> componentIds;
    uint8_t spectralStart, spectralEnd;
};

// An 8 x 8 JPEG of flat mid-grey blocks: every Huffman table has one 1-bit
// code (DC difference 0; end of block), so each block of a scan is one bit
// per table it uses. Components are numbered from 1, sampled 1 x 1, and use
// table 0 of each kind, except that the last one uses quantisation table
// lastTables >> 4 and, in its scans, Huffman tables lastTables & 15 (DC and AC
// alike); only tables 0 are defined.
Bytes flatJpeg(bool progressive, uint8_t components, const std::vector<JpegScan>& scans, uint8_t lastTables = 0)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, uint8_t(progressive ? 0xC2 : 0xC0), 0, uint8_t(8 + 3 * components), 8, 0, 8, 0, 8,
                       components});
    for (uint8_t id = 1; id <= components; ++id)
        b.insert(b.end(), {id, 0x11, uint8_t(id == components ? lastTables >> 4 : 0)});
    for (uint8_t tableClass : {uint8_t(0x00), uint8_t(0x10)}) {
        b.insert(b.end(), {0xFF, 0xC4, 0, 20, tableClass, 1});
        b.insert(b.end(), 16, 0);
    }
    for (const JpegScan& scan : scans) {
        const uint8_t n = uint8_t(scan.componentIds.size());
        b.insert(b.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * n), n});
        for (uint8_t id : scan.componentIds)
            b.insert(b.end(), {id, uint8_t(id == components ? (lastTables & 15) * 0x11 : 0)});
        b.insert(b.end(), {scan.spectralStart, scan.spectralEnd, 0});
        const int bitsPerBlock = progressive ? 1 : 2;  // a progressive scan is DC only or AC only
        b.push_back(uint8_t(0xFF >> (bitsPerBlock * n)));  // zero bits, then 1s to pad the byte
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

}  // namespace

TEST(JpegSegments, OnlyHuffmanTablesStbBuildsLoad)
{
    const Bytes both = dhtSegment(concat(kDcTable, kAcTable));
    Bytes counts256(16, 0), counts257(16, 0);
    counts256[7] = 255;  // 8-bit codes 0 to 254, then one of 9 bits
    counts256[8] = 1;
    counts257[14] = 2;
    counts257[15] = 255;
    // Counts past the segment's end: those of an APP0 segment, 0xFF, 0xE0, ...
    const Bytes app0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const struct {
        const char* name;
        Bytes segments;
        bool loads;
    } cases[] = {
        {"a segment per table", concat(dhtSegment(kDcTable), dhtSegment(kAcTable)), true},
        {"both tables in one segment", both, true},
        {"a table redefined", concat(dhtSegment(huffmanTable(0x00, {0, 1}, {5})), both), true},
        {"an unused table of 256 codes", concat(both, dhtSegment(huffmanTable(0x01, counts256, Bytes(256, 7)))), true},
        {"an unused table of 257 codes", concat(both, dhtSegment(huffmanTable(0x01, counts257, Bytes(257, 7)))), false},
        {"counts past the segment's end", concat(both, concat(dhtSegment({0x01}), app0)), false},
        {"a segment a byte longer than its tables", dhtSegment(concat(kDcTable, kAcTable), 1), false},
        {"a segment a byte short of its symbols", concat(dhtSegment(kDcTable), dhtSegment(kAcTable, -1)), false},
        {"class 2", concat(both, dhtSegment(huffmanTable(0x20, {1}, {0}))), false},
        {"table id 4", concat(both, dhtSegment(huffmanTable(0x04, {1}, {0}))), false},
        {"three 1-bit codes", concat(dhtSegment(huffmanTable(0x00, {3}, {0, 1, 2})), dhtSegment(kAcTable)), false},
    };
    for (const auto& c : cases) {
        const Loaded loaded = loadBytesInMemory(greyJpeg(c.segments));
        EXPECT_EQ(loaded.result, c.loads ? LoadResult::loaded : LoadResult::damaged) << c.name;
        if (c.loads) {
            EXPECT_EQ(loaded.image.pixels, std::vector<uint32_t>(64, rgba(128, 128, 128, 255))) << c.name;
        }
    }
}

TEST(JpegSegments, ScansMustFillEveryComponentFromDefinedTables)
{
    const struct {
        const char* name;
        bool progressive;
        uint8_t components;
        std::vector<JpegScan> scans;
        bool loads;
        uint8_t lastTables = 0;
    } cases[] = {
        {"one scan of three components", false, 3, {{{1, 2, 3}, 0, 63}}, true},
        {"a scan per component", false, 3, {{{1}, 0, 63}, {{3}, 0, 63}, {{2}, 0, 63}}, true},
        {"no scan", false, 3, {}, false},
        {"one component of three", false, 3, {{{1}, 0, 63}}, false},
        {"two components of three", false, 3, {{{3}, 0, 63}, {{1}, 0, 63}}, false},
        {"progressive with its DC scan", true, 1, {{{1}, 0, 0}, {{1}, 1, 63}}, true},
        {"progressive without a DC scan", true, 1, {{{1}, 1, 63}}, false},
        {"progressive, DC of one component of three", true, 3, {{{2}, 0, 0}}, false},
        {"undefined quantisation table", false, 3, {{{1, 2, 3}, 0, 63}}, false, 0x10},
        {"undefined Huffman tables", false, 3, {{{1, 2, 3}, 0, 63}}, false, 0x02},
        {"progressive, undefined quantisation table", true, 1, {{{1}, 0, 0}}, false, 0x30},
        {"progressive DC scan, undefined Huffman table", true, 1, {{{1}, 0, 0}}, false, 0x01},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded result = loadBytes(dir, flatJpeg(c.progressive, c.components, c.scans, c.lastTables));
        EXPECT_EQ(result.result, c.loads ? LoadResult::loaded : LoadResult::damaged) << c.name;
        if (c.loads) {
            EXPECT_EQ(result.image.pixels, std::vector<uint32_t>(64, rgba(128, 128, 128, 255))) << c.name;
        }
    }
}
