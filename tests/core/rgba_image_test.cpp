/*
 * Checks the record that holds decoded pixels and the loads that fill it. The first tests build
 * small images by hand, then resize, fill or export them. The rest put encoded bytes into a
 * temporary directory or a buffer, load them and compare the pixels, or expect a particular
 * LoadResult for input that is refused. A packed pixel has red in its lowest byte and alpha in its
 * highest. QOI is read only where the load asks for it, so the same zero-width QOI bytes are
 * damaged in one test and not an image in another.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "image_of.h"
#include "load_bytes.h"
#include "load_image.h"
#include "rgba_image.h"
#include "test_support.h"

TEST(SetSize, KeepsEntriesByIndexAndZeroesNewOnes)
{
    // Values keep their place in the flat vector, not their coordinates: the 3 at index 2 starts
    // row 1 of the 2 x 2 image but ends row 0 of the 3 x 3 one. A caller that wants the picture
    // kept has to move the rows itself.
    RgbaImage grow = imageOf(2, 2, {1, 2, 3, 4});
    setSize(grow, 3, 3);
    EXPECT_EQ(grow.width, 3u);
    EXPECT_EQ(grow.height, 3u);
    EXPECT_EQ(grow.pixels, (std::vector<uint32_t>{1, 2, 3, 4, 0, 0, 0, 0, 0}));

    RgbaImage reshape = imageOf(2, 3, {1, 2, 3, 4, 5, 6});
    setSize(reshape, 3, 2);
    EXPECT_EQ(reshape.pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    setSize(reshape, 0, 7);
    EXPECT_TRUE(reshape.pixels.empty());
}

TEST(SetSize, OverflowingProductThrowsInsteadOfWrapping)
{
    RgbaImage image;
    // The product is 2^80, which wraps to 0 in 64 bits: unchecked, the image would claim huge
    // sides and hold no pixels.
    EXPECT_THROW(setSize(image, uint64_t(1) << 40, uint64_t(1) << 40), std::length_error);
}

TEST(FillPixels, StoresValueEverywhere)
{
    RgbaImage image = imageOf(3, 1, {1, 2, 3});
    fillPixels(image, 0x00F0F0F0);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>(3, 0x00F0F0F0)));
}

TEST(ToRgbaBytes, WritesRedFirstWhateverTheHostOrder)
{
    RgbaImage image = imageOf(2, 1, {rgba(1, 2, 3, 4), rgba(250, 0, 128, 255)});
    uint8_t* bytes = toRgbaBytes(image);
    ASSERT_NE(bytes, nullptr);
    const uint8_t expected[] = {1, 2, 3, 4, 250, 0, 128, 255};
    EXPECT_EQ(memcmp(bytes, expected, sizeof expected), 0);
    free(bytes);

    // No pixels still gives a buffer to free, so a null result cannot be taken for an empty image.
    uint8_t* empty = toRgbaBytes(RgbaImage());
    EXPECT_NE(empty, nullptr);
    free(empty);
}

TEST(LoadImage, ConvertsEveryPngLayoutToEightBitRgba)
{
    struct Case {
        const char* name;
        int bitDepth, colorType;
        Bytes scanlines;
        std::vector<PngChunk> chunks;
        std::vector<uint32_t> expected;
    };
    // Each case is a 2 x 2 image. The tRNS chunk covers palette entry 0 alone, so entry 1 stays
    // opaque. The 16-bit samples are cut to their high byte, not rounded: 0x01FF gives 0x01 and
    // 0xFF00 gives 0xFF, where scaling by 255 / 65535 with rounding would give 0x02 and 0xFE.
    const Case cases[] = {
        {"grey", 8, 0, {0, 77, 200, 255}, {}, {rgba(0, 0, 0, 255), rgba(77, 77, 77, 255), rgba(200, 200, 200, 255), rgba(255, 255, 255, 255)}},
        {"grey+alpha", 8, 4, {10, 0, 20, 128, 30, 255, 40, 1}, {}, {rgba(10, 10, 10, 0), rgba(20, 20, 20, 128), rgba(30, 30, 30, 255), rgba(40, 40, 40, 1)}},
        {"rgb", 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {rgba(1, 2, 3, 255), rgba(4, 5, 6, 255), rgba(7, 8, 9, 255), rgba(10, 11, 12, 255)}},
        {"palette+tRNS", 8, 3, {0, 1, 1, 0}, {{"PLTE", {9, 8, 7, 100, 150, 200}}, {"tRNS", {0}}}, {rgba(9, 8, 7, 0), rgba(100, 150, 200, 255), rgba(100, 150, 200, 255), rgba(9, 8, 7, 0)}},
        {"rgba16", 16, 6, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,  0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                           0xFF, 0x00, 0x01, 0xFF, 0x7F, 0x80, 0x80, 0x7F,  0, 1, 2, 3, 4, 5, 6, 7}, {},
         {rgba(0x12, 0x56, 0x9A, 0xDE), rgba(0, 0, 0, 0xFF), rgba(0xFF, 0x01, 0x7F, 0x80), rgba(0, 2, 4, 6)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".png");
        writeBytes(path, encodeRawPng(2, 2, c.bitDepth, c.colorType, c.scanlines, c.chunks));
        RgbaImage image = loadedFile(path);
        EXPECT_EQ(image.width, 2u) << c.name;
        EXPECT_EQ(image.pixels, c.expected) << c.name;
    }
}

TEST(LoadImage, RecognisesFormatByContentNotName)
{
    TempDir dir;
    Bytes rgb(8 * 8 * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 200;  // a flat red that JPEG keeps within a few levels
    const std::string path = dir.file("photo.png");
    writeBytes(path, encodeJpeg(8, 8, rgb));
    RgbaImage image = loadedFile(path);
    ASSERT_EQ(image.pixels.size(), 64u);
    for (uint32_t p : image.pixels) {
        // The low byte is red. JPEG is lossy, hence the tolerance, but it carries no alpha, so the
        // top byte has to be exactly 255.
        EXPECT_NEAR(int(p & 0xFF), 200, 4);
        EXPECT_EQ(p >> 24, 255u);
    }
}

TEST(LoadImage, ReadsQoiWithThreeOrFourChannels)
{
    TempDir dir;
    const std::string four = dir.file("four.qoi"), three = dir.file("three.bin");
    writeBytes(four, encodeQoi(2, 1, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    writeBytes(three, encodeQoi(1, 2, 3, 1, {9, 8, 7, 6, 5, 4}));
    RgbaImage image = loadedFile(four);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)}));
    image = loadedFile(three);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(9, 8, 7, 255), rgba(6, 5, 4, 255)}));
}

// Without LoadOptions::readQoi (edgefill) no QOI file is an image, sound or
// not, in a file or in memory.
TEST(LoadImage, QoiIsNotAnImageUnlessAskedFor)
{
    // The last two have headers that a load reading QOI calls damaged; here even they must get the
    // answer given to unknown bytes.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"four channels", encodeQoi(2, 1, 4, 0, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"three channels", encodeQoi(1, 2, 3, 1, {9, 8, 7, 6, 5, 4})},
        {"zero width", encodeQoi(0, 1, 4, 0, {})},
        {"too many pixels", encodeQoi(20000, 20000, 4, 0, {1, 2, 3, 4})},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeBytes(dir.file("in.qoi"), c.bytes);
        RgbaImage image;
        EXPECT_EQ(loadImage(image, dir.file("in.qoi").c_str()), LoadResult::notAnImage) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        OpenedImage opened;
        opened.file = c.bytes;
        EXPECT_EQ(openImageInMemory(LoadOptions(), opened), LoadResult::notAnImage) << c.name;
    }
}

TEST(LoadImage, FailureLeavesTheImageAsItWas)
{
    struct Case {
        const char* name;
        Bytes bytes;
        LoadResult result;
    };
    Bytes badMagic = encodeQoi(1, 1, 4, 0, {1, 2, 3, 4});
    badMagic[0] = 'x';
    Bytes flippedBit = encodePng(4, 4, std::vector<uint32_t>(16, rgba(1, 2, 3, 4)));
    // IEND takes the last 12 bytes and IDAT's CRC the 4 before them, so 20 from the end is still
    // in the zlib stream, and the chunk layout stays intact.
    flippedBit[flippedBit.size() - 20] ^= 0x01;  // inside IDAT's compressed data
    Bytes truncated = encodePng(4, 4, std::vector<uint32_t>(16, rgba(1, 2, 3, 4)));
    // Drops IEND and 3 of the 4 bytes of IDAT's CRC, leaving the compressed pixels complete.
    truncated.resize(truncated.size() - 15);
    const Case cases[] = {
        {"empty", {}, LoadResult::notAnImage},
        {"random bytes", {0x13, 0x37, 0xC0, 0xDE, 0x00, 0xFF, 0x42, 0x42}, LoadResult::notAnImage},
        {"qoi wrong magic", badMagic, LoadResult::notAnImage},
        {"qoi zero width", encodeQoi(0, 1, 4, 0, {}), LoadResult::damaged},
        {"qoi zero height", encodeQoi(1, 0, 4, 0, {}), LoadResult::damaged},
        {"qoi two channels", encodeQoi(1, 1, 2, 0, {1, 2, 3, 4}), LoadResult::damaged},
        {"qoi five channels", encodeQoi(1, 1, 5, 0, {1, 2, 3, 4}), LoadResult::damaged},
        {"qoi colour space 2", encodeQoi(1, 1, 4, 2, {1, 2, 3, 4}), LoadResult::damaged},
        {"qoi too many pixels", encodeQoi(20000, 20000, 4, 0, {1, 2, 3, 4}), LoadResult::damaged},
        {"png with a flipped bit", flippedBit, LoadResult::damaged},
        {"truncated png", truncated, LoadResult::damaged},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("bad");
        writeBytes(path, c.bytes);
        // Starts from a recognisable pixel, so a load that clears or resizes its target before
        // failing shows up.
        RgbaImage image = imageOf(1, 1, {rgba(5, 6, 7, 8)});
        EXPECT_EQ(loadImage(image, path.c_str(), readingQoi()), c.result) << c.name;
        EXPECT_EQ(image.width, 1u) << c.name;
        EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(5, 6, 7, 8)})) << c.name;
    }
    RgbaImage empty;
    EXPECT_EQ(loadImage(empty, dir.file("missing.png").c_str()), LoadResult::cannotOpen);
    EXPECT_EQ(loadImage(empty, dir.path.c_str()), LoadResult::cannotOpen);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_TRUE(empty.pixels.empty());
}
