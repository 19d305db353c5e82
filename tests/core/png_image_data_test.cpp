// loadImage inflates a PNG's image data itself: to exactly the bytes its rows
// need, its Adler-32 checked, or the file is refused. stb alone took any
// stream that gave at least that many bytes (a 1 x 1 image could inflate to
// gigabytes) and never read the Adler-32.
#include <algorithm>

#include <gtest/gtest.h>

#include "load_bytes.h"
#include "load_image.h"
#include "test_support.h"

namespace {

// The rows of an RGBA image as a PNG stores them, each after filter byte 0;
// when interlaced, the rows of each of the seven passes in turn.
Bytes rgbaRows(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels, bool interlaced)
{
    const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t startX = interlaced ? x0[pass] : 0, stepX = interlaced ? dx[pass] : 1;
        const uint32_t startY = interlaced ? y0[pass] : 0, stepY = interlaced ? dy[pass] : 1;
        if (startX >= w)
            continue;  // a pass without columns has no rows either
        for (uint32_t y = startY; y < h; y += stepY) {
            raw.push_back(0);
            for (uint32_t x = startX; x < w; x += stepX)
                for (int c = 0; c < 4; ++c)
                    raw.push_back(uint8_t(pixels[y * w + x] >> (8 * c)));
        }
    }
    return raw;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes withLastByteFlipped(Bytes b)
{
    b.back() ^= 1;
    return b;
}

// `png` with its first two chunks in each other's place.
Bytes withFirstChunksSwapped(Bytes png)
{
    auto chunkBytes = [&](size_t at) {
        return 12 + (size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3]);
    };
    const size_t first = 8, second = first + chunkBytes(first), third = second + chunkBytes(second);
    std::rotate(png.begin() + long(first), png.begin() + long(second), png.begin() + long(third));
    return png;
}

}  // namespace

TEST(PngImageData, MustInflateToTheRowsWithItsAdler32)
{
    const uint32_t w = 3, h = 2;
    const std::vector<uint32_t> pixels = randomPixels(w * h, 21);
    const Bytes raw = rgbaRows(w, h, pixels, false);
    const Bytes stream = zlibStream(raw);
    const Bytes wrongAdler = withLastByteFlipped(stream);
    const struct {
        const char* name;
        Bytes imageData;
        bool loads;
        size_t chunkBytes = SIZE_MAX;
    } cases[] = {
        {"exact", stream, true},
        {"stored blocks", zlibStream(raw, 0), true},
        {"one byte an IDAT chunk", stream, true, 1},
        {"bytes after the stream", concat(stream, {1, 2, 3}), true},
        {"a zero byte more, as some encoders leave", zlibStream(concat(raw, {0})), true},
        {"64 KiB more", zlibStream(concat(raw, Bytes(64 << 10, 7)), 9), true},
        {"64 KiB and a byte more", zlibStream(concat(raw, Bytes((64 << 10) + 1, 7)), 9), false},
        {"a mebibyte more", zlibStream(concat(raw, Bytes(1 << 20, 0)), 9), false},
        {"a byte more, Adler-32 wrong", withLastByteFlipped(zlibStream(concat(raw, {0}))), false},
        {"one byte short", zlibStream(Bytes(raw.begin(), raw.end() - 1)), false},
        {"Adler-32 left off", Bytes(stream.begin(), stream.end() - 4), false},
        {"Adler-32 wrong", wrongAdler, false},
        {"no stream", {}, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const Loaded result = loadBytes(dir, encodePngOfImageData(w, h, 8, 6, 0, c.imageData, {}, c.chunkBytes));
        EXPECT_EQ(result.result, c.loads ? LoadResult::loaded : LoadResult::damaged) << c.name;
        if (c.loads) {
            EXPECT_EQ(result.image.pixels, pixels) << c.name;
        }
    }
}

// A file of a kilobyte that declares one pixel and inflates to 64 MiB: stb
// inflated all of it and answered "loaded".
TEST(PngImageData, BombIsRefusedAtOnce)
{
    Bytes raw = {0, 1, 2, 3, 4};
    raw.resize(size_t(64) << 20, 0);
    const Bytes file = encodePngOfImageData(1, 1, 8, 6, 0, zlibStream(raw, 9));
    EXPECT_LT(file.size(), size_t(80) << 10);
    TempDir dir;
    EXPECT_EQ(loadBytes(dir, file).result, LoadResult::damaged);
}

// An interlaced image needs a filter byte for every row of every pass.
TEST(PngImageData, InterlacedRowsCountEveryPass)
{
    TempDir dir;
    for (uint32_t side : {1u, 2u, 5u, 9u}) {
        const std::vector<uint32_t> pixels = randomPixels(side * side, side);
        const Bytes raw = rgbaRows(side, side, pixels, true);
        const Loaded exact = loadBytes(dir, encodePngOfImageData(side, side, 8, 6, 1, zlibStream(raw)));
        ASSERT_EQ(exact.result, LoadResult::loaded) << side;
        EXPECT_EQ(exact.image.pixels, pixels) << side;
        // A byte more is a surplus, dropped: stb is handed exactly the rows it needs.
        const Bytes longer = zlibStream(concat(raw, {0})), shorter = zlibStream(Bytes(raw.begin(), raw.end() - 1));
        const Loaded surplus = loadBytes(dir, encodePngOfImageData(side, side, 8, 6, 1, longer));
        ASSERT_EQ(surplus.result, LoadResult::loaded) << side;
        EXPECT_EQ(surplus.image.pixels, pixels) << side;
        EXPECT_EQ(loadBytes(dir, encodePngOfImageData(side, side, 8, 6, 1, shorter)).result, LoadResult::damaged)
            << side;
    }
}

// Valid files of other layouts decode to stb's own pixels.
TEST(PngImageData, ValidFilesDecodeAsStbDecodesThem)
{
    const Bytes rows4x2 = {0, 0x12, 0x34, 0, 0x56, 0x78};  // 4-bit palette indices, two rows
    Bytes grey16(2 * (1 + 4 * 3));
    for (size_t i = 0; i < grey16.size(); ++i)
        grey16[i] = i % 13 == 0 ? 0 : uint8_t(37 * i);
    Bytes rgbRows;
    for (int y = 0; y < 3; ++y) {
        rgbRows.push_back(uint8_t(y));  // filters none, sub, up
        for (int i = 0; i < 9; ++i)
            rgbRows.push_back(uint8_t(11 * i + 50 * y));
    }
    Bytes palette;
    for (int i = 0; i < 16 * 3; ++i)
        palette.push_back(uint8_t(5 * i));
    Bytes white;  // the largest sums an Adler-32 block can reach, over several blocks
    for (int y = 0; y < 100; ++y) {
        white.push_back(0);
        white.insert(white.end(), 400, 255);
    }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"4-bit palette", encodePngOfImageData(4, 2, 4, 3, 0, zlibStream(Bytes(rows4x2)), {{"PLTE", palette}})},
        {"16-bit grey and alpha", encodePngOfImageData(3, 2, 16, 4, 0, zlibStream(grey16))},
        {"RGB, filtered", encodePngOfImageData(3, 3, 8, 2, 0, zlibStream(rgbRows), {}, 7)},
        {"white, 100 x 100", encodePngOfImageData(100, 100, 8, 6, 0, zlibStream(white))},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeBytes(dir.file("input.png"), c.file);
        const DecodedImage reference = decodeFile(dir.file("input.png"));
        const Loaded ours = loadBytes(dir, c.file);
        ASSERT_EQ(ours.result, LoadResult::loaded) << c.name;
        ASSERT_GT(reference.width, 0) << c.name;
        EXPECT_EQ(ours.image.pixels, reference.pixels) << c.name;
    }
}

