// The saves' PNG encoder against stb_image_write's, which it replaces: the
// same file, byte for byte, for every image of a table (odd sides, random,
// flat and graded pixels, rows whose filter costs tie, rows with padding,
// real sprites). Equal files mean equal filtered rows too, since the IDAT
// inflates to them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "png_write.h"
#include "rgba_image.h"
#include "test_support.h"

// stb_image_write defines it, for its own PNG functions, without declaring it in its header.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int strideBytes, int x, int y, int n,
                                                int* outLength);

namespace {

Bytes stbFile(const Bytes& rgba, uint32_t width, uint32_t height, size_t stride)
{
    int length = 0;
    MallocBytes file(stbi_write_png_to_mem(rgba.data(), int(stride), int(width), int(height), 4, &length));
    return file ? Bytes(file.get(), file.get() + length) : Bytes();
}

Bytes ourFile(const Bytes& rgba, uint32_t width, uint32_t height, size_t stride)
{
    size_t length = 0;
    MallocBytes file(encodeRgbaPng(rgba.data(), width, height, stride, length));
    return file ? Bytes(file.get(), file.get() + length) : Bytes();
}

// Row bytes from a generator of (x, y, channel); `stride` bytes a row, the
// padding after each row's pixels filled with bytes the encoder must not read
// into its output.
template <typename Byte>
Bytes rowsOf(uint32_t width, uint32_t height, size_t stride, Byte byte)
{
    Bytes rgba(stride * height, 0xA7);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[y * stride + 4 * x + c] = uint8_t(byte(x, y, c));
    return rgba;
}

uint32_t noise(uint32_t x, uint32_t y, int c, uint32_t seed)
{
    uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (uint32_t(c) * 0xC2B2AE3Du) ^ seed;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

struct Case {
    const char* name;
    uint32_t width, height;
    size_t padding;  // bytes after each row's pixels
    uint32_t (*byte)(uint32_t x, uint32_t y, int c);
};

const Case kCases[] = {
    {"random", 1, 1, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 1); }},
    {"random", 2, 1, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 2); }},
    {"random", 1, 2, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 3); }},
    {"random", 3, 3, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 4); }},
    {"random", 5, 7, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 5); }},
    {"random", 63, 9, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 6); }},
    {"random", 64, 9, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 7); }},
    {"random", 65, 9, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 8); }},
    {"random", 257, 5, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 9); }},
    {"random", 1, 300, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 10); }},
    {"random, padded rows", 33, 17, 12, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 11); }},
    {"flat zero", 37, 11, 0, [](uint32_t, uint32_t, int) { return 0u; }},
    {"flat 0x80", 37, 11, 0, [](uint32_t, uint32_t, int) { return 0x80u; }},
    {"flat 0xFF", 37, 11, 0, [](uint32_t, uint32_t, int) { return 0xFFu; }},
    {"flat colour", 129, 6, 0, [](uint32_t, uint32_t, int c) { return uint32_t(40 + 70 * c); }},
    {"horizontal gradient", 300, 4, 0, [](uint32_t x, uint32_t, int c) { return x * uint32_t(c + 1); }},
    {"vertical gradient", 9, 300, 0, [](uint32_t, uint32_t y, int c) { return y * uint32_t(3 - c); }},
    {"diagonal gradient", 101, 99, 0, [](uint32_t x, uint32_t y, int c) { return x + 2 * y + uint32_t(c); }},
    {"steep gradient", 77, 77, 4, [](uint32_t x, uint32_t y, int) { return 37 * x + 91 * y; }},
    // Tiny alphabets make equal costs common: the first of the equal filters wins.
    {"ties: 0 and 1", 61, 61, 0, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 12) & 1; }},
    {"ties: 0 and 2", 40, 40, 8, [](uint32_t x, uint32_t y, int c) { return noise(x, y, c, 13) & 2; }},
    // Blocks of colour: Paeth wins rows at their edges, and its own ties decide its bytes.
    {"blocks", 24, 24, 0, [](uint32_t x, uint32_t y, int c) { return noise(x / 5, y / 4, c, 21) & 0xF0; }},
    {"blocks plus 0 to 3", 24, 24, 0,
     [](uint32_t x, uint32_t y, int c) { return (noise(x / 5, y / 4, c, 21) & 0xF0) + (noise(x, y, c, 22) & 3); }},
    {"small blocks", 24, 24, 0, [](uint32_t x, uint32_t y, int c) { return noise(x / 2, y / 2, c, 23) % 4; }},
    {"ties: slope plus 0 to 3", 61, 61, 0,
     [](uint32_t x, uint32_t y, int c) { return 16 * x + 8 * y + (noise(x, y, c, 15) & 3); }},
    {"ties: steps plus 0 or 1", 61, 61, 0,
     [](uint32_t x, uint32_t y, int c) { return x / 4 * 9 + y / 3 * 5 + (noise(x, y, c, 16) & 1); }},
    {"ties: near the sign", 61, 61, 0, [](uint32_t x, uint32_t y, int c) { return 0x7F + noise(x, y, c, 14) % 3; }},
    {"ties: stripes", 50, 50, 0, [](uint32_t x, uint32_t y, int) { return ((x / 3 + y / 2) & 1) * 0x80; }},
    {"opaque disc on transparency", 70, 70, 0,
     [](uint32_t x, uint32_t y, int c) {
         const int dx = int(x) - 35, dy = int(y) - 35, d = dx * dx + dy * dy;
         return d < 900 ? uint32_t(c == 3 ? 255 : 240) : d < 1000 ? uint32_t(c == 3 ? (1000 - d) * 2 : 240) : 0u;
     }},
};

