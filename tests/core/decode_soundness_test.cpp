// loadImage gives the pixels a file holds, or refuses it: a file cut short
// anywhere is refused (never completed with zeros or stale memory), bytes
// after a complete image are ignored, palette indices past the palette have
// one fixed colour, and PSD files decode as stb decodes them wherever stb's
// arithmetic stays in range.
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "rgba_image.h"
#include "test_support.h"

namespace {

void put16le(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32le(Bytes& b, uint32_t v)
{
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}

void put16be(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32be(Bytes& b, uint32_t v)
{
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

uint8_t channelOf(uint32_t pixel, int c)
{
    return uint8_t(pixel >> (8 * c));
}

std::vector<uint32_t> randomPixels(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels)
        p = uint32_t(random());
    return pixels;
}

// 32-bit TGA, top row first (descriptor bit 5), raw or run-length packets of
// one pixel each.
Bytes tgaOf(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels, bool rle)
{
    Bytes b = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(b, w);
    put16le(b, h);
    b.push_back(32);
    b.push_back(0x28);
    for (uint32_t p : pixels) {
        if (rle)
            b.push_back(0x80);  // a run of one
        b.insert(b.end(), {channelOf(p, 2), channelOf(p, 1), channelOf(p, 0), channelOf(p, 3)});
    }
    return b;
}

// 24-bit BMP, bottom row first; a width of 4 needs no row padding.
Bytes bmpOf(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
{
    Bytes b = {'B', 'M'};
    put32le(b, 54 + 3 * w * h);
    put32le(b, 0);
    put32le(b, 54);
    for (uint32_t v : {40u, w, h})
        put32le(b, v);
    put16le(b, 1);
    put16le(b, 24);
    for (uint32_t v : {0u, 3 * w * h, 2835u, 2835u, 0u, 0u})
        put32le(b, v);
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            b.insert(b.end(), {channelOf(p, 2), channelOf(p, 1), channelOf(p, 0)});
        }
    return b;
}

// RGB PSD of 8-bit channels (red, green, blue, then alpha when `channels` is 4),
// raw or with every row packed as one literal run.
Bytes psdOf(uint32_t w, uint32_t h, int channels, const std::vector<uint32_t>& pixels, bool rle)
{
    Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    put16be(b, uint32_t(channels));
    put32be(b, h);
    put32be(b, w);
    put16be(b, 8);
    put16be(b, 3);
    b.insert(b.end(), 12, 0);  // empty mode data, resources, layers
    put16be(b, rle ? 1 : 0);
    if (rle)
        for (int i = 0; i < channels * int(h); ++i)
            put16be(b, w + 1);
    for (int c = 0; c < channels; ++c)
        for (uint32_t y = 0; y < h; ++y) {
            if (rle)
                b.push_back(uint8_t(w - 1));
            for (uint32_t x = 0; x < w; ++x)
                b.push_back(channelOf(pixels[y * w + x], c));
        }
    return b;
}

// Radiance HDR with run-length scanlines: each component a run, then a dump.
Bytes rleHdrOf(uint32_t w, uint32_t h)
{
    std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " +
                       std::to_string(w) + "\n";
    Bytes b(head.begin(), head.end());
    for (uint32_t y = 0; y < h; ++y) {
        b.insert(b.end(), {2, 2, uint8_t(w >> 8), uint8_t(w)});
        for (int c = 0; c < 4; ++c) {
            uint32_t run = w / 2;
            b.insert(b.end(), {uint8_t(128 + run), uint8_t(120 + 10 * c + y), uint8_t(w - run)});
            for (uint32_t x = run; x < w; ++x)
                b.push_back(uint8_t(100 + 7 * x + c));
        }
    }
    return b;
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
    Bytes rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(17 * i);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"raw TGA", tgaOf(w, h, pixels, false)},
        {"RLE TGA", tgaOf(w, h, pixels, true)},
        {"BMP", bmpOf(w, h, opaque)},
        {"raw PSD", psdOf(w, h, 3, opaque, false)},
        {"RLE PSD", psdOf(w, h, 4, opaque, true)},
        {"RLE HDR", rleHdrOf(8, 2)},
        {"PNG", encodePng(w, h, pixels)},
        {"JPEG", encodeJpeg(w, h, rgb)},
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
    const Loaded tga = loadBytes(dir, tgaOf(w, h, pixels, true));
    ASSERT_TRUE(tga.ok);
    EXPECT_EQ(tga.image.pixels, pixels);
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    const Loaded bmp = loadBytes(dir, bmpOf(w, h, opaque));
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
            Bytes file = psdOf(w, h, channels > 4 ? 4 : channels, pixels, rle);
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
    const Loaded result = loadBytes(dir, psdOf(2, 1, 4, {rgba(0, 0, 0, 128), rgba(10, 200, 255, 64)}, false));
    ASSERT_TRUE(result.ok);
    // 200 * (255 / 64) + 255 * (1 - 255 / 64) = 35.86
    EXPECT_EQ(result.image.pixels, (std::vector<uint32_t>{rgba(0, 0, 0, 128), rgba(0, 35, 255, 64)}));
}
