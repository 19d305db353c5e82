// The saves and the encoders to memory: what they write, what they refuse
// and why, and that no failure throws or touches the target.
#include <climits>
#include <cstdlib>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image_of.h"
#include "load_bytes.h"
#include "load_image.h"
#include "save_image.h"
#include "test_support.h"

// While set, every allocation through operator new in this program fails:
// the saves' own bookkeeping (the temporary file's name) then runs out.
static bool failNewAllocations = false;

// Replaces the global operator for the whole test program, googletest included. A request for 0
// bytes asks malloc for 1, because malloc(0) may return null and that would look like a failure.
// Memory taken with malloc directly does not pass through here and is unaffected by the flag.
void* operator new(size_t size)
{
    void* p = failNewAllocations ? nullptr : malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// GCC sees the malloc above behind `new` and takes the free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    free(p);
}

// The compiler may call either form of delete, so both are replaced and both end in free, matching
// the malloc in operator new. The size is not needed.
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
#pragma GCC diagnostic pop

TEST(SaveAndLoad, PngAndQoiRoundTripEveryValue)
{
    TempDir dir;
    RgbaImage image = imageOf(17, 9, randomPixels(17 * 9, 7));
    // Makes sure one pixel is nearly transparent with small colour values: multiplying them by its
    // alpha would turn them to 0, and the comparison would catch it.
    image.pixels[0] = rgba(1, 2, 3, 4);
    const std::string png = dir.file("out.png"), qoi = dir.file("out.qoi");
    ASSERT_EQ(savePng(image, png.c_str()), SaveResult::saved);
    ASSERT_EQ(saveQoi(image, qoi.c_str()), SaveResult::saved);
    for (const std::string& path : {png, qoi}) {
        RgbaImage back = loadedFile(path);
        EXPECT_EQ(back.width, 17u) << path;
        EXPECT_EQ(back.height, 9u) << path;
        EXPECT_EQ(back.pixels, image.pixels) << path;
    }
}

TEST(SavePng, WritesOnlyIhdrIdatIendAsEightBitRgba)
{
    TempDir dir;
    const std::string input = dir.file("grey16.png"), output = dir.file("out.png");
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    // The input is unlike the output in depth and colour type and carries text and gamma chunks.
    // The grey still loads as plain 0xAB, so gAMA does not alter the samples.
    writeBytes(input, encodeRawPng(1, 1, 16, 0, {0xAB, 0xCD}, {{"tEXt", text}, {"gAMA", {0, 0, 0xB1, 0x8F}}}));
    RgbaImage image = loadedFile(input);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(0xAB, 0xAB, 0xAB, 255)}));
    ASSERT_EQ(savePng(image, output.c_str()), SaveResult::saved);
    Bytes png = readBytes(output);
    EXPECT_EQ(pngChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_GT(png.size(), 26u);
    // The offset is 8 bytes of signature, 8 of IHDR's length and type, then 4 each for width and
    // height.
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 6);  // colour type RGBA
    EXPECT_EQ(png[28], 0);  // not interlaced
}

TEST(SaveQoi, HeaderSaysFourChannelsLinear)
{
    TempDir dir;
    const std::string output = dir.file("out.qoi");
    ASSERT_EQ(saveQoi(imageOf(1, 1, {rgba(0, 0, 0, 0)}), output.c_str()), SaveResult::saved);
    Bytes qoi = readBytes(output);
    // A QOI file has a 14-byte header and an 8-byte end marker, 22 bytes before any pixel data. In
    // the header, byte 12 holds the channels and byte 13 the colour space, where 1 means linear.
    ASSERT_GE(qoi.size(), 22u);
    EXPECT_EQ(std::string(qoi.begin(), qoi.begin() + 4), "qoif");
    EXPECT_EQ(qoi[12], 4);
    EXPECT_EQ(qoi[13], 1);
    EXPECT_EQ(Bytes(qoi.end() - 8, qoi.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(Save, RefusesImagesNoDecoderCouldReadAndWritesNothing)
{
    TempDir dir;
    const std::string png = dir.file("out.png"), qoi = dir.file("out.qoi");
    // The size checks come before any pixel is read, so a record that only
    // claims a huge size shows them without allocating gigabytes.
    const struct {
        const char* name;
        RgbaImage image;
        // The answers differ where the formats' limits do. At 20000 x 20000 a PNG stream is 20000
        // * (80000 + 1) bytes, about 1.6 billion and below INT_MAX, so the PNG save gets as far as
        // the missing pixels and says invalidImage; QOI stops at 400 million pixels and says
        // tooLarge. At 16384 x 32768 the PNG stream is 32768 * (65536 + 1) bytes, just past
        // INT_MAX. One row of INT_MAX / 4 + 1 pixels takes 2^31 bytes, one more than an int holds.
        SaveResult png, qoi;
    } cases[] = {
        {"0 x 0", imageOf(0, 0, {}), SaveResult::invalidImage, SaveResult::invalidImage},
        {"3 x 0", imageOf(3, 0, {}), SaveResult::invalidImage, SaveResult::invalidImage},
        {"0 x 3", imageOf(0, 3, {}), SaveResult::invalidImage, SaveResult::invalidImage},
        {"fewer pixels than its sides", imageOf(2, 2, {1, 2, 3}), SaveResult::invalidImage, SaveResult::invalidImage},
        {"more pixels than its sides", imageOf(1, 2, {1, 2, 3}), SaveResult::invalidImage, SaveResult::invalidImage},
        {"a PNG row past the encoder's int", imageOf(uint64_t(INT_MAX) / 4 + 1, 1, {}), SaveResult::tooLarge,
         SaveResult::tooLarge},
        {"a PNG stream past the encoder's int", imageOf(1 << 14, 1 << 15, {}), SaveResult::tooLarge,
         SaveResult::tooLarge},
        {"QOI's pixel limit", imageOf(20000, 20000, {}), SaveResult::invalidImage, SaveResult::tooLarge},
        {"a QOI side past 32 bits", imageOf(uint64_t(1) << 32, 1, {}), SaveResult::tooLarge, SaveResult::tooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(savePng(c.image, png.c_str()), c.png) << c.name;
        EXPECT_EQ(saveQoi(c.image, qoi.c_str()), c.qoi) << c.name;
        EncodedFile encoded;
        EXPECT_EQ(encodePng(c.image, encoded), c.png) << c.name;
        EXPECT_TRUE(!encoded.bytes && encoded.size == 0) << c.name;
        EXPECT_EQ(encodeQoi(c.image, encoded), c.qoi) << c.name;
        EXPECT_TRUE(!encoded.bytes && encoded.size == 0) << c.name;
    }
    EXPECT_FALSE(fileExists(png));
    EXPECT_FALSE(fileExists(qoi));
}

TEST(Save, ReplacesTargetKeepingModeAndLinks)
{
    TempDir dir;
    const std::string real = dir.file("real.png"), link = dir.file("link.png");
    writeBytes(real, {'o', 'l', 'd'});
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The link's text is relative, so it resolves against the directory holding the link, whatever
    // the working directory is.
    ASSERT_EQ(symlink("real.png", link.c_str()), 0);
    RgbaImage image = imageOf(2, 1, {rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)});
    ASSERT_EQ(savePng(image, link.c_str()), SaveResult::saved);

    struct stat st;
    // lstat looks at the link itself and shows that the save did not replace it with a regular
    // file; stat below follows it to the target, whose mode must survive.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(loadedFile(real).pixels, image.pixels);
    // Nothing but the two names is left behind: no temporary file.
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"link.png", "real.png"}));
}

