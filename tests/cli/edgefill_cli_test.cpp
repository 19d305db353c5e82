// edgefill as a program: arguments, exact messages, exit status, and what each
// named file holds afterwards.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Expected on standard output: the table test compares it with `out` and wants `err` empty even
// for a usage error.
const std::string kUsage =
    "Usage: ./edgefill [--fast] file1.png [fileX.png ...]\n"
    "Warning: Modifies files in place!\n";

// 240 divides evenly by 2 and by 3, so the blends expected below (120, 160 and 80) are whole
// numbers and no rounding rule enters into them.
const uint32_t kRed = rgba(240, 0, 0, 255), kBlue = rgba(0, 0, 240, 255);

// Red and blue under a transparent row. The wavefront fill always gives
// kSplitByWavefront; no tie order of the distance fill gives that picture.
const std::vector<uint32_t> kSplit = {0, 0, 0, kRed, 0, kBlue};
// The top left pixel is two thirds red and one third blue (160, 0, 80), the top right the reverse,
// and the middle column an even mix. Filled pixels take a colour but keep alpha 0.
const std::vector<uint32_t> kSplitByWavefront = {rgba(160, 0, 80, 0), rgba(120, 0, 120, 0), rgba(80, 0, 160, 0),
                                                 kRed, rgba(120, 0, 120, 0), kBlue};

// Filled alike by both fills.
const std::vector<uint32_t> kRow = {rgba(100, 0, 0, 255), 0, 0, 0, rgba(0, 0, 200, 255)};
// The pixel beside each end copies that end's colour; the middle one, two steps from both, is
// their average: (100 + 0) / 2 = 50 red and (0 + 200) / 2 = 100 blue.
const std::vector<uint32_t> kRowFilled = {rgba(100, 0, 0, 255), rgba(100, 0, 0, 0), rgba(50, 0, 100, 0),
                                          rgba(0, 0, 200, 0), rgba(0, 0, 200, 255)};

bool isPng(const Bytes& bytes)
{
    static const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first so that a shorter file, an empty one included, gives false instead
    // of forming an iterator past its end.
    return bytes.size() >= 8 && Bytes(bytes.begin(), bytes.begin() + 8) == signature;
}

enum class After {
    unchanged,    // byte for byte as written
    filledAs,     // a PNG decoding to `pixels`
    // For the distance fill on a picture with ties, where the test shows that the other fill ran
    // without fixing its exact pixels.
    notFilledAs,  // a PNG whose pixels differ from `pixels`
};

struct FileCheck {
    std::string name;
    After after;
    // Read only for the two filled states; rows with `unchanged` leave it empty.
    std::vector<uint32_t> pixels;
};

struct CliCase {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int exitStatus;
    // Only the files listed here are checked after the run.
    std::vector<FileCheck> files;
};

class EdgefillCli : public testing::Test {
protected:
    void SetUp() override { writeInputs(); }

    // Every row starts from the same files.
    void writeInputs()
    {
        inputs["split.png"] = encodePng(3, 2, kSplit);
        inputs["row.png"] = encodePng(5, 1, kRow);
        inputs["second.png"] = encodePng(5, 1, kRow);
        // Text under a .png name, so the name alone cannot get it accepted.
        inputs["notes.png"] = Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
        // The second pixel is transparent, so the picture has something to fill if it were ever
        // read.
        inputs["sprite.qoi"] = encodeQoi(1, 2, 4, 0, {9, 9, 9, 255, 0, 0, 0, 0});
        for (const auto& [name, bytes] : inputs)
            writeBytes(dir.file(name), bytes);
    }

    void checkFile(const FileCheck& check)
    {
        SCOPED_TRACE(check.name);
        const Bytes now = readBytes(dir.file(check.name));
        if (check.after == After::unchanged) {
            // `inputs` must hold the name: operator[] would otherwise add an empty entry and
            // compare the file with that.
            EXPECT_EQ(now, inputs[check.name]);
            return;
        }
        // Checked apart from the pixels because decodeFile reads JPEG too, so matching pixels
        // alone would not show that the file is now a PNG.
        EXPECT_TRUE(isPng(now));
        if (check.after == After::filledAs)
            EXPECT_EQ(decodeFile(dir.file(check.name)).pixels, check.pixels);
        else
            EXPECT_NE(decodeFile(dir.file(check.name)).pixels, check.pixels);
    }

    TempDir dir;
    // The original bytes by file name, both the source for writeInputs and the reference for
    // `unchanged`. A test that adds its own file must enter it here before checkFile can compare
    // it.
    std::map<std::string, Bytes> inputs;
};

