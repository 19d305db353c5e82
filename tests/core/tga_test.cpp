// Colour-mapped TGA files, which the core decodes itself (see formats/tga.cpp):
// indices name entries counted from the map's first entry, with or without the
// TGA 2.0 footer after the pixels; every other such file as stb_image reads it.
#include <gtest/gtest.h>

#include "load_bytes.h"
#include "test_support.h"

namespace {

// The footer most writers append: no extension or developer area, then the signature.
const Bytes kFooter = [] {
    Bytes footer(8, 0);
    const char signature[] = "TRUEVISION-XFILE.";
    for (char c : signature)  // its NUL included
        footer.push_back(uint8_t(c));
    return footer;
}();

struct ColourMappedTga {
    uint32_t first = 0;       // the map's first entry index
    uint32_t entryBits = 24;  // 8, 15, 16, 24 or 32
    Bytes entries;            // the map as the file holds it
    uint32_t indexBits = 8;   // 8 or 16
    uint32_t width = 1, height = 1;
    std::vector<uint32_t> indices;  // row by row, as stored
    bool runLength = false;   // image type 9: packets, which may run on into the next row
    bool topRowFirst = true;
    Bytes id;                 // the identification field
    Bytes trailer;
};

// Byte by byte: GCC 12 warns of a bound it misreads when an empty range is inserted.
void append(Bytes& b, const Bytes& more)
{
    for (uint8_t byte : more)
        b.push_back(byte);
}

void appendIndex(Bytes& b, uint32_t index, uint32_t indexBits)
{
    b.push_back(uint8_t(index));
    if (indexBits == 16)
        b.push_back(uint8_t(index >> 8));
}

Bytes encode(const ColourMappedTga& t)
{
    const uint32_t entryBytes = (t.entryBits + 7) / 8;
    const uint32_t length = uint32_t(t.entries.size() / entryBytes);
    Bytes b = {uint8_t(t.id.size()), 1, uint8_t(t.runLength ? 9 : 1), uint8_t(t.first), uint8_t(t.first >> 8),
               uint8_t(length), uint8_t(length >> 8), uint8_t(t.entryBits), 0, 0, 0, 0,
               uint8_t(t.width), uint8_t(t.width >> 8), uint8_t(t.height), uint8_t(t.height >> 8),
               uint8_t(t.indexBits), uint8_t(t.topRowFirst ? 0x20 : 0)};
    append(b, t.id);
    append(b, t.entries);
    for (size_t i = 0; i < t.indices.size();) {
        if (!t.runLength) {
            appendIndex(b, t.indices[i++], t.indexBits);
            continue;
        }
        // A repeating packet for a run of equal indices, else a raw one up to the next such run.
        size_t run = 1;
        while (i + run < t.indices.size() && run < 128 && t.indices[i + run] == t.indices[i])
            ++run;
        if (run > 1) {
            b.push_back(uint8_t(0x80 | (run - 1)));
            appendIndex(b, t.indices[i], t.indexBits);
            i += run;
            continue;
        }
        size_t end = i + 1;
        while (end < t.indices.size() && end - i < 128 &&
               (end + 1 == t.indices.size() || t.indices[end] != t.indices[end + 1]))
            ++end;
        b.push_back(uint8_t(end - i - 1));
        for (; i < end; ++i)
            appendIndex(b, t.indices[i], t.indexBits);
    }
    append(b, t.trailer);
    return b;
}

Bytes bgr(std::initializer_list<uint32_t> pixels)
{
    Bytes b;
    for (uint32_t p : pixels)
        b.insert(b.end(), {channelOf(p, 2), channelOf(p, 1), channelOf(p, 0)});
    return b;
}

const uint32_t kRed = rgba(255, 0, 0, 255), kGreen = rgba(0, 255, 0, 255), kBlue = rgba(0, 0, 255, 255);
const uint32_t kBlack = rgba(0, 0, 0, 255);

}  // namespace

