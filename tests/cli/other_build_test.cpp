// Another build of the tools (the Windows .exe under Wine, the ARM64 programs
// under qemu-user; see tests/cross/) against this build's: for the same files
// and arguments, the same messages, exit status and file bytes. Compared with
// what this build gives rather than with pinned figures, so that a deliberate
// change of output changes both sides alike.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Sprites on transparency: soft discs of several colours and a noisy block.
std::vector<uint32_t> sprites(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    uint32_t state = seed;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int disc = 0; disc < 6; ++disc) {
        const int cx = int(next() % width), cy = int(next() % height), r = 3 + int(next() % (width / 4));
        const uint32_t colour = next() & 0x00FFFFFFu;
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                const int dd = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height) || dd > r * r)
                    continue;
                const uint32_t alpha = dd * 4 < r * r * 3 ? 255 : uint32_t(255 * (r * r - dd) / (r * r));
                pixels[size_t(y) * width + size_t(x)] = colour | alpha << 24;
            }
    }
    for (uint32_t y = height / 2; y < height / 2 + height / 8; ++y)
        for (uint32_t x = 0; x < width / 8; ++x)
            pixels[size_t(y) * width + x] = next();
    return pixels;
}

Bytes rgbOf(const std::vector<uint32_t>& pixels)
{
    Bytes rgb;
    for (uint32_t p : pixels)
        rgb.insert(rgb.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    return rgb;
}

// The input files every case finds in its folder, one per format the core reads.
std::vector<std::pair<std::string, Bytes>> inputFiles()
{
    const std::vector<uint32_t> small = sprites(67, 45, 7), large = sprites(300, 211, 3);
    const Bytes png = encodePng(300, 211, large);
    return {
        {"sheet.png", png},
        {"noise.png", encodePng(700, 700, randomPixels(700 * 700, 28))},
        {"small.png", encodePng(67, 45, small)},
        {"photo.jpg", encodeJpeg(67, 45, rgbOf(small), 90)},
        {"old.bmp", encodeBmp(68, 45, sprites(68, 45, 9))},
        {"rle.tga", encodeTga(67, 45, small, true)},
        {"layers.psd", encodePsd(67, 45, 4, small, true)},
        {"sky.hdr", encodeRleHdr(40, 9)},
        {"mask.qoi", encodeQoi(67, 45, 4, 1, rgbaBytesOf(small))},
        {"café.png", encodePng(67, 45, small)},
        {"файл.png", encodePng(67, 45, small)},
        {"cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
        {"notes.txt", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
    };
}

// Every entry of `dir` with its bytes.
std::vector<std::pair<std::string, Bytes>> contentsOf(const TempDir& dir)
{
    std::vector<std::pair<std::string, Bytes>> contents;
    for (const std::string& name : entriesOf(dir.path))
        contents.emplace_back(name, readBytes(dir.file(name)));
    return contents;
}

}  // namespace

TEST(OtherBuild, SameMessagesStatusAndBytesAsThisBuild)
{
    if (!runsOtherBuild())
        GTEST_SKIP() << "no other build named (IMAGETOOLS_TEST_MASKFORGE, IMAGETOOLS_TEST_EDGEFILL)";
    // The noise with radius 62 gave one pixel an alpha apart while the blur
    // took the C library's expf (glibc's and msvcrt's differ by an ulp on a
    // few of the kernel's inputs); its own expf gives the same everywhere.
    const std::vector<std::vector<std::string>> maskforgeRuns = {
        {},
        {"sheet.png"},
        {"sheet.png", "out.png"},
        {"sheet.png", "out.png", "1"},
        {"sheet.png", "out.png", "1", "3"},
        {"sheet.png", "out.png", "0.75", "5", "2.5"},
        {"sheet.png", "out.png", "0.5", "2", "-1.5"},
        {"sheet.png", "out.qoi", "1.5", "2"},
        {"sheet.png", "out.png", "3", "1"},
        {"sheet.png", "out.png", "0.1"},
        {"sheet.png", "out.png", "0"},
        {"sheet.png", "out.png", "0.5", "-3"},
        {"sheet.png", "out.png", "1e7"},
        {"small.png", "out.png", "1", "40", "2"},
        {"noise.png", "out.png", "1", "62"},
        {"photo.jpg", "out.png", "1", "1"},
        {"old.bmp", "out.png", "2"},
        {"rle.tga", "out.qoi", "1"},
        {"layers.psd", "out.png", "1", "2"},
        {"sky.hdr", "out.png", "1"},
        {"mask.qoi", "out.png", "0.5", "1"},
        {"café.png", "résultat.png", "1", "1"},
        {"файл.png", "маска.qoi", "1"},
        {"cut.png", "out.png"},
        {"notes.txt", "out.png"},
        {"missing.png", "out.png"},
        {"sheet.png", "missing-folder/out.png"},
    };
    const std::vector<std::vector<std::string>> edgefillRuns = {
        {},
        {"sheet.png"},
        {"--fast", "sheet.png"},
        {"small.png", "photo.jpg", "old.bmp", "rle.tga", "layers.psd", "sky.hdr"},
        {"--fast", "small.png", "photo.jpg", "old.bmp", "rle.tga", "layers.psd", "sky.hdr"},
        {"café.png", "файл.png", "mask.qoi", "cut.png", "notes.txt", "missing.png"},
        {"sheet.png", "--fast"},
    };
    const auto inputs = inputFiles();
    auto compare = [&inputs](const char* tool, const std::vector<std::string>& args) {
        TempDir own, other;
        for (const auto& [name, bytes] : inputs) {
            writeBytes(own.file(name), bytes);
            writeBytes(other.file(name), bytes);
        }
        std::string label = tool == std::string(MASKFORGE_BIN) ? "maskforge" : "edgefill";
        for (const std::string& arg : args)
            label += " " + arg;
        const RunResult expected = runOwnTool(tool, own, args);
        const RunResult run = runTool(tool, other, args);
        EXPECT_EQ(run.out, expected.out) << label;
        EXPECT_EQ(run.err, expected.err) << label;
        EXPECT_EQ(run.exitStatus, expected.exitStatus) << label;
        const auto expectedFiles = contentsOf(own), files = contentsOf(other);
        EXPECT_EQ(files.size(), expectedFiles.size()) << label;
        for (size_t i = 0; i < std::min(files.size(), expectedFiles.size()); ++i) {
            EXPECT_EQ(files[i].first, expectedFiles[i].first) << label;
            EXPECT_TRUE(files[i].second == expectedFiles[i].second) << label << ": " << files[i].first << " differs";
        }
    };
    for (const auto& args : maskforgeRuns)
        compare(MASKFORGE_BIN, args);
    for (const auto& args : edgefillRuns)
        compare(EDGEFILL_BIN, args);
}

// A folder deeper than Windows' old 260-character path limit, as asset trees
// get, and a file name nearly as long as a name may be (255): both tools read
// and write there as they do anywhere else, the temporary file's name cut short.
TEST(OtherBuild, PathsLongerThanTheOldWindowsLimit)
{
    if (!runsOtherBuild())
        GTEST_SKIP() << "no other build named (IMAGETOOLS_TEST_MASKFORGE, IMAGETOOLS_TEST_EDGEFILL)";
    std::string deep;
    for (int level = 0; level < 6; ++level)
        deep += (level ? "/" : "") + std::string(50, char('a' + level));
    const std::string sprite = deep + "/sprite.png", mask = deep + "/sprite.mask.png";
    const std::string longName = deep + "/" + std::string(246, 'n') + ".png";
    const Bytes input = encodePng(67, 45, sprites(67, 45, 7));
    TempDir own, other;
    for (const TempDir* dir : {&own, &other}) {
        ASSERT_EQ(system(("mkdir -p '" + dir->file(deep) + "'").c_str()), 0);
        writeBytes(dir->file(sprite), input);
        writeBytes(dir->file(longName), input);
    }
    for (const auto& [tool, args] : std::vector<std::pair<const char*, std::vector<std::string>>>{
             {MASKFORGE_BIN, {sprite, mask, "1", "2"}}, {EDGEFILL_BIN, {sprite}}, {EDGEFILL_BIN, {longName}}}) {
        const RunResult expected = runOwnTool(tool, own, args);
        const RunResult run = runTool(tool, other, args);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.exitStatus, expected.exitStatus);
    }
    EXPECT_NE(readBytes(own.file(sprite)), input);
    EXPECT_NE(readBytes(own.file(longName)), input);
    for (const std::string& name : {sprite, mask, longName})
        EXPECT_TRUE(readBytes(other.file(name)) == readBytes(own.file(name))) << name;
    EXPECT_EQ(entriesOf(other.file(deep)), entriesOf(own.file(deep)));
}
