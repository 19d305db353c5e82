// The core unfilters 8-bit RGB and RGBA PNGs that are not interlaced itself,
// and leaves every other PNG to stb: for every file its answer must be the one
// stb gives, the same pixels or the same refusal. Each case is decoded both
// ways, by the loader and by stb alone (decodeByStb, as every PNG decoded
// before), and where it loads, to the pixels it was made of.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "image_format.h"
#include "load_bytes.h"
#include "load_image.h"
#include "test_support.h"

namespace {

const int kRgb = 2, kRgba = 6;

int paethPredictor(int left, int up, int upLeft)
{
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    return pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
}

// `bytes` (rows of width * channels bytes, top first) as a PNG stores them:
// row y after its filter type filters[y], filtered by it (bytes as they are
// for a type above 4).
Bytes filteredRows(uint32_t width, size_t channels, const Bytes& bytes, const std::vector<uint8_t>& filters)
{
    const size_t row = width * channels;
    Bytes raw;
    for (size_t y = 0; y < filters.size(); ++y) {
        raw.push_back(filters[y]);
        for (size_t i = 0; i < row; ++i) {
            auto at = [&](size_t line, size_t column) { return int(bytes[line * row + column]); };
            const int left = i >= channels ? at(y, i - channels) : 0;
            const int up = y > 0 ? at(y - 1, i) : 0;
            const int upLeft = y > 0 && i >= channels ? at(y - 1, i - channels) : 0;
            const int predictors[5] = {0, left, up, (left + up) / 2, paethPredictor(left, up, upLeft)};
            raw.push_back(uint8_t(at(y, i) - (filters[y] < 5 ? predictors[filters[y]] : 0)));
        }
    }
    return raw;
}

// An image of `width` x `height` pixels, `channels` bytes each: any bytes
// (seed odd), or bytes of only 0, 1, 127, 128, 254 and 255 (seed even), for
// which the Paeth predictor's distances tie often and sums wrap.
Bytes sampleBytes(uint32_t width, uint32_t height, size_t channels, unsigned seed)
{
    const std::vector<uint32_t> random = randomPixels(width * height * channels, seed);
    const uint8_t few[6] = {0, 1, 127, 128, 254, 255};
    Bytes bytes;
    for (uint32_t value : random)
        bytes.push_back(seed % 2 ? uint8_t(value) : few[value % 6]);
    return bytes;
}

// The pixels stb gives for those bytes: RGB opaque, but transparent where the
// colour is `key` (red, green, blue; negative: none).
std::vector<uint32_t> pixelsOf(const Bytes& bytes, size_t channels, long long key = -1)
{
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < bytes.size(); i += channels) {
        const uint32_t colour = rgba(bytes[i], bytes[i + 1], bytes[i + 2], 0);
        const bool keyed = channels == 3 && key >= 0 && colour == uint32_t(key);
        pixels.push_back(colour | uint32_t(channels == 4 ? bytes[i + 3] : keyed ? 0 : 255) << 24);
    }
    return pixels;
}

Bytes headerOf(uint32_t width, uint32_t height, int colourType, int interlace = 0)
{
    Bytes header;
    for (uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(side >> shift));
    header.insert(header.end(), {8, uint8_t(colourType), 0, 0, uint8_t(interlace)});
    return header;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Decoded by stb alone, as the loader decoded every PNG before.
Loaded loadedByStb(const Bytes& bytes)
{
    Loaded loaded;
    OpenedImage opened;
    opened.file = bytes;
    loaded.result = openImageInMemory(readingQoi(), opened);
    if (loaded.result == LoadResult::loaded)
        loaded.result = decodeByStb(*opened.format, opened.file, loaded.image) ? LoadResult::loaded
                                                                                : LoadResult::damaged;
    return loaded;
}

// The loader's answer for `file` is stb's, and it loads (to `expected`) or not as said.
void expectStbsAnswer(const Bytes& file, bool loads, const std::vector<uint32_t>& expected, const std::string& name)
{
    SCOPED_TRACE(name);
    const Loaded own = loadBytesInMemory(file), stb = loadedByStb(file);
    EXPECT_EQ(std::string(loadResultName(own.result)), loadResultName(stb.result));
    EXPECT_EQ(own.ok(), loads);
    EXPECT_EQ(own.image.width, stb.image.width);
    EXPECT_EQ(own.image.height, stb.image.height);
    EXPECT_TRUE(own.image.pixels == stb.image.pixels);
    if (loads) {
        EXPECT_TRUE(own.image.pixels == expected);
    }
}

}  // namespace

