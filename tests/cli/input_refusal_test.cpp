// Inputs the tools must refuse before they decode anything, and inputs
// edgefill must not write back: animations, files that are not regular files,
// files without an image signature, and images whose declared size needs more
// memory than the process can get. Each refusal leaves the file untouched and
// the run goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <miniz.h>

#include "test_support.h"

namespace {

void appendBigEndian32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A complete chunk (length, type, data, CRC) for splicing into a PNG.
Bytes pngChunk(const std::string& type, const Bytes& data)
{
    Bytes chunk;
    appendBigEndian32(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    appendBigEndian32(chunk, uint32_t(mz_crc32(MZ_CRC32_INIT, &chunk[4], data.size() + 4)));
    return chunk;
}

// An animation control chunk: frame count, then plays (0 = for ever).
Bytes actlData(uint32_t frames)
{
    Bytes data;
    appendBigEndian32(data, frames);
    appendBigEndian32(data, 0);
    return data;
}

const Bytes kWhiteOpaque = {255, 255, 255, 255};

// 1 x 1 RGBA PNG, white and opaque, with `extra` chunks before IDAT.
Bytes whitePng(const std::vector<PngChunk>& extra = {})
{
    return encodeRawPng(1, 1, 8, 6, kWhiteOpaque, extra);
}

Bytes withChunkBeforeIend(Bytes png, const Bytes& chunk)
{
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

// GIF pieces for a 1 x 1 screen with a two-colour table: white, then black.
const Bytes kGifStart = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0};
// A graphic control extension (disposal, delay, no transparency).
const Bytes kGifControl = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};

// One 1 x 1 image of colour `index` (0 or 1): LZW codes clear, index, end at 3 bits.
Bytes gifImage(uint8_t index)
{
    const uint32_t codes = 4u | uint32_t(index) << 3 | 5u << 6;
    return {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, uint8_t(codes), uint8_t(codes >> 8), 0};
}

Bytes gif(const std::vector<Bytes>& blocks)
{
    Bytes out = kGifStart;
    for (const Bytes& block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    out.push_back(0x3B);
    return out;
}

std::vector<uint32_t> goodPixels()
{
    return {rgba(10, 20, 30, 255), rgba(0, 0, 0, 0), rgba(40, 50, 60, 255), rgba(0, 0, 0, 0)};
}

// The alpha of maskforge's 1 x 1 mask at scale 1: 255 for a white first frame.
int maskAlphaOf(const TempDir& dir, const std::string& input)
{
    RunResult result = runTool(MASKFORGE_BIN, dir, {input, "mask.png", "1"});
    EXPECT_EQ(result.out, "Processing " + input + " (1x1)... saving mask.png (1x1)... OK\n") << input;
    DecodedImage mask = decodeFile(dir.file("mask.png"));
    return mask.pixels.size() == 1 ? int(mask.pixels[0] >> 24) : -1;
}

}  // namespace

TEST(InputRefusal, EdgefillKeepsAnimationsWholeAndMaskforgeReadsTheirFirstFrame)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool animated;
    } const cases[] = {
        {"apng.png", whitePng({{"acTL", actlData(3)}}), true},
        {"apng-one-frame.png", whitePng({{"acTL", actlData(1)}}), true},
        {"actl-after-idat.png", withChunkBeforeIend(whitePng(), pngChunk("acTL", actlData(3))), false},
        {"still.png", whitePng({{"tEXt", {'a', 0, 'b'}}}), false},
        {"two-frames.gif", gif({kGifControl, gifImage(0), kGifControl, gifImage(1)}), true},
        {"two-frames-no-control.gif", gif({gifImage(0), gifImage(1)}), true},
        {"one-frame.gif", gif({kGifControl, gifImage(0)}), false},
        {"one-frame-and-comment.gif", gif({gifImage(0), {0x21, 0xFE, 3, 'a', 0x2C, 'c', 0}}), false},
        // A control block of another length is skipped alone, so what follows
        // it is read as the next block: here a second image.
        {"short-control-then-frame.gif", gif({gifImage(0), {0x21, 0xF9, 2, 0, 0}, gifImage(1)}), true},
    };
    TempDir dir;
    std::vector<std::string> args;
    std::string expected;
    for (const Case& c : cases) {
        writeBytes(dir.file(c.name), c.bytes);
        EXPECT_EQ(maskAlphaOf(dir, c.name), 255) << c.name;
        args.push_back(c.name);
        expected += c.animated ? "File not processed: " + std::string(c.name) + "\n"
                               : "Processing " + std::string(c.name) + " ... saving ... OK\n";
    }
    args.push_back("last.png");
    expected += "Processing last.png ... saving ... OK\n";
    writeBytes(dir.file("last.png"), encodePng(2, 2, goodPixels()));

    RunResult result = runTool(EDGEFILL_BIN, dir, args);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.exitStatus, 0);
    for (const Case& c : cases) {
        if (c.animated) {
            EXPECT_EQ(readBytes(dir.file(c.name)), c.bytes) << c.name;
        } else {
            EXPECT_EQ(decodeFile(dir.file(c.name)).pixels, std::vector<uint32_t>{rgba(255, 255, 255, 255)}) << c.name;
            EXPECT_EQ(pngChunkTypes(readBytes(dir.file(c.name))), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}))
                << c.name;
        }
    }
}

