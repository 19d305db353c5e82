// A JPEG loads only when every block of every scan is decoded from the file's
// own bits: a scan cut short and closed with an end marker, or a restart
// interval whose data is missing, is refused; valid files of every kind an
// encoder makes (progressive, restart intervals, any sampling, grey) load with
// exactly stb's pixels.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "load_bytes.h"
#include "load_image.h"
#include "test_support.h"

namespace {

// Where each scan's entropy-coded data lies: [first, end) runs from the end of
// the scan header to the next marker that is not a restart marker.
struct ByteSpan {
    size_t first, end;
};

std::vector<ByteSpan> entropyDataOf(const Bytes& jpeg)
{
    std::vector<ByteSpan> spans;
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        const uint8_t marker = jpeg[i + 1];
        if (jpeg[i] != 0xFF || marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD9)
            break;
        const size_t next = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
        i = next;
        if (marker != 0xDA)
            continue;
        while (i + 1 < jpeg.size() &&
               !(jpeg[i] == 0xFF && jpeg[i + 1] != 0 && jpeg[i + 1] != 0xFF && (jpeg[i + 1] & 0xF8) != 0xD0))
            ++i;
        spans.push_back({next, i});
    }
    return spans;
}

// Loads `jpeg` (which must load with stb's own pixels), then every copy of it
// cut inside a scan's entropy-coded data and closed with an end marker (which
// must be refused). Returns the number of cuts tried.
size_t expectWholeLoadsAndEveryCutIsRefused(const TempDir& dir, const Bytes& jpeg, const std::string& name)
{
    writeBytes(dir.file("reference.jpg"), jpeg);
    const DecodedImage reference = decodeFile(dir.file("reference.jpg"));
    const Loaded whole = loadBytesInMemory(jpeg);
    EXPECT_EQ(whole.result, LoadResult::loaded) << name;
    EXPECT_EQ(whole.image.pixels, reference.pixels) << name;
    size_t cuts = 0;
    for (const ByteSpan& span : entropyDataOf(jpeg))
        for (size_t cut = span.first + 1; cut < span.end; ++cut, ++cuts) {
            Bytes part(jpeg.begin(), jpeg.begin() + long(cut));
            part.insert(part.end(), {0xFF, 0xD9});
            EXPECT_EQ(loadBytesInMemory(part).result, LoadResult::damaged) << name << " cut at " << cut << " of " << jpeg.size();
        }
    return cuts;
}

// A 32 x 8 grey baseline JPEG of four flat mid-grey blocks: its Huffman
// tables each hold one 1-bit code (DC difference 0; end of block), so a block
// is the bits 00; one restart interval per block. `entropy` is the data after
// the scan header, markers included.
Bytes greyJpegWithRestarts(const Bytes& entropy)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 32, 1, 1, 0x11, 0});
    for (uint8_t tableClass : {uint8_t(0x00), uint8_t(0x10)}) {
        b.insert(b.end(), {0xFF, 0xC4, 0, 20, tableClass, 1});
        b.insert(b.end(), 16, 0);
    }
    b.insert(b.end(), {0xFF, 0xDD, 0, 4, 0, 1});
    b.insert(b.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    b.insert(b.end(), entropy.begin(), entropy.end());
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

}  // namespace

