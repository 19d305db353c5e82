/*
 * Runs maskforge on small images built in memory and checks what its caller can see: the text it
 * prints, its exit status and the files it leaves. Each test makes its own temporary folder,
 * writes the input there before the run and reads the results back afterwards, so the tests share
 * no files and can run in any order. The expected text is compared whole, so a change of wording,
 * spacing or printed size in the tool has to be made here too.
 */
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Expected on standard output, after the error line if there is one; the table test wants standard
// error empty for every row.
const char kUsage[] = "Usage: ./maskforge input.png output.png [scale=0.5] [radius=0] [sigma=radius]\n";

std::vector<uint32_t> filled(size_t count, uint32_t pixel)
{
    return std::vector<uint32_t>(count, pixel);
}

}  // namespace

// Status 2 goes with the usage text, 1 with a mask that is too large, and 0 with success but also
// with a missing input or a failed write. Scripts that call the tool can therefore not tell the
// last two from success by the status alone.
TEST(MaskforgeCli, MessagesAndExitStatus)
{
    // The printed mask sides are the scaled sides rounded up to a power of two: scale 0.21 turns
    // 100 x 60 into 21 x 12.6, expected as 32 x 16, and 0x1.8p-1 is 0.75, so 75 x 45 becomes 128 x
    // 64. Bad numbers are refused before any "Processing" text, while 1e7 is a valid number and
    // fails only once the image size is known.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
        const char* writes;  // file expected afterwards, or nullptr
    } const cases[] = {
        {{}, kUsage, 2, nullptr},
        {{"in.png"}, kUsage, 2, nullptr},
        {{"in.png", "out.png"}, "Processing in.png (100x60)... saving out.png (64x32)... OK\n", 0, "out.png"},
        {{"in.png", "out.qoi", "1"}, "Processing in.png (100x60)... saving out.qoi (128x64)... OK\n", 0, "out.qoi"},
        {{"in.png", "mask", "0.21", "2", "1.5", "ignored"}, "Processing in.png (100x60)... saving mask (32x16)... OK\n", 0, "mask"},
        {{"in.png", "out.png", "0"}, "Processing in.png (100x60)... saving out.png (0x0)... Failed to write!\n", 0, nullptr},
        {{"in.png", "out.png", "zero"}, "Processing in.png (100x60)... saving out.png (0x0)... Failed to write!\n", 0, nullptr},
        {{"missing.png", "out.png"}, "File not processed: missing.png\n", 0, nullptr},
        {{"in.png", "out.png", "-1"}, std::string("Invalid scale: -1 (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "nan"}, std::string("Invalid scale: nan (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "inf"}, std::string("Invalid scale: inf (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "1e39"}, std::string("Invalid scale: 1e39 (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
        // Numbers read as glibc's atof reads them, on every platform: hex, white space, any case.
        {{"in.png", "out.png", "0x1.8p-1junk"}, "Processing in.png (100x60)... saving out.png (128x64)... OK\n", 0, "out.png"},
        {{"in.png", "out.png", " \tINFINITY"}, std::string("Invalid scale:  \tINFINITY (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "0.5", "2", "-NaN(7)"}, std::string("Invalid sigma: -NaN(7) (must be a finite number)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "0.5", "-3"}, std::string("Invalid radius: -3 (must be 0 or more)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "1e7"}, "Processing in.png (100x60)... Mask too large, file not processed: in.png\n", 1, nullptr},
        // Sigma: any value that is finite as a float runs, negative included.
        {{"in.png", "out.png", "0.5", "2", "-1.5"}, "Processing in.png (100x60)... saving out.png (64x32)... OK\n", 0, "out.png"},
        {{"in.png", "out.png", "0.5", "2", "3.40282356e38"}, "Processing in.png (100x60)... saving out.png (64x32)... OK\n", 0, "out.png"},
        {{"in.png", "out.png", "0.5", "0", "nan"}, std::string("Invalid sigma: nan (must be a finite number)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "0.5", "4", "inf"}, std::string("Invalid sigma: inf (must be a finite number)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "0.5", "4", "-Infinity"}, std::string("Invalid sigma: -Infinity (must be a finite number)\n") + kUsage, 2, nullptr},
        {{"in.png", "out.png", "0.5", "4", "3.4028236e38"}, std::string("Invalid sigma: 3.4028236e38 (must be a finite number)\n") + kUsage, 2, nullptr},
        // The text rounds to FLT_MAX, a finite float; only the size check stops it.
        {{"in.png", "out.png", "3.4028235e38"}, "Processing in.png (100x60)... Mask too large, file not processed: in.png\n", 1, nullptr},
        {{"in.png", "out.png", "3.4028236e38"}, std::string("Invalid scale: 3.4028236e38 (must be a finite number, 0 or more)\n") + kUsage, 2, nullptr},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so that a file written by an earlier row cannot pass for this
        // row's output.
        TempDir dir;
        writeBytes(dir.file("in.png"), encodePng(100, 60, filled(6000, rgba(255, 255, 255, 255))));
        RunResult run = runTool(MASKFORGE_BIN, dir, c.args);
        // The empty case is handled apart because back() on an empty vector is undefined.
        std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, "") << label;
        EXPECT_EQ(run.exitStatus, c.status) << label;
        // Looks for all the output names in the table, so a row with nullptr proves that none was
        // written. The null test comes first because a std::string must not be built from a null
        // pointer.
        for (const char* name : {"out.png", "out.qoi", "mask"})
            EXPECT_EQ(fileExists(dir.file(name)), c.writes && std::string(c.writes) == name) << label << " " << name;
    }
}

TEST(MaskforgeCli, WritesCentredMaskInAlphaOverLightGrey)
{
    TempDir dir;
    // Left half bright and opaque (covered), right half transparent.
    std::vector<uint32_t> pixels(16 * 8);
    // i % 16 is the column. Both halves have the same colour, so only the input's alpha can make
    // the two halves of the mask differ.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 16 < 8 ? rgba(250, 250, 250, 255) : rgba(250, 250, 250, 0);
    writeBytes(dir.file("in.png"), encodePng(16, 8, pixels));
    RunResult run = runTool(MASKFORGE_BIN, dir, {"in.png", "out.png", "1"});
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    DecodedImage mask = decodeFile(dir.file("out.png"));
    // The loop below takes i % 16 as the column again, which holds only while the mask is 16 wide.
    // Both sides are powers of two already, so scale 1 keeps them.
    ASSERT_EQ(mask.width, 16);
    ASSERT_EQ(mask.height, 8);
    for (size_t i = 0; i < mask.pixels.size(); ++i)
        EXPECT_EQ(mask.pixels[i], i % 16 < 8 ? rgba(240, 240, 240, 255) : rgba(240, 240, 240, 0)) << i;
    // The exact list also fails if the writer adds an optional chunk or splits the data over
    // several IDAT chunks.
    EXPECT_EQ(pngChunkTypes(readBytes(dir.file("out.png"))), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

// The writer is chosen by the output name alone: QOI only for an exact
// lower-case ".qoi" after the last dot.
TEST(MaskforgeCli, OutputFormatFollowsAnExactQoiExtension)
{
    // True means QOI is expected. In "dir.qoi/mask" the last dot belongs to the folder, so what
    // follows it is "qoi/mask" and the file must be a PNG.
    const std::pair<const char*, bool> cases[] = {{"mask.qoi", true},      {"a/b.c/mask.qoi", true},
                                                  {"mask.QOI", false},     {"mask.qoi.png", false},
                                                  {"mask", false},         {"dir.qoi/mask", false},
                                                  {".qoi", true},          {"mask.qoix", false}};
    TempDir dir;
    writeBytes(dir.file("in.png"), encodePng(2, 2, filled(4, rgba(255, 255, 255, 255))));
    // The folders named in the table have to exist before the first run; the quotes keep the shell
    // from splitting the temporary path.
    ASSERT_EQ(system(("mkdir -p '" + dir.file("a/b.c") + "' '" + dir.file("dir.qoi") + "'").c_str()), 0);
    for (const auto& [output, qoi] : cases) {
        RunResult run = runTool(MASKFORGE_BIN, dir, {"in.png", output, "1"});
        EXPECT_EQ(run.out, "Processing in.png (2x2)... saving " + std::string(output) + " (2x2)... OK\n") << output;
        const Bytes written = readBytes(dir.file(output));
        // Stops the test on a shorter file, since the next line would read past its end.
        ASSERT_GE(written.size(), 4u) << output;
        const std::string magic(written.begin(), written.begin() + 4);
        // The first four bytes of each format. The hex escape ends at 89 because P is not a hex
        // digit.
        EXPECT_EQ(magic, qoi ? "qoif" : "\x89PNG") << output;
    }
}

TEST(MaskforgeCli, BlurRadiusBeyondTheSideKeepsReflecting)
{
    // 1 x 2: covered over not covered. Radius 3 reaches three cells past each
    // end of the two-cell column, so the outer taps are reflected twice.
    TempDir dir;
    writeBytes(dir.file("in.png"), encodePng(1, 2, {rgba(255, 255, 255, 255), rgba(255, 255, 255, 0)}));
    RunResult run = runTool(MASKFORGE_BIN, dir, {"in.png", "out.png", "1", "3"});
    ASSERT_EQ(run.out, "Processing in.png (1x2)... saving out.png (1x2)... OK\n");
    DecodedImage mask = decodeFile(dir.file("out.png"));
    // Pinned figures: a change to the kernel, the rounding or the reflection can move them. No
    // sigma is given, so by the usage line it equals the radius, 3.
    EXPECT_EQ(mask.pixels, (std::vector<uint32_t>{rgba(240, 240, 240, 98), rgba(240, 240, 240, 78)}));
}

TEST(MaskforgeCli, ReadsQoiInput)
{
    TempDir dir;
    // Three channels for 2 x 2 pixels make 12 bytes, so this covers QOI input without alpha.
    writeBytes(dir.file("in.qoi"), encodeQoi(2, 2, 3, 0, Bytes(12, 255)));
    RunResult run = runTool(MASKFORGE_BIN, dir, {"in.qoi", "out.qoi", "1"});
    EXPECT_EQ(run.out, "Processing in.qoi (2x2)... saving out.qoi (2x2)... OK\n");
}

TEST(MaskforgeCli, FailedWriteLeavesThePreviousOutputByteForByte)
{
    TempDir dir;
    // Noise keeps the mask from being one flat area that might compress to almost nothing. The OR
    // sets the alpha byte to 255 in the pixel only; state keeps the raw generator value.
    std::vector<uint32_t> noise(256 * 256);
    uint32_t state = 1;
    for (uint32_t& p : noise)
        p = (state = state * 1664525u + 1013904223u) | 0xFF000000u;
    writeBytes(dir.file("in.png"), encodePng(256, 256, noise));
    // Eight bytes, below the 64-byte limit, so the test can put them there itself and any
    // truncation or partial overwrite shows.
    const Bytes previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
    for (const char* output : {"out.png", "out.qoi"}) {
        writeBytes(dir.file(output), previous);
        // 64 bytes is enough for no mask of this size, so every write hits the limit.
        RunResult run = runTool(MASKFORGE_BIN, dir, {"in.png", output, "1", "1"}, 64);
        EXPECT_EQ(run.out, "Processing in.png (256x256)... saving " + std::string(output) + " (256x256)... Failed to write!\n");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(readBytes(dir.file(output)), previous) << output;
    }
    // Checked after both runs: the input and the two old outputs must be the only entries, so a
    // failed write has to remove what it began.
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"in.png", "out.png", "out.qoi"}))
        << "temporary file left behind";
}