// Without O_NONBLOCK and fstat before the first read, a FIFO without a writer
// blocks both tools for ever and a character device is read without end.
TEST(InputRefusal, NonRegularFilesAreRefusedWithoutBlocking)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0755), 0);
    writeBytes(dir.file("first.png"), encodePng(2, 2, goodPixels()));
    const std::vector<std::string> inputs = {dir.file("pipe.png"), dir.file("folder.png"), "/dev/zero", "/dev/null"};

    for (const std::string& input : inputs) {
        RunResult mask = runTool(MASKFORGE_BIN, dir, {input, "out.png"});
        EXPECT_EQ(mask.out, "File not processed: " + input + "\n");
        EXPECT_EQ(mask.exitStatus, 0) << input;
    }
    EXPECT_FALSE(fileExists(dir.file("out.png")));

    std::vector<std::string> args = {"--fast"};
    std::string expected;
    for (const std::string& input : inputs) {
        args.push_back(input);
        expected += "File not processed: " + input + "\n";
    }
    args.push_back("first.png");
    expected += "Processing first.png ... saving ... OK\n";
    RunResult fill = runTool(EDGEFILL_BIN, dir, args);
    EXPECT_EQ(fill.out, expected);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("pipe.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entriesOf(dir.file("folder.png")), std::vector<std::string>{});
}

// A 1 GiB file (sparse, so it costs no disk) that starts with no image
// signature is refused after its first bytes: read whole, it would not even
// fit the 256 MiB of address space the tools get here.
TEST(InputRefusal, LargeFileWithoutSignatureIsNotReadWhole)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    const std::string big = dir.file("notes.png");
    writeBytes(big, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    ASSERT_EQ(truncate(big.c_str(), 1LL << 30), 0);
    writeBytes(dir.file("first.png"), encodePng(2, 2, goodPixels()));
    const long long limit = 256LL << 20;

    RunResult mask = runTool(MASKFORGE_BIN, dir, {"notes.png", "out.png"}, -1, limit);
    EXPECT_EQ(mask.out, "File not processed: notes.png\n");
    EXPECT_EQ(mask.exitStatus, 0);
    RunResult fill = runTool(EDGEFILL_BIN, dir, {"notes.png", "first.png"}, -1, limit);
    EXPECT_EQ(fill.out, "File not processed: notes.png\nProcessing first.png ... saving ... OK\n");
    struct stat st;
    ASSERT_EQ(stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1LL << 30);

    // edgefill reads no QOI: a QOI signature is refused by its first bytes too.
    const std::string bigQoi = dir.file("big.qoi");
    writeBytes(bigQoi, encodeQoi(1, 1, 4, 0, {1, 2, 3, 4}));
    ASSERT_EQ(truncate(bigQoi.c_str(), 1LL << 30), 0);
    fill = runTool(EDGEFILL_BIN, dir, {"big.qoi", "first.png"}, -1, limit);
    EXPECT_EQ(fill.out, "File not processed: big.qoi\nProcessing first.png ... saving ... OK\n");
}