TEST(JpegEntropy, EveryRestartIntervalMustHoldItsBlocks)
{
    const uint8_t block = 0x3F;  // 00, padded with 1s
    const struct {
        const char* name;
        Bytes entropy;
        LoadResult expected;
    } cases[] = {
        {"four intervals", {block, 0xFF, 0xD0, block, 0xFF, 0xD1, block, 0xFF, 0xD2, block}, LoadResult::loaded},
        {"fill bytes before a restart marker", {block, 0xFF, 0xFF, 0xFF, 0xD0, block, 0xFF, 0xD1, block, 0xFF, 0xD2, block},
         LoadResult::loaded},
        // stb reads up to 3 bytes ahead, so it still finds the marker and drops the bytes.
        {"two stray bytes before a restart marker", {block, 0x12, 0x34, 0xFF, 0xD0, block, 0xFF, 0xD1, block, 0xFF, 0xD2, block},
         LoadResult::loaded},
        // There stb ends the scan without the marker: the blocks after it were never written.
        {"three stray bytes before a restart marker",
         {block, 0x12, 0x34, 0x56, 0xFF, 0xD0, block, 0xFF, 0xD1, block, 0xFF, 0xD2, block}, LoadResult::damaged},
        {"last interval missing", {block, 0xFF, 0xD0, block, 0xFF, 0xD1, block}, LoadResult::damaged},
        {"last interval empty", {block, 0xFF, 0xD0, block, 0xFF, 0xD1, block, 0xFF, 0xD2}, LoadResult::damaged},
        {"an interval empty", {block, 0xFF, 0xD0, 0xFF, 0xD1, block, 0xFF, 0xD2, block}, LoadResult::damaged},
        {"no restart markers", {0x0F}, LoadResult::damaged},
    };
    for (const auto& c : cases) {
        const Loaded loaded = loadBytesInMemory(greyJpegWithRestarts(c.entropy));
        EXPECT_EQ(loaded.result, c.expected) << c.name;
        if (c.expected == LoadResult::loaded) {
            EXPECT_EQ(loaded.image.pixels, std::vector<uint32_t>(32 * 8, rgba(128, 128, 128, 255))) << c.name;
        }
    }
}

TEST(JpegEntropy, StbWritersFilesCutInsideTheirScanAreRefused)
{
    TempDir dir;
    for (int quality : {30, 95}) {  // chroma subsampled 2 x 2, and not
        const uint32_t w = 19, h = 13;
        Bytes rgb(w * h * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t(i * i / 7 + 31 * (i % 3));
        EXPECT_GT(expectWholeLoadsAndEveryCutIsRefused(dir, encodeJpeg(w, h, rgb, quality), "stb quality " +
                                                                                              std::to_string(quality)),
                  0u);
    }
}

// The files libjpeg's encoder makes: progressive scripts with successive
// approximation (DC and AC refinement, end-of-band runs), restart intervals,
// every sampling it offers, grey.
TEST(JpegEntropy, EncodersFilesLoadAndEveryCutInsideAScanIsRefused)
{
    if (std::system("cjpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed; scripts/setup.sh installs it";
    TempDir dir;
    const uint32_t w = 37, h = 21;
    {
        std::ofstream ppm(dir.file("input.ppm"), std::ios::binary);
        ppm << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ppm << char(x * 7) << char((x ^ y) * 13) << char(y * 12 + (x * x) % 17);
        std::ofstream scans(dir.file("scans.txt"));
        // Each component's DC alone, then AC bands refined bit by bit.
        scans << "0: 0-0, 0, 1; 1: 0-0, 0, 1; 2: 0-0, 0, 1; 0: 1-5, 0, 2; 2: 1-63, 0, 1; 1: 1-63, 0, 1;"
                 "0: 6-63, 0, 2; 0: 1-63, 2, 1; 0 1 2: 0-0, 1, 0; 2: 1-63, 1, 0; 1: 1-63, 1, 0; 0: 1-63, 1, 0;";
    }
    for (const char* options :
         {"", "-optimize -sample 2x1", "-progressive", "-progressive -sample 2x2 -quality 100", "-restart 1B",
          "-restart 1 -sample 2x2", "-progressive -restart 2B", "-progressive -sample 4x2 -restart 3B",
          "-sample 1x4", "-grayscale", "-grayscale -progressive -restart 1B", "-scans scans.txt",
          "-scans scans.txt -sample 2x2 -restart 1B", "-rgb -progressive"}) {
        const std::string command = "cd '" + dir.path + "' && cjpeg " + options + " -outfile out.jpg input.ppm";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes jpeg = readBytes(dir.file("out.jpg"));
        EXPECT_GT(expectWholeLoadsAndEveryCutIsRefused(dir, jpeg, options), 0u) << options;
    }
}