// A map from entry 0 with every index inside it: stb reads such a file right,
// and the core gives its pixels for every entry size, index size, packing and
// row order.
TEST(LoadTga, ColourMappedFromEntryZeroAsStbReadsIt)
{
    TempDir dir;
    unsigned seed = 1;
    for (uint32_t entryBits : {8u, 15u, 16u, 24u, 32u})
        for (uint32_t indexBits : {8u, 16u})
            for (bool runLength : {false, true})
                for (bool topRowFirst : {false, true}) {
                    ColourMappedTga t;
                    t.entryBits = entryBits;
                    t.indexBits = indexBits;
                    t.runLength = runLength;
                    t.topRowFirst = topRowFirst;
                    t.width = 7;
                    t.height = 5;
                    t.id = {'i', 'd'};
                    const uint32_t length = indexBits == 8 ? 200 : 300;
                    for (uint32_t p : randomPixels(length * ((entryBits + 7) / 8) / 4 + 1, seed++))
                        for (int c = 0; c < 4; ++c)
                            t.entries.push_back(channelOf(p, c));
                    t.entries.resize(length * ((entryBits + 7) / 8));
                    // Runs of repeated indices among varied ones, some across the end of a row.
                    for (uint32_t p : randomPixels(35, seed++))
                        t.indices.push_back(p % 3 == 0 && !t.indices.empty() ? t.indices.back() : p % length);
                    const Bytes file = encode(t);
                    const std::string what = std::to_string(entryBits) + "-bit entries, " +
                                             std::to_string(indexBits) + "-bit indices" +
                                             (runLength ? ", packets" : "") + (topRowFirst ? ", top row first" : "");
                    writeBytes(dir.file("stb.tga"), file);
                    const DecodedImage expected = decodeFile(dir.file("stb.tga"));
                    const Loaded loaded = loadBytes(dir, file);
                    ASSERT_TRUE(loaded.ok()) << what;
                    ASSERT_EQ(expected.width, 7) << what;
                    EXPECT_EQ(loaded.image.pixels, expected.pixels) << what;
                }
}

// Entries 2, 3 and 4 are red, green and blue, and the pixels index them so:
// Pillow and ImageMagick read red, green, blue, with the footer or without.
TEST(LoadTga, ColourMapIndicesCountFromItsFirstEntry)
{
    TempDir dir;
    for (uint32_t indexBits : {8u, 16u})
        for (bool runLength : {false, true})
            for (const Bytes& trailer : {Bytes(), kFooter}) {
                ColourMappedTga t;
                t.first = 2;
                t.entries = bgr({kRed, kGreen, kBlue});
                t.indexBits = indexBits;
                t.runLength = runLength;
                t.width = 3;
                t.indices = {2, 3, 4};
                t.trailer = trailer;
                const Loaded loaded = loadBytes(dir, encode(t));
                ASSERT_TRUE(loaded.ok()) << indexBits << runLength << trailer.size();
                EXPECT_EQ(loaded.image.pixels, (std::vector<uint32_t>{kRed, kGreen, kBlue}))
                    << indexBits << runLength << trailer.size();
            }
}

// An index before the map's first entry or past its last names no colour:
// opaque black, as a PNG's or a BMP's index past its palette.
TEST(LoadTga, IndexOutsideTheColourMapIsOpaqueBlack)
{
    TempDir dir;
    ColourMappedTga t;
    t.first = 2;
    t.entries = bgr({kRed, kGreen, kBlue});
    t.width = 6;
    t.indices = {0, 1, 2, 4, 5, 255};
    Loaded loaded = loadBytes(dir, encode(t));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.image.pixels, (std::vector<uint32_t>{kBlack, kBlack, kRed, kBlue, kBlack, kBlack}));

    // A map whose entries run past what an 8-bit index can name: the last index names entry 255.
    t.first = 254;
    t.entries = bgr({kRed, kGreen, kBlue, kRed});
    t.width = 3;
    t.indices = {253, 254, 255};
    loaded = loadBytes(dir, encode(t));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.image.pixels, (std::vector<uint32_t>{kBlack, kRed, kGreen}));
}

TEST(LoadTga, ColourMappedFileWithoutAMapOrCutShortIsDamaged)
{
    TempDir dir;
    ColourMappedTga t;
    t.first = 1;
    t.entries = bgr({kRed, kGreen});
    t.width = 4;
    t.height = 2;
    t.indices = {1, 2, 2, 2, 2, 2, 1, 1};
    for (bool runLength : {false, true}) {
        t.runLength = runLength;
        const Bytes whole = encode(t);
        ASSERT_TRUE(loadBytes(dir, whole).ok()) << runLength;
        for (size_t cut = 1; cut <= 3; ++cut)
            EXPECT_EQ(loadBytes(dir, Bytes(whole.begin(), whole.end() - long(cut))).result, LoadResult::damaged)
                << runLength << " cut " << cut;
        // Cut inside the map.
        EXPECT_EQ(loadBytes(dir, Bytes(whole.begin(), whole.begin() + 20)).result, LoadResult::damaged) << runLength;
    }
    t.entries.clear();
    t.indices = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(loadBytes(dir, encode(t)).result, LoadResult::damaged);
}