// An 800-byte PNG can declare 16384 x 8192 pixels with every chunk intact
// (its data holds just the first rows). Under 256 MiB of address space neither
// tool can decode it, let alone fill or mask it; each says so from the header
// and goes on, where an attempt would be killed by the kernel on a machine
// whose memory runs out before its address space does.
TEST(InputRefusal, DeclaredSizeBeyondTheMemoryBudgetIsRefusedBeforeDecoding)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    const long long limit = 256LL << 20;
    TempDir dir;
    // 16384 x 8192 RGBA: 2^29 bytes of pixels, within stb's own 2^30 limit.
    const uint32_t width = 16384, height = 8192;
    Bytes rows(size_t(width) * 4 * 16, 0);
    for (size_t i = 3; i < rows.size(); i += 8)
        rows[i] = 255;  // a checkerboard of alpha along each row
    const Bytes huge = declaring(encodeRawPng(width, 16, 8, 6, rows), width, height);
    ASSERT_LT(huge.size(), 4096u);
    writeBytes(dir.file("huge.png"), huge);
    writeBytes(dir.file("first.png"), encodePng(2, 2, goodPixels()));
    // Within the budget: 1024 x 1024 needs some 60 MiB in the wavefront fill.
    const Bytes fits = encodeRawPng(1024, 1024, 8, 6, Bytes(size_t(1024) * 1024 * 4, 0));
    writeBytes(dir.file("fits.png"), fits);

    for (const char* mode : {"", "--fast"}) {
        std::vector<std::string> args = {"first.png", "huge.png", "fits.png"};
        if (*mode)
            args.insert(args.begin(), mode);
        RunResult fill = runTool(EDGEFILL_BIN, dir, args, -1, limit);
        EXPECT_EQ(fill.out,
                  "Processing first.png ... saving ... OK\n"
                  "Out of memory, file not processed: huge.png\n"
                  "Processing fits.png ... saving ... OK\n")
            << mode;
        EXPECT_EQ(fill.exitStatus, 0) << mode;
        EXPECT_EQ(readBytes(dir.file("huge.png")), huge) << mode;
    }
    for (const char* scale : {"0.5", "1"}) {
        RunResult mask = runTool(MASKFORGE_BIN, dir, {"huge.png", "out.png", scale}, -1, limit);
        EXPECT_EQ(mask.out, "Out of memory, file not processed: huge.png\n") << scale;
        EXPECT_EQ(mask.exitStatus, 1) << scale;
        EXPECT_FALSE(fileExists(dir.file("out.png"))) << scale;
        RunResult small = runTool(MASKFORGE_BIN, dir, {"fits.png", "out.png", scale}, -1, limit);
        EXPECT_EQ(small.exitStatus, 0) << scale;
        EXPECT_TRUE(fileExists(dir.file("out.png"))) << scale;
        ASSERT_EQ(unlink(dir.file("out.png").c_str()), 0);
    }
}

// The blur's kernel and its buffers grow with the radius, whatever the sides:
// 40 x 30 pixels with a radius of 10^8 need some 3 GB, with 2^31 - 1 some
// 68 GB. Under 256 MiB of address space the estimate refuses both before the
// input is decoded, with no "Processing" first (an allocation refused midway
// would come after it), and without the hours of work the kernel stands for.
// A radius the memory holds still blurs.
TEST(InputRefusal, BlurRadiusBeyondTheMemoryBudgetIsRefusedBeforeDecoding)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    const long long limit = 256LL << 20;
    TempDir dir;
    std::vector<uint32_t> pixels(40 * 30, rgba(200, 100, 50, 0));
    for (size_t i = 0; i < pixels.size(); i += 3)
        pixels[i] |= 0xFF000000u;
    writeBytes(dir.file("sprite.png"), encodePng(40, 30, pixels));
    for (const char* radius : {"100000000", "2147483647"})
        for (const char* scale : {"0.5", "1"}) {
            RunResult mask = runTool(MASKFORGE_BIN, dir, {"sprite.png", "out.png", scale, radius}, -1, limit);
            EXPECT_EQ(mask.out, "Out of memory, file not processed: sprite.png\n") << radius << " " << scale;
            EXPECT_EQ(mask.exitStatus, 1) << radius << " " << scale;
            EXPECT_FALSE(fileExists(dir.file("out.png"))) << radius << " " << scale;
        }
    RunResult fits = runTool(MASKFORGE_BIN, dir, {"sprite.png", "out.png", "1", "100000"}, -1, limit);
    EXPECT_EQ(fits.out, "Processing sprite.png (40x30)... saving out.png (64x32)... OK\n");
    // A scale of 0 leaves nothing to blur, so no kernel is built for it (and
    // an empty canvas is not written, as without a blur).
    RunResult empty = runTool(MASKFORGE_BIN, dir, {"sprite.png", "empty.png", "0", "2147483647"}, -1, limit);
    EXPECT_EQ(empty.out, "Processing sprite.png (40x30)... saving empty.png (0x0)... Failed to write!\n");
}
