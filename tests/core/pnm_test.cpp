// Binary PNM files, whose header the core reads itself before stb_image does
// (see formats/pnm.cpp): 16-bit files load at their high byte, files that would
// make the decoder overflow or read short are refused.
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
        {"pgm16 with comment", bytesOf("P5 # grey\n1 2 1000\n", {0xAB, 0xCD, 0x01, 0x02}),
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

TEST(LoadPnm, RefusesHeadersTheDecoderMisreadsAndShortData)
{
    const char* const cases[] = {
        "P6 2 2 255\n\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",  // one byte short
        "P6 1 1 65535\n\x01\x02\x03\x04\x05",                        // a 16-bit sample short
        "P5 99999999999 1 255\n\x01",                                 // overflows an int
        "P5 1 99999999999 255\n\x01",
        "P5 1 1 99999999999\n\x01",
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