TEST(Save, FailsForTargetsThatCannotBeWritten)
{
    TempDir dir;
    const std::string missingDir = dir.file("no/such/dir/out.png");
    RgbaImage image = imageOf(1, 1, {rgba(1, 2, 3, 4)});
    EXPECT_EQ(savePng(image, missingDir.c_str()), SaveResult::writeFailed);
    EXPECT_EQ(savePng(image, dir.path.c_str()), SaveResult::writeFailed);  // a directory
    EXPECT_EQ(saveQoi(image, dir.path.c_str()), SaveResult::writeFailed);
}

TEST(Encode, GivesTheBytesTheSaveWrites)
{
    TempDir dir;
    const RgbaImage image = imageOf(5, 3, randomPixels(15, 3));
    const std::string png = dir.file("out.png"), qoi = dir.file("out.qoi");
    ASSERT_EQ(savePng(image, png.c_str()), SaveResult::saved);
    ASSERT_EQ(saveQoi(image, qoi.c_str()), SaveResult::saved);
    EncodedFile encoded;
    ASSERT_EQ(encodePng(image, encoded), SaveResult::saved);
    EXPECT_EQ(Bytes(encoded.bytes.get(), encoded.bytes.get() + encoded.size), readBytes(png));
    // The same EncodedFile is used again: the second encode has to replace both the bytes and the
    // size left by the first.
    ASSERT_EQ(encodeQoi(image, encoded), SaveResult::saved);
    EXPECT_EQ(Bytes(encoded.bytes.get(), encoded.bytes.get() + encoded.size), readBytes(qoi));
}

// A failed allocation in the write is a failed write, not an exception, and
// leaves the target as it was with nothing beside it.
TEST(Save, RunningOutOfMemoryInTheWriteIsAnAnswerAndTheTargetStaysAsItWas)
{
    TempDir dir;
    const std::string png = dir.file("out.png"), qoi = dir.file("out.qoi");
    writeBytes(png, {'o', 'l', 'd'});
    writeBytes(qoi, {'o', 'l', 'd'});
    const RgbaImage image = imageOf(2, 1, {rgba(1, 2, 3, 4), rgba(5, 6, 7, 8)});
    // The flag is set around the two saves alone, with paths and image built beforehand and
    // results kept in locals. The checks wait until it is cleared, because googletest and
    // readBytes allocate too and would throw.
    failNewAllocations = true;
    const SaveResult pngResult = savePng(image, png.c_str());
    const SaveResult qoiResult = saveQoi(image, qoi.c_str());
    failNewAllocations = false;
    // The answer is writeFailed and not outOfMemory, since it is the write that runs out here.
    EXPECT_EQ(pngResult, SaveResult::writeFailed);
    EXPECT_EQ(qoiResult, SaveResult::writeFailed);
    EXPECT_EQ(readBytes(png), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(readBytes(qoi), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"out.png", "out.qoi"}));
}

TEST(SaveResultName, NamesEveryResultAsItsEnumerator)
{
    const std::pair<SaveResult, const char*> names[] = {
        {SaveResult::saved, "saved"},          {SaveResult::invalidImage, "invalidImage"},
        {SaveResult::tooLarge, "tooLarge"},    {SaveResult::outOfMemory, "outOfMemory"},
        {SaveResult::writeFailed, "writeFailed"},
    };
    for (const auto& name : names)
        EXPECT_STREQ(saveResultName(name.first), name.second);
    // A value outside the enumerators listed above gets a printable placeholder, not a null
    // pointer.
    EXPECT_STREQ(saveResultName(static_cast<SaveResult>(99)), "?");
}