// Each filter type on the first row, on a middle one and on the last, at
// widths of one pixel and odd ones, in every row of a one-row image.
TEST(PngUnfilter, EveryFilterOnEveryRowGivesStbsPixels)
{
    const struct {
        uint32_t width, height;
    } sides[] = {{1, 1}, {1, 6}, {6, 1}, {7, 6}, {33, 5}};
    for (int colourType : {kRgb, kRgba}) {
        const size_t channels = colourType == kRgba ? 4 : 3;
        for (const auto& side : sides) {
            for (unsigned seed : {4u, 7u}) {
                const Bytes bytes = sampleBytes(side.width, side.height, channels, seed + side.width);
                for (uint8_t shift = 0; shift < 5; ++shift) {
                    std::vector<uint8_t> filters;
                    for (uint32_t y = 0; y < side.height; ++y)
                        filters.push_back(uint8_t((y + shift) % 5));
                    const Bytes rows = filteredRows(side.width, channels, bytes, filters);
                    const Bytes file =
                        encodePngOfImageData(side.width, side.height, 8, colourType, 0, zlibStream(rows));
                    expectStbsAnswer(file, true, pixelsOf(bytes, channels),
                                     "colour type " + std::to_string(colourType) + ", " + std::to_string(side.width) +
                                         " x " + std::to_string(side.height) + ", seed " + std::to_string(seed) +
                                         ", filters from " + std::to_string(shift));
                }
            }
        }
    }
}

