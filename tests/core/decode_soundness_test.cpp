// loadImage gives the pixels a file holds, or refuses it: a file cut short
// anywhere is refused (never completed with zeros or stale memory), bytes
// after a complete image are ignored, palette indices past the palette have
// one fixed colour, and PSD files decode as stb decodes them wherever stb's
// arithmetic stays in range; JPEG components no scan fills are refused.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "rgba_image.h"
#include "stb_decode.h"
#include "test_support.h"

namespace {

uint8_t channelOf(uint32_t pixel, int c)
{
    return uint8_t(pixel >> (8 * c));
}

struct Loaded {
    bool ok = false;
    RgbaImage image;
};

Loaded loadBytes(const TempDir& dir, const Bytes& bytes)
{
    writeBytes(dir.file("input"), bytes);
    Loaded result;
    result.ok = loadImage(result.image, dir.file("input").c_str());
    return result;
}

}  // namespace

TEST(LoadImage, RefusesAFileCutAnywhereAndIgnoresBytesAfterACompleteOne)
{
    const uint32_t w = 4, h = 3;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 3);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    Bytes rgbaBytes;
    for (uint32_t p : pixels)
        for (int c = 0; c < 4; ++c)
            rgbaBytes.push_back(channelOf(p, c));
    Bytes rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(17 * i);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"raw TGA", encodeTga(w, h, pixels, false)},
        {"RLE TGA", encodeTga(w, h, pixels, true)},
        {"BMP", encodeBmp(w, h, opaque)},
        {"raw PSD", encodePsd(w, h, 3, opaque, false)},
        {"RLE PSD", encodePsd(w, h, 4, opaque, true)},
        {"RLE HDR", encodeRleHdr(8, 2)},
        {"PNG", encodePng(w, h, pixels)},
        {"JPEG", encodeJpeg(w, h, rgb)},
        {"QOI", encodeQoi(w, h, 4, 0, rgbaBytes)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded whole = loadBytes(dir, c.file);
        ASSERT_TRUE(whole.ok) << c.name;
        Bytes longer = c.file;
        for (int i = 0; i < 40; ++i)
            longer.push_back(uint8_t(0xC3 + 29 * i));
        const Loaded trailed = loadBytes(dir, longer);
        EXPECT_TRUE(trailed.ok) << c.name;
        EXPECT_EQ(trailed.image.pixels, whole.image.pixels) << c.name;
        for (size_t cut = 1; cut < c.file.size(); ++cut) {
            const Loaded part = loadBytes(dir, Bytes(c.file.begin(), c.file.begin() + long(cut)));
            EXPECT_FALSE(part.ok) << c.name << " cut to " << cut << " of " << c.file.size() << " bytes";
        }
    }
}

TEST(LoadImage, DecodesTheFilesPixelsExactly)
{
    const uint32_t w = 4, h = 3;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 5);
    TempDir dir;
    const Loaded tga = loadBytes(dir, encodeTga(w, h, pixels, true));
    ASSERT_TRUE(tga.ok);
    EXPECT_EQ(tga.image.pixels, pixels);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    const Loaded bmp = loadBytes(dir, encodeBmp(w, h, opaque));
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.image.pixels, opaque);
}

// Indices 0 to 3 of a 2-bit image whose palette has one entry.
TEST(LoadImage, PaletteIndicesPastThePaletteAreOpaqueBlack)
{
    const Bytes scanline = {0x1B};  // indices 0, 1, 2, 3
    const uint32_t black = rgba(0, 0, 0, 255);
    const struct {
        const char* name;
        std::vector<PngChunk> chunks;
        bool loads;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"one entry", {{"PLTE", {9, 80, 200}}}, true, {rgba(9, 80, 200, 255), black, black, black}},
        {"one entry with alpha", {{"PLTE", {9, 80, 200}}, {"tRNS", {40}}},
         true, {rgba(9, 80, 200, 40), black, black, black}},
        {"two entries", {{"PLTE", {9, 80, 200, 1, 2, 3}}}, true,
         {rgba(9, 80, 200, 255), rgba(1, 2, 3, 255), black, black}},
        {"more alpha values than entries", {{"PLTE", {9, 80, 200}}, {"tRNS", {40, 50}}}, false, {}},
        {"no entries", {{"PLTE", {}}}, false, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded first = loadBytes(dir, encodeRawPng(4, 1, 2, 3, scanline, c.chunks));
        EXPECT_EQ(first.ok, c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(first.image.pixels, c.pixels) << c.name;
        }
    }
}

// An uncompressed palette BMP of one row of 8 pixels: `entries` palette
// colours (blue, green, red, 0 each) and the row's bytes, 4-byte aligned.
Bytes paletteBmp(int bitsPerPixel, const std::vector<uint32_t>& entries, const Bytes& row)
{
    Bytes b = {'B', 'M'};
    const uint32_t offset = 54 + 4 * uint32_t(entries.size());
    for (uint32_t v : {offset + uint32_t(row.size()), 0u, offset, 40u, 8u, 1u})
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), {1, 0, uint8_t(bitsPerPixel), 0});
    b.insert(b.end(), 24, 0);  // no compression, sizes and counts left 0
    for (uint32_t e : entries)
        b.insert(b.end(), {channelOf(e, 2), channelOf(e, 1), channelOf(e, 0), 0});
    b.insert(b.end(), row.begin(), row.end());
    return b;
}