TEST_F(EdgefillCli, ArgumentsMessagesAndFiles)
{
    const std::string splitOk = "Processing split.png ... saving ... OK\n";
    const std::string rowOk = "Processing row.png ... saving ... OK\n";
    const CliCase cases[] = {
        {"no argument", {}, kUsage, 2, {{"split.png", After::unchanged, {}}}},
        {"--fast alone names no file", {"--fast"}, "", 0, {{"split.png", After::unchanged, {}}}},
        {"wavefront by default", {"split.png"}, splitOk, 0, {{"split.png", After::filledAs, kSplitByWavefront}}},
        {"--fast first picks the distance fill", {"--fast", "split.png", "row.png"}, splitOk + rowOk, 0,
         {{"split.png", After::notFilledAs, kSplitByWavefront}, {"row.png", After::filledAs, kRowFilled}}},
        {"--fast later is a path", {"row.png", "--fast"}, rowOk + "File not processed: --fast\n", 0,
         {{"row.png", After::filledAs, kRowFilled}}},
        {"another letter case is a path, and the default fill runs", {"--Fast", "split.png"},
         "File not processed: --Fast\n" + splitOk, 0, {{"split.png", After::filledAs, kSplitByWavefront}}},
        {"anything appended is a path", {"--fastest", "split.png"}, "File not processed: --fastest\n" + splitOk, 0,
         {{"split.png", After::filledAs, kSplitByWavefront}}},
        {"a file that does not load is skipped untouched", {"row.png", "notes.png", "missing.png", "second.png"},
         rowOk + "File not processed: notes.png\nFile not processed: missing.png\n"
                 "Processing second.png ... saving ... OK\n",
         0,
         {{"row.png", After::filledAs, kRowFilled},
          {"notes.png", After::unchanged, {}},
          {"second.png", After::filledAs, kRowFilled}}},
        {"QOI is not read", {"sprite.qoi"}, "File not processed: sprite.qoi\n", 0,
         {{"sprite.qoi", After::unchanged, {}}}},
        {"every file failing still ends with 0", {"--fast", "notes.png", "missing.png"},
         "File not processed: notes.png\nFile not processed: missing.png\n", 0, {{"notes.png", After::unchanged, {}}}},
        {"a path named twice is filled twice", {"row.png", "row.png"}, rowOk + rowOk, 0,
         {{"row.png", After::filledAs, kRowFilled}}},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The tool overwrites its inputs, so without this a row would start from files an earlier
        // row had already filled.
        writeInputs();
        RunResult result = runTool(EDGEFILL_BIN, dir, c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        for (const FileCheck& check : c.files)
            checkFile(check);
    }
}

// Whatever the file was, it becomes an 8-bit RGBA PNG under its own name.
TEST_F(EdgefillCli, RewritesOtherFormatsAsRgbaPngInPlace)
{
    Bytes rgb;
    // The values stay within a byte: at i = 63 red is 252 and green is 137.
    for (int i = 0; i < 8 * 8; ++i)
        rgb.insert(rgb.end(), {uint8_t(i * 4), uint8_t(200 - i), 90});
    writeBytes(dir.file("photo.jpg"), encodeJpeg(8, 8, rgb));
    // JPEG is lossy, so the expected pixels are the decoded ones, not `rgb`. They must be taken
    // before the run replaces the file.
    const DecodedImage photo = decodeFile(dir.file("photo.jpg"));
    ASSERT_EQ(photo.width, 8);
    // Grey without alpha: nothing to fill, yet rewritten.
    writeBytes(dir.file("grey.png"), encodeRawPng(2, 2, 8, 0, {10, 20, 30, 40}));

    RunResult result = runTool(EDGEFILL_BIN, dir, {"photo.jpg", "grey.png"});
    EXPECT_EQ(result.out, "Processing photo.jpg ... saving ... OK\nProcessing grey.png ... saving ... OK\n");
    EXPECT_EQ(result.exitStatus, 0);

    const Bytes jpgAfter = readBytes(dir.file("photo.jpg"));
    EXPECT_TRUE(isPng(jpgAfter));
    EXPECT_EQ(decodeFile(dir.file("photo.jpg")).pixels, photo.pixels);
    const Bytes greyAfter = readBytes(dir.file("grey.png"));
    // Stops the test here if the file is too short for the two header bytes read next. They follow
    // the 8-byte signature, the chunk's length and type (4 + 4) and the width and height (4 + 4),
    // which puts them at 24 and 25.
    ASSERT_GT(greyAfter.size(), 26u);
    EXPECT_EQ(greyAfter[24], 8) << "bit depth";
    EXPECT_EQ(greyAfter[25], 6) << "colour type RGBA";
    EXPECT_EQ(decodeFile(dir.file("grey.png")).pixels,
              (std::vector<uint32_t>{rgba(10, 10, 10, 255), rgba(20, 20, 20, 255), rgba(30, 30, 30, 255),
                                     rgba(40, 40, 40, 255)}));
}

TEST_F(EdgefillCli, FailedWriteKeepsTheOriginalAndGoesOn)
{
    // Noise, so the filled PNG cannot fit under the file-size limit.
    std::vector<uint32_t> noise(64 * 64);
    // A fixed seed with wrapping 32-bit arithmetic gives the same noise on every run.
    uint32_t state = 7;
    for (size_t i = 0; i < noise.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Every third pixel, from index 0, is fully transparent so there is something to fill; the
        // rest are forced opaque.
        noise[i] = i % 3 ? state | 0xFF000000u : 0;
    }
    inputs["big.png"] = encodePng(64, 64, noise);
    writeBytes(dir.file("big.png"), inputs["big.png"]);
    const long long limit = 1000;
    // These two checks keep the limit between the file sizes, so that one write is expected to
    // fail and the other to succeed.
    ASSERT_GT(inputs["big.png"].size(), size_t(limit));
    ASSERT_LT(inputs["row.png"].size(), size_t(limit));

    RunResult result = runTool(EDGEFILL_BIN, dir, {"big.png", "row.png"}, limit);
    EXPECT_EQ(result.out, "Processing big.png ... saving ... Failed to write!\nProcessing row.png ... saving ... OK\n");
    EXPECT_EQ(result.exitStatus, 0);
    // The original must survive byte for byte, neither truncated nor partly overwritten.
    checkFile({"big.png", After::unchanged, {}});
    checkFile({"row.png", After::filledAs, kRowFilled});
}

}  // namespace