// Every single bit of the zlib data flipped, the chunk CRC made to match:
// the file is refused or decodes to its own pixels. stb alone loaded most of
// them with other pixels.
TEST(PngImageData, FlippedBitWithItsCrcRecomputedIsRefused)
{
    const uint32_t w = 8, h = 8;
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t i = 0; i < w * h; ++i)
        pixels[i] = rgba(4 * i, 200 - 2 * (i % 8), i % 3 == 0 ? 90 : 10, 255);
    const Bytes stream = zlibStream(rgbaRows(w, h, pixels, false), 9);
    TempDir dir;
    int refused = 0;
    for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
        Bytes flipped = stream;
        flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
        // Framed afresh, so the IDAT chunk's CRC matches the damaged stream.
        const Loaded result = loadBytes(dir, encodePngOfImageData(w, h, 8, 6, 0, flipped));
        if (result.result != LoadResult::loaded) {
            EXPECT_EQ(result.result, LoadResult::damaged) << "bit " << bit;
            ++refused;
        } else {
            EXPECT_EQ(result.image.pixels, pixels) << "bit " << bit;
        }
    }
    EXPECT_GT(refused, 0);
}

// Apple's CgBI variant (a CgBI chunk before IHDR, raw deflate data, BGRA
// order, premultiplied alpha) is refused, wherever the CgBI chunk is, with
// any other file whose first chunk is not IHDR. stb alone took it with red
// and blue swapped and the premultiplied colours as straight ones, which
// edgefill would then have written back.
TEST(PngImageData, CgbiFilesAndOthersThatDoNotStartWithIhdrAreRefused)
{
    // Two BGRA pixels, premultiplied: opaque red, green at half alpha.
    const Bytes rows = {0, 0, 0, 255, 255, 0, 128, 0, 128};
    const Bytes stream = zlibStream(rows);
    const Bytes rawDeflate(stream.begin() + 2, stream.end() - 4);
    const PngChunk cgbi = {"CgBI", {0x50, 0, 0x20, 6}};
    const Bytes apple = withFirstChunksSwapped(encodePngOfImageData(2, 1, 8, 6, 0, rawDeflate, {cgbi}));
    const struct {
        const char* name;
        Bytes file;
        bool stbDecodes;
    } cases[] = {
        {"CgBI first, raw deflate data", apple, true},
        {"CgBI first, zlib data", withFirstChunksSwapped(encodePngOfImageData(2, 1, 8, 6, 0, stream, {cgbi})), false},
        {"CgBI after IHDR, raw deflate data", encodePngOfImageData(2, 1, 8, 6, 0, rawDeflate, {cgbi}), true},
        {"tEXt first", withFirstChunksSwapped(encodePngOfImageData(2, 1, 8, 6, 0, stream, {{"tEXt", {'a', 0, 'b'}}})),
         false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeBytes(dir.file("input.png"), c.file);
        EXPECT_EQ(decodeFile(dir.file("input.png")).width > 0, c.stbDecodes) << c.name;
        EXPECT_EQ(loadBytes(dir, c.file).result, LoadResult::damaged) << c.name;
    }
    // The same pixels as an ordinary PNG load.
    EXPECT_EQ(loadBytes(dir, encodePngOfImageData(2, 1, 8, 6, 0, stream)).result, LoadResult::loaded);
}