TEST(LoadImage, BmpPaletteIndicesPastThePaletteAreOpaqueBlack)
{
    const uint32_t black = rgba(0, 0, 0, 255), red = rgba(200, 0, 0, 255), blue = rgba(0, 0, 200, 255);
    const struct {
        int bitsPerPixel;
        std::vector<uint32_t> entries;
        Bytes row;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {8, {red, blue}, {0, 1, 2, 255, 1, 0, 7, 1}, {red, blue, black, black, blue, red, black, blue}},
        {4, {red, blue, red}, {0x01, 0x23, 0xF0, 0x21}, {red, blue, red, black, black, red, red, blue}},
        {1, {blue}, {0xA5, 0, 0, 0}, {black, blue, black, blue, blue, black, blue, black}},
        {8, std::vector<uint32_t>(256, red), {0, 1, 2, 255, 1, 0, 7, 1}, std::vector<uint32_t>(8, red)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded result = loadBytes(dir, paletteBmp(c.bitsPerPixel, c.entries, c.row));
        ASSERT_TRUE(result.ok) << c.bitsPerPixel << " bits, " << c.entries.size() << " entries";
        EXPECT_EQ(result.image.pixels, c.pixels) << c.bitsPerPixel << " bits, " << c.entries.size() << " entries";
    }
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
    for (uint8_t tableClass : {0x00, 0x10}) {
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

TEST(LoadImage, JpegScansMustFillEveryComponentFromDefinedTables)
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
        EXPECT_EQ(result.ok, c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(result.image.pixels, std::vector<uint32_t>(64, rgba(128, 128, 128, 255))) << c.name;
        }
    }
}

TEST(LoadImage, EmptyIdatChunksBeforeTheDataChangeNothing)
{
    const std::vector<uint32_t> pixels = randomPixels(6, 7);
    Bytes scanlines;
    for (uint32_t p : pixels)
        for (int c = 0; c < 4; ++c)
            scanlines.push_back(channelOf(p, c));
    TempDir dir;
    for (size_t empties = 0; empties <= 2; ++empties) {
        const Loaded result = loadBytes(dir, encodeRawPng(3, 2, 8, 6, scanlines,
                                                          std::vector<PngChunk>(empties, {"IDAT", {}})));
        ASSERT_TRUE(result.ok) << empties;
        EXPECT_EQ(result.image.pixels, pixels) << empties;
    }
}

// stb_image's own PSD reader is the reference wherever its matte removal stays
// in range: a colour channel of at least 255 - alpha (or alpha 0 or 255).
TEST(LoadImage, PsdGivesStbsPixelsWhereStbStaysInRange)
{
    std::mt19937 random(11);
    TempDir dir;
    for (int channels : {1, 2, 3, 4, 5})
        for (bool rle : {false, true}) {
            const uint32_t w = 7, h = 5;
            std::vector<uint32_t> pixels(w * h);
            for (uint32_t& p : pixels) {
                uint32_t alpha = random() % 4 == 0 ? (random() % 2) * 255 : 1 + random() % 254;
                p = alpha << 24;
                for (int c = 0; c < 3; ++c)
                    p |= (alpha == 0 || alpha == 255 ? random() % 256 : 255 - random() % alpha) << (8 * c);
            }
            // A fifth channel is data stb never reads.
            Bytes file = encodePsd(w, h, channels > 4 ? 4 : channels, pixels, rle);
            if (channels == 5) {
                file[13] = 5;
                if (rle)
                    continue;  // its row counts would have to be there too
                file.insert(file.end(), w * h, 0x77);
            }
            writeBytes(dir.file("input.psd"), file);
            const DecodedImage reference = decodeFile(dir.file("input.psd"));
            ASSERT_EQ(reference.width, int(w)) << channels << (rle ? " rle" : " raw");
            const Loaded ours = loadBytes(dir, file);
            ASSERT_TRUE(ours.ok);
            EXPECT_EQ(ours.image.pixels, reference.pixels) << channels << (rle ? " rle" : " raw");
        }
}

// Below stb's range the channel is 0; the others keep stb's formula.
TEST(LoadImage, PsdDarkSemiTransparentChannelsAreZero)
{
    TempDir dir;
    const Loaded result = loadBytes(dir, encodePsd(2, 1, 4, {rgba(0, 0, 0, 128), rgba(10, 200, 255, 64)}, false));
    ASSERT_TRUE(result.ok);
    // 200 * (255 / 64) + 255 * (1 - 255 / 64) = 35.86
    EXPECT_EQ(result.image.pixels, (std::vector<uint32_t>{rgba(0, 0, 0, 128), rgba(0, 35, 255, 64)}));
}

// The pieces are one stream wherever they are cut, including inside stb's
// 128-byte read-ahead and inside a read of its own.
TEST(DecodeWithStb, PiecesReadAsOneStreamWhereverTheyAreCut)
{
    const std::vector<uint32_t> pixels = randomPixels(40 * 9, 13);
    for (const Bytes& file : {encodePng(40, 9, pixels), encodeTga(40, 9, pixels, false)}) {
        for (size_t pieceSize : {size_t(1), size_t(7), size_t(128), size_t(129), file.size()}) {
            std::vector<ByteRange> pieces;
            for (size_t at = 0; at < file.size(); at += pieceSize)
                pieces.push_back({file.data() + at, std::min(pieceSize, file.size() - at)});
            int w = 0, h = 0;
            uint8_t* rgbaBytes = decodeWithStb(pieces, w, h);
            ASSERT_NE(rgbaBytes, nullptr) << pieceSize;
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 9);
            std::vector<uint32_t> decoded(size_t(w) * size_t(h));
            for (size_t i = 0; i < decoded.size(); ++i)
                decoded[i] = rgba(rgbaBytes[4 * i], rgbaBytes[4 * i + 1], rgbaBytes[4 * i + 2], rgbaBytes[4 * i + 3]);
            releaseStbPixels(rgbaBytes);
            EXPECT_EQ(decoded, pixels) << pieceSize;
        }
    }
}