// stb takes an RGB image's tRNS colour key as the low byte of each 16-bit
// sample, keeps the last one, and refuses one of another length, one after
// the image data, and one in an image with alpha.
TEST(PngUnfilter, ColourKeyAsStbTakesIt)
{
    const uint32_t w = 7, h = 6;
    // Pixels of four colours, so that a key hits some of them.
    const uint8_t colours[4][3] = {{10, 20, 30}, {0x34, 0x56, 0x78}, {0, 0, 0}, {255, 255, 255}};
    Bytes bytes;
    for (uint32_t value : randomPixels(w * h, 3))
        bytes.insert(bytes.end(), colours[value % 4], colours[value % 4] + 3);
    const Bytes stream = zlibStream(filteredRows(w, 3, bytes, {0, 1, 2, 3, 4, 4}));
    const Bytes half1(stream.begin(), stream.begin() + long(stream.size() / 2));
    const Bytes half2(stream.begin() + long(stream.size() / 2), stream.end());
    const Bytes header = headerOf(w, h, kRgb);
    const PngChunk keyOfColour1 = {"tRNS", {0, 0x34, 0, 0x56, 0, 0x78}};
    const PngChunk keyOfColour0HighBytesSet = {"tRNS", {0xAB, 10, 0xCD, 20, 0xEF, 30}};
    const PngChunk keyOfNoColour = {"tRNS", {0, 1, 0, 2, 0, 3}};
    const long long colour0 = rgba(10, 20, 30, 0), colour1 = rgba(0x34, 0x56, 0x78, 0);
    const struct {
        const char* name;
        std::vector<PngChunk> chunks;
        long long key;  // -1: none; -2: refused
    } cases[] = {
        {"no tRNS", {{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}, -1},
        {"a key of one of the colours", {{"IHDR", header}, keyOfColour1, {"IDAT", stream}, {"IEND", {}}}, colour1},
        {"high bytes set", {{"IHDR", header}, keyOfColour0HighBytesSet, {"IDAT", stream}, {"IEND", {}}}, colour0},
        {"a key of no colour", {{"IHDR", header}, keyOfNoColour, {"IDAT", stream}, {"IEND", {}}}, -1},
        {"the last of two", {{"IHDR", header}, keyOfColour1, keyOfColour0HighBytesSet, {"IDAT", stream}, {"IEND", {}}},
         colour0},
        {"after an empty IDAT", {{"IHDR", header}, {"IDAT", {}}, keyOfColour1, {"IDAT", stream}, {"IEND", {}}},
         colour1},
        {"after the IDAT", {{"IHDR", header}, {"IDAT", stream}, keyOfColour1, {"IEND", {}}}, -2},
        {"between IDAT chunks", {{"IHDR", header}, {"IDAT", half1}, keyOfColour1, {"IDAT", half2}, {"IEND", {}}}, -2},
        {"after IEND", {{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}, keyOfColour1}, -1},
        {"of 4 bytes", {{"IHDR", header}, {"tRNS", {0, 10, 0, 20}}, {"IDAT", stream}, {"IEND", {}}}, -2},
        {"of 8 bytes", {{"IHDR", header}, {"tRNS", {0, 10, 0, 20, 0, 30, 0, 0}}, {"IDAT", stream}, {"IEND", {}}}, -2},
        {"empty", {{"IHDR", header}, {"tRNS", {}}, {"IDAT", stream}, {"IEND", {}}}, -2},
        {"a good key, then a bad one", {{"IHDR", header}, keyOfColour1, {"tRNS", {1}}, {"IDAT", stream}, {"IEND", {}}},
         -2},
    };
    for (const auto& c : cases)
        expectStbsAnswer(pngOfChunks(c.chunks), c.key != -2, pixelsOf(bytes, 3, c.key), c.name);

    // In an RGBA image, before its data or after it.
    const Bytes rgbaBytes = sampleBytes(3, 2, 4, 9);
    const Bytes rgbaStream = zlibStream(filteredRows(3, 4, rgbaBytes, {1, 4}));
    const PngChunk rgbaKey = {"tRNS", {0, rgbaBytes[0], 0, rgbaBytes[1], 0, rgbaBytes[2], 0, rgbaBytes[3]}};
    for (bool before : {true, false}) {
        std::vector<PngChunk> chunks = {{"IHDR", headerOf(3, 2, kRgba)}, {"IDAT", rgbaStream}, {"IEND", {}}};
        chunks.insert(chunks.begin() + (before ? 1 : 2), rgbaKey);
        expectStbsAnswer(pngOfChunks(chunks), false, {}, before ? "RGBA, before IDAT" : "RGBA, after IDAT");
    }
}

// The image data's framing, and the refusals stb makes while it unfilters.
TEST(PngUnfilter, RefusesWhatStbRefuses)
{
    for (int colourType : {kRgb, kRgba}) {
        const size_t channels = colourType == kRgba ? 4 : 3;
        const uint32_t w = 5, h = 4;
        const Bytes bytes = sampleBytes(w, h, channels, 11);
        const std::vector<uint32_t> pixels = pixelsOf(bytes, channels);
        const Bytes rows = filteredRows(w, channels, bytes, {4, 3, 2, 1});
        const Bytes stream = zlibStream(rows);
        const Bytes header = headerOf(w, h, colourType);
        auto withFilter = [&](size_t row, uint8_t filter) {
            Bytes changed = rows;
            changed[row * (1 + w * channels)] = filter;
            return zlibStream(changed);
        };
        Bytes wrongAdler = stream;
        wrongAdler.back() ^= 1;
        const struct {
            const char* name;
            std::vector<PngChunk> chunks;
            bool loads;
        } cases[] = {
            {"as made", {{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}, true},
            {"filter type 5 on the first row", {{"IHDR", header}, {"IDAT", withFilter(0, 5)}, {"IEND", {}}}, false},
            {"filter type 5 on the last row", {{"IHDR", header}, {"IDAT", withFilter(h - 1, 5)}, {"IEND", {}}}, false},
            {"filter type 255 on a middle row", {{"IHDR", header}, {"IDAT", withFilter(2, 255)}, {"IEND", {}}}, false},
            {"a byte short",
             {{"IHDR", header}, {"IDAT", zlibStream(Bytes(rows.begin(), rows.end() - 1))}, {"IEND", {}}}, false},
            {"zeros after the rows",
             {{"IHDR", header}, {"IDAT", zlibStream(concat(rows, Bytes(100, 0)))}, {"IEND", {}}}, true},
            {"more than 64 KiB after the rows",
             {{"IHDR", header}, {"IDAT", zlibStream(concat(rows, Bytes((64 << 10) + 1, 0)))}, {"IEND", {}}}, false},
            {"a wrong Adler-32", {{"IHDR", header}, {"IDAT", wrongAdler}, {"IEND", {}}}, false},
            {"no IDAT", {{"IHDR", header}, {"IEND", {}}}, false},
            {"only an empty IDAT", {{"IHDR", header}, {"IDAT", {}}, {"IEND", {}}}, false},
            {"no IEND", {{"IHDR", header}, {"IDAT", stream}}, false},
            {"an empty IDAT first", {{"IHDR", header}, {"IDAT", {}}, {"IDAT", stream}, {"IEND", {}}}, true},
            {"a palette and text, which stb skips",
             {{"IHDR", header}, {"PLTE", {1, 2, 3}}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", stream}, {"IEND", {}}}, true},
            {"an IHDR of 5 bytes, the file's end", {{"IHDR", Bytes(header.begin(), header.begin() + 5)}}, false},
            {"a second IHDR", {{"IHDR", header}, {"IHDR", header}, {"IDAT", stream}, {"IEND", {}}}, false},
            {"an unknown critical chunk", {{"IHDR", header}, {"QXYZ", {}}, {"IDAT", stream}, {"IEND", {}}}, false},
            {"bytes after IEND", {{"IHDR", header}, {"IDAT", stream}, {"IEND", {}}, {"IDAT", {1, 2}}}, true},
        };
        for (const auto& c : cases)
            expectStbsAnswer(pngOfChunks(c.chunks), c.loads, pixels,
                             std::string(c.name) + ", colour type " + std::to_string(colourType));

        // The data in IDAT chunks of 1 and of 7 bytes.
        for (size_t chunkBytes : {size_t(1), size_t(7)})
            expectStbsAnswer(encodePngOfImageData(w, h, 8, colourType, 0, stream, {}, chunkBytes), true, pixels,
                             "IDAT chunks of " + std::to_string(chunkBytes) + " bytes");
    }
}

// The kinds unfiltered here never reach stb: a filter type it would refuse
// leaves its failure reason as it was, where the same rows interlaced (one
// pixel: one pass, the same bytes) reach it and it says why it refused.
TEST(PngUnfilter, StbNeverSeesTheKindsUnfilteredHere)
{
    const Bytes rows = {5, 1, 2, 3, 4};
    for (int interlace : {0, 1}) {
        OpenedImage opened;
        opened.file = encodePngOfImageData(1, 1, 8, kRgba, interlace, zlibStream(rows));
        ASSERT_EQ(openImageInMemory(readingQoi(), opened), LoadResult::loaded);
        const uint8_t notAnImage[4] = {1, 2, 3, 4};
        int w = 0, h = 0, channels = 0;
        ASSERT_EQ(stbi_load_from_memory(notAnImage, 4, &w, &h, &channels, 4), nullptr);
        const std::string before = stbi_failure_reason();
        RgbaImage image;
        EXPECT_EQ(decodeImage(opened, image), LoadResult::damaged);
        EXPECT_EQ(stbi_failure_reason(), interlace ? std::string("invalid filter") : before) << interlace;
    }
}
