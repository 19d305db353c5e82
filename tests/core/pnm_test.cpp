// Binary PNM files, which the core reads itself (see formats/pnm.cpp): samples
// scaled by the header's maximum value, 16-bit files at their high byte, files
// that would make a decoder overflow or read short refused.
#include <gtest/gtest.h>

#include "load_image.h"
#include "test_support.h"

namespace {

Bytes bytesOf(const std::string& text, const Bytes& samples = {})
{
    Bytes bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

Bytes grey(unsigned maxValue, const std::vector<unsigned>& samples)
{
    Bytes file = bytesOf("P5\n" + std::to_string(samples.size()) + " 1\n" + std::to_string(maxValue) + "\n");
    for (unsigned v : samples) {
        if (maxValue > 255)
            file.push_back(uint8_t(v >> 8));
        file.push_back(uint8_t(v));
    }
    return file;
}

}  // namespace

TEST(LoadPnm, SixteenBitSamplesLoadAtTheirHighByteWithOpaqueAlpha)
{
    struct Case {
        const char* name;
        Bytes file;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {"ppm16", bytesOf("P6\n2 1\n65535\n", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x01}),
         {rgba(0x12, 0x56, 0x9A, 255), rgba(0xFF, 0x00, 0x80, 255)}},
        {"pgm16 with comment", bytesOf("P5 # grey\n1 2 65535\n", {0xAB, 0xCD, 0x01, 0x02}),
         {rgba(0xAB, 0xAB, 0xAB, 255), rgba(0x01, 0x01, 0x01, 255)}},
        {"ppm8", bytesOf("P6 1 1 255\n", {5, 6, 7}), {rgba(5, 6, 7, 255)}},
        {"pgm8", bytesOf("P5 2 1 255 ", {0x09, 0xF0}), {rgba(9, 9, 9, 255), rgba(0xF0, 0xF0, 0xF0, 255)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("image"), c.file);
        RgbaImage image;
        ASSERT_EQ(loadImage(image, dir.file("image").c_str()), LoadResult::loaded) << c.name;
        EXPECT_EQ(image.width * image.height, c.expected.size()) << c.name;
        EXPECT_EQ(image.pixels, c.expected) << c.name;
    }
}

// The expected values are Pillow's (9.4) for byte samples; for 16-bit ones,
// the high byte of the 16-bit value that both Pillow and ImageMagick (6.9.11)
// decode them to. A sample above the maximum is white in both.
TEST(LoadPnm, SamplesAreScaledByTheMaximumValue)
{
    struct Case {
        unsigned maxValue;
        std::vector<unsigned> samples;
        std::vector<unsigned> expected;
    } const cases[] = {
        {15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {100, {0, 1, 25, 33, 50, 99, 100, 101, 255}, {0, 3, 64, 84, 128, 252, 255, 255, 255}},
        {1, {0, 1, 7}, {0, 255, 255}},
        {256, {0, 1, 128, 255, 256, 300}, {0, 1, 128, 254, 255, 255}},
        {1023, {0, 1, 255, 511, 512, 1022, 1023}, {0, 0, 63, 127, 128, 255, 255}},
        {4095, {0, 1, 2048, 4094, 4095, 65535}, {0, 0, 128, 255, 255, 255}},
        // Exact halves round up; Pillow rounds 30 / 100 * 255 = 76.5 to the even 76.
        {100, {10, 30}, {26, 77}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("image"), grey(c.maxValue, c.samples));
        RgbaImage image;
        ASSERT_EQ(loadImage(image, dir.file("image").c_str()), LoadResult::loaded) << c.maxValue;
        std::vector<uint32_t> expected;
        for (unsigned v : c.expected)
            expected.push_back(rgba(v, v, v, 255));
        EXPECT_EQ(image.pixels, expected) << c.maxValue;
    }
    // RGB at a maximum of 4095, as both read it.
    const Bytes rgb = bytesOf("P6 2 1 4095\n", {0x0F, 0xFF, 0x00, 0x00, 0x03, 0xE8, 0x07, 0xD0, 0x0B, 0xB8, 0x0F, 0xFF});
    writeBytes(dir.file("image"), rgb);
    RgbaImage image;
    ASSERT_EQ(loadImage(image, dir.file("image").c_str()), LoadResult::loaded);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(255, 0, 62, 255), rgba(125, 187, 255, 255)}));
}

TEST(LoadPnm, RefusesHeadersTheDecoderMisreadsAndShortData)
{
    const char* const cases[] = {
        "P6 2 2 255\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",  // one byte short
        "P6 1 1 65535\n\x01\x02\x03\x04\x05",                        // a 16-bit sample short
        "P5 99999999999 1 255\n\x01",                                 // overflows an int
        "P5 1 99999999999 255\n\x01",
        "P5 1 1 99999999999\n\x01",
        "P5 1 1 0\n\x00",                                            // no sample value is full intensity
        "P6 1 1 65536\n\x01\x02\x03\x04\x05\x06",
        "P5 16777217 1 255\n\x01",
        "P6 0 0 255\n",
        "P6\xFFG\n",
    };
    TempDir dir;
    for (const char* text : cases) {
        writeBytes(dir.file("image"), bytesOf(text));
        RgbaImage image;
        EXPECT_EQ(loadImage(image, dir.file("image").c_str()), LoadResult::damaged) << text;
        EXPECT_TRUE(image.pixels.empty()) << text;
    }
}