TEST(PngWrite, SameFileAsStbForEveryImageOfTheTable)
{
    for (const Case& c : kCases) {
        const size_t stride = 4 * size_t(c.width) + c.padding;
        const Bytes rgba = rowsOf(c.width, c.height, stride, c.byte);
        const Bytes expected = stbFile(rgba, c.width, c.height, stride);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ourFile(rgba, c.width, c.height, stride), expected)
            << c.name << " " << c.width << " x " << c.height << " + " << c.padding;
    }
}

TEST(PngWrite, SameFileAsStbForRealSprites)
{
    const std::string folder = IMAGETOOLS_SOURCE_DIR "/examples/";
    for (const char* name : {"sprite.png", "sprite-mask.png", "sprite-mask-alpha.png", "sprite-rgb-before.png"}) {
        const DecodedImage sprite = decodeFile(folder + name);
        ASSERT_GT(sprite.width, 0) << name;
        const Bytes rgba = rgbaBytesOf(sprite.pixels);
        const uint32_t w = uint32_t(sprite.width), h = uint32_t(sprite.height);
        EXPECT_EQ(ourFile(rgba, w, h, 4 * size_t(w)), stbFile(rgba, w, h, 4 * size_t(w))) << name;
    }
}

// The first row is filtered as if the row above were zeros, and its filter
// types keep their numbers: Up gives the row's own bytes and Paeth Sub's, so
// None and Sub, which come first, win their ties. Average subtracts half the
// left neighbour.
TEST(PngWrite, FirstRowFiltersTakeTheRowAboveAsZeros)
{
    struct Row {
        Bytes pixels;
        uint8_t filter;
        Bytes filtered;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{9, 9, 9, 9, 9, 9, 9, 9}, 1, {9, 9, 9, 9, 0, 0, 0, 0}},
        {{8, 8, 8, 8, 4, 4, 4, 4, 2, 2, 2, 2}, 3, {8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 0, 0, 0xFF, 0, 0, 0}, 0, {1, 0, 0, 0, 0xFF, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const uint32_t width = uint32_t(row.pixels.size() / 4);
        Bytes raw(row.pixels.size() + 1);
        filterPngRows(row.pixels.data(), width, 1, row.pixels.size(), raw.data());
        EXPECT_EQ(raw[0], row.filter);
        EXPECT_EQ(Bytes(raw.begin() + 1, raw.end()), row.filtered);
        EXPECT_EQ(ourFile(row.pixels, width, 1, row.pixels.size()), stbFile(row.pixels, width, 1, row.pixels.size()));
    }
}

// stb sums a row's costs in an int, so on a row of more than 2^24 bytes a sum
// can pass 2^31 and wrap negative, and that filter then wins: here None,
// whose true sum 128 * (2^24 + 4) is far above Sub's 512.
TEST(PngWrite, RowCostsWrapAsStbsIntSumsDo)
{
    const uint32_t width = (uint32_t(1) << 22) + 1;
    const Bytes row(4 * size_t(width), 0x80);
    Bytes raw(row.size() + 1);
    filterPngRows(row.data(), width, 1, row.size(), raw.data());
    EXPECT_EQ(raw[0], 0);
#ifndef IMAGETOOLS_SANITIZE  // stb's overflowing sum is undefined behaviour, which the sanitizer stops
    EXPECT_EQ(ourFile(row, width, 1, row.size()), stbFile(row, width, 1, row.size()));
#endif
}

TEST(PngWrite, RefusesSidesTheDeflateStepCannotCount)
{
    EXPECT_TRUE(pngEncodable(1, 1));
    EXPECT_TRUE(pngEncodable((INT_MAX - 1) / 4, 1));
    EXPECT_TRUE(pngEncodable(1, INT_MAX / 5));
    const struct {
        uint64_t width, height;
    } refused[] = {{0, 1}, {1, 0}, {0, 0}, {(INT_MAX - 1) / 4 + 1, 1}, {1, INT_MAX / 5 + 1}, {1 << 14, 1 << 15},
                   {uint64_t(1) << 32, 1}, {1, uint64_t(1) << 32}};
    for (const auto& sides : refused) {
        EXPECT_FALSE(pngEncodable(sides.width, sides.height)) << sides.width << " x " << sides.height;
        size_t length = 7;
        EXPECT_EQ(encodeRgbaPng(nullptr, sides.width, sides.height, 0, length), nullptr);
        EXPECT_EQ(length, 7u);
    }
}

}  // namespace
