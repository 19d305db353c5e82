// Damaged and hostile input files through both tools: each is reported as not
// processed (or as out of memory), none crashes a run or is written over, and
// the good files around it in the same run are still processed.
#include <algorithm>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

struct Malformed {
    std::string name;
    Bytes bytes;
};

void putBigEndian32(Bytes& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A PNG that declares width x height but carries only one row of data, with
// every chunk CRC right: the declared size alone must make it fail cleanly.
Bytes pngDeclaring(uint32_t width, uint32_t height)
{
    return declaring(encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}), width, height);
}

Bytes withFlippedBit(Bytes bytes, size_t at)
{
    bytes[at] ^= 0x10;
    return bytes;
}

Bytes qoiHeaderWith(size_t at, uint8_t value)
{
    Bytes qoi = encodeQoi(2, 2, 4, 0, Bytes(16, 200));
    qoi[at] = value;
    return qoi;
}

// One DHT table whose 16 code-length counts are all 255: 4080 codes where a
// table holds at most 256.
Bytes jpegWithOversizedHuffmanTable()
{
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    jpeg.insert(jpeg.end(), 16, 0xFF);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

std::vector<Malformed> malformedFiles()
{
    std::vector<uint32_t> pixels(8 * 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = rgba(uint32_t(i * 4), 255 - uint32_t(i), 7, i % 3 ? 255 : 0);
    const Bytes png = encodePng(8, 8, pixels);
    const size_t idatData = 33 + 8;  // signature, IHDR chunk, IDAT length and type

    const Bytes qoi = encodeQoi(2, 2, 4, 0, Bytes(16, 200));
    Bytes random(512);
    uint32_t state = 12345;
    for (uint8_t& byte : random)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 16);

    std::vector<uint32_t> sixtyFourRows(8 * 64, rgba(90, 80, 70, 255));
    const Bytes tga = encodeTga(8, 64, sixtyFourRows, false);
    const Bytes rleTga = encodeTga(8, 64, sixtyFourRows, true);
    const Bytes bmp = encodeBmp(8, 8, pixels);
    const Bytes psd = encodePsd(8, 8, 4, pixels, true);
    const Bytes hdr = encodeRleHdr(8, 2);
    Bytes psdDeclaringMore = encodePsd(1, 1, 4, {rgba(1, 2, 3, 4)}, false);
    putBigEndian32(psdDeclaringMore, 14, 16384);  // height
    putBigEndian32(psdDeclaringMore, 18, 16384);  // width
    const std::string widthLine = "+X 8\n";  // the header's last line ends so
    const size_t hdrHeader = size_t(std::search(hdr.begin(), hdr.end(), widthLine.begin(), widthLine.end()) -
                                    hdr.begin()) + widthLine.size();

    return {
        {"empty.png", {}},
        {"random.png", random},
        {"truncated-in-idat.png", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
        {"without-iend.png", Bytes(png.begin(), png.end() - 12)},
        {"header-only.png", Bytes(png.begin(), png.begin() + 33)},
        {"bit-flipped-in-ihdr.png", withFlippedBit(png, 19)},
        {"bit-flipped-in-idat.png", withFlippedBit(png, idatData + 5)},
        {"bit-flipped-in-crc.png", withFlippedBit(png, png.size() - 13)},
        {"declares-100000x100000.png", pngDeclaring(100000, 100000)},
        {"declares-side-2^24+1.png", pngDeclaring((1u << 24) + 1, 1)},
        {"declares-2^31x1.png", pngDeclaring(0x80000000u, 1)},
        {"declares-0x8.png", pngDeclaring(0, 8)},
        {"pnm-0x0.ppm", {'P', '6', '\n', '0', ' ', '0', '\n', '2', '5', '5', '\n'}},
        {"pnm-without-digits.ppm", {'P', '6', 0xFF, 'G', '\n'}},
        {"pnm-truncated.ppm", {'P', '6', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3, 4, 5}},
        {"pnm-width-overflows-int.pgm", {'P', '5', ' ', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', ' ', '1', ' ', '9', '\n', 0}},
        {"jpeg-dht-4080-codes.jpg", jpegWithOversizedHuffmanTable()},
        {"qoi-magic.qoi", qoiHeaderWith(3, 'F')},
        {"qoi-zero-width.qoi", encodeQoi(0, 2, 4, 0, Bytes(16, 200))},
        {"qoi-zero-height.qoi", encodeQoi(2, 0, 4, 0, Bytes(16, 200))},
        {"qoi-channels-2.qoi", qoiHeaderWith(12, 2)},
        {"qoi-channels-5.qoi", qoiHeaderWith(12, 5)},
        {"qoi-colour-space-2.qoi", qoiHeaderWith(13, 2)},
        // 400,000,000 / 20,000 = 20,000: the first height the reader refuses.
        {"qoi-20000x20000.qoi", encodeQoi(20000, 20000, 4, 0, Bytes(16, 200))},
        {"qoi-1x400000000.qoi", encodeQoi(1, 400000000, 4, 0, Bytes(16, 200))},
        {"qoi-header-cut.qoi", Bytes(qoi.begin(), qoi.begin() + 13)},
        // Chunks for 3 of 4 pixels: the decoder repeated the last one for the rest.
        {"qoi-pixels-missing.qoi", encodeQoi(2, 2, 4, 0, Bytes(12, 200))},
        // Cut inside the pixel data: decoded past the end, they came out as zeros or stale memory.
        {"tga-first-row-only.tga", Bytes(tga.begin(), tga.begin() + 18 + 8 * 4)},
        {"tga-rle-cut.tga", Bytes(rleTga.begin(), rleTga.end() - 100)},
        {"bmp-cut.bmp", Bytes(bmp.begin(), bmp.end() - 50)},
        {"psd-rle-cut.psd", Bytes(psd.begin(), psd.end() - 20)},
        {"psd-declares-16384x16384.psd", psdDeclaringMore},
        // Cut inside a scanline's runs: the decoder looped for ever.
        {"hdr-rle-cut-in-scanline.hdr", Bytes(hdr.begin(), hdr.begin() + long(hdrHeader + 4 + 3))},
    };
}

std::vector<uint32_t> goodPixels()
{
    return {rgba(10, 20, 30, 255), rgba(0, 0, 0, 0), rgba(40, 50, 60, 255), rgba(0, 0, 0, 0)};
}

}  // namespace

TEST(MalformedInput, MaskforgeReportsEachFileAsNotProcessedAndWritesNothing)
{
    TempDir dir;
    for (const Malformed& m : malformedFiles()) {
        writeBytes(dir.file(m.name), m.bytes);
        RunResult result = runTool(MASKFORGE_BIN, dir, {m.name, "out.png", "1", "3"});
        EXPECT_EQ(result.out, "File not processed: " + m.name + "\n") << m.name;
        EXPECT_EQ(result.err, "") << m.name;
        EXPECT_EQ(result.exitStatus, 0) << m.name;
        EXPECT_FALSE(fileExists(dir.file("out.png"))) << m.name;
    }
}

TEST(MalformedInput, EdgefillSkipsEachBadFileUntouchedAndProcessesTheOthers)
{
    TempDir dir;
    const std::vector<Malformed> files = malformedFiles();
    std::vector<std::string> args = {"first.png"};
    std::string expected = "Processing first.png ... saving ... OK\n";
    for (const Malformed& m : files) {
        writeBytes(dir.file(m.name), m.bytes);
        args.push_back(m.name);
        expected += "File not processed: " + m.name + "\n";
    }
    args.push_back("last.png");
    expected += "Processing last.png ... saving ... OK\n";
    writeBytes(dir.file("first.png"), encodePng(2, 2, goodPixels()));
    writeBytes(dir.file("last.png"), encodePng(2, 2, goodPixels()));

    RunResult result = runTool(EDGEFILL_BIN, dir, args);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
    for (const Malformed& m : files)
        EXPECT_EQ(readBytes(dir.file(m.name)), m.bytes) << m.name;
    const std::vector<uint32_t> filled = {rgba(10, 20, 30, 255), rgba(25, 35, 45, 0), rgba(40, 50, 60, 255),
                                          rgba(25, 35, 45, 0)};
    EXPECT_EQ(decodeFile(dir.file("first.png")).pixels, filled);
    EXPECT_EQ(decodeFile(dir.file("last.png")).pixels, filled);
}

// Declared sizes that decode from a tiny file but need more memory than the
// process may have. 384 MiB of address space holds one 8000 x 8000 decode
// (244 MiB) but not the pixel array beside it, nor the 1.6 GB a 20000 x 19999
// QOI file declares, nor a fill's bookkeeping for 5120 x 5120. Each
// is refused from its header, before anything is decoded.
TEST(MalformedInput, DeclaredSizesBeyondMemoryEndInAClearLine)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space up front, so an address-space "
                    "limit cannot provoke an allocation failure in the sanitizer build";
#endif
    const long long limit = 384LL << 20;
    TempDir dir;
    writeBytes(dir.file("big.qoi"), encodeQoiOfOneColour(8000, 8000, rgba(1, 2, 3, 255)));
    writeBytes(dir.file("huge.qoi"), encodeQoiOfOneColour(20000, 19999, rgba(1, 2, 3, 255)));
    RunResult big = runTool(MASKFORGE_BIN, dir, {"big.qoi", "out.png"}, -1, limit);
    EXPECT_EQ(big.out, "Out of memory, file not processed: big.qoi\n");
    EXPECT_EQ(big.exitStatus, 1);
    RunResult huge = runTool(MASKFORGE_BIN, dir, {"huge.qoi", "out.png"}, -1, limit);
    EXPECT_EQ(huge.out, "Out of memory, file not processed: huge.qoi\n");
    EXPECT_EQ(huge.exitStatus, 1);
    EXPECT_FALSE(fileExists(dir.file("out.png")));

    // One opaque pixel in 5120 x 5120: the file is small, its fill is not.
    const uint32_t side = 5120;
    Bytes scanlines(size_t(side) * side * 4, 0);
    scanlines[3] = 255;
    const Bytes large = encodeRawPng(side, side, 8, 6, scanlines);
    writeBytes(dir.file("large.png"), large);
    writeBytes(dir.file("first.png"), encodePng(2, 2, goodPixels()));
    writeBytes(dir.file("last.png"), encodePng(2, 2, goodPixels()));
    RunResult fill = runTool(EDGEFILL_BIN, dir, {"--fast", "first.png", "large.png", "last.png"}, -1, limit);
    EXPECT_EQ(fill.out,
              "Processing first.png ... saving ... OK\n"
              "Out of memory, file not processed: large.png\n"
              "Processing last.png ... saving ... OK\n");
    EXPECT_EQ(fill.exitStatus, 0);
    EXPECT_EQ(readBytes(dir.file("large.png")), large);
    EXPECT_EQ(decodeFile(dir.file("last.png")).pixels[1], rgba(25, 35, 45, 0));
}
