// The reason a load gives, for each way a file can fail to load, and the
// header phase's answer before anything is decoded.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "load_image.h"
#include "test_support.h"

namespace {

void putBigEndian32(Bytes& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A PNG with an acTL chunk before its image data: an APNG.
Bytes apng()
{
    Bytes actl(8, 0);
    putBigEndian32(actl, 0, 2);  // frames
    return encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}, {{"acTL", actl}});
}

// A PNG whose IHDR declares width x height (its CRC made right again) but
// whose data holds one pixel.
Bytes pngDeclaring(uint32_t width, uint32_t height)
{
    return declaring(encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}), width, height);
}

}  // namespace

TEST(LoadResult, SaysWhyAFileDidNotLoad)
{
    Bytes flipped = encodePng(2, 2, std::vector<uint32_t>(4, rgba(1, 2, 3, 4)));
    flipped[flipped.size() - 20] ^= 0x01;
    const Bytes animation = apng();
    const struct {
        const char* name;
        Bytes bytes;
        bool refuseAnimation;
        LoadResult expected;
    } cases[] = {
        {"a PNG", encodePng(1, 1, {rgba(1, 2, 3, 4)}), true, LoadResult::loaded},
        {"empty", {}, false, LoadResult::notAnImage},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false, LoadResult::notAnImage},
        {"a PNG with a flipped bit", flipped, false, LoadResult::damaged},
        {"a PNG cut inside its image data", Bytes(flipped.begin(), flipped.end() - 20), false, LoadResult::damaged},
        {"an APNG, animations refused", animation, true, LoadResult::animated},
        {"an APNG, its first frame read", animation, false, LoadResult::loaded},
        // A damaged animation is an animation first: nothing of it is read.
        {"a damaged APNG, animations refused", Bytes(animation.begin(), animation.end() - 5), true, LoadResult::animated},
        {"a PNG beyond stb's own limits", pngDeclaring(100000, 100000), false, LoadResult::damaged},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeBytes(dir.file("input"), c.bytes);
        LoadOptions options;
        options.refuseAnimation = c.refuseAnimation;
        RgbaImage image;
        EXPECT_EQ(loadImage(image, dir.file("input").c_str(), options), c.expected) << c.name;
        EXPECT_EQ(image.pixels.empty(), c.expected != LoadResult::loaded) << c.name;
    }
    RgbaImage image;
    EXPECT_EQ(loadImage(image, dir.file("missing.png").c_str()), LoadResult::cannotOpen);
    EXPECT_EQ(loadImage(image, dir.path.c_str()), LoadResult::cannotOpen);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    EXPECT_EQ(loadImage(image, dir.file("pipe").c_str()), LoadResult::cannotOpen);
}

// The header phase declares the sides and reads no pixel: a 16384 x 8192 PNG
// whose data holds one pixel opens, with its declared sides.
TEST(OpenImage, DeclaresTheHeadersSidesBeforeDecoding)
{
    TempDir dir;
    writeBytes(dir.file("large.png"), pngDeclaring(16384, 8192));
    OpenedImage opened;
    ASSERT_EQ(openImage(dir.file("large.png").c_str(), LoadOptions(), opened), LoadResult::loaded);
    EXPECT_EQ(opened.width, 16384u);
    EXPECT_EQ(opened.height, 8192u);
    EXPECT_GT(opened.decodePeakBytes, uint64_t(16384) * 8192 * 8);
    RgbaImage image;
    EXPECT_EQ(decodeImage(opened, image), LoadResult::damaged);
    EXPECT_TRUE(opened.file.empty());
}

// In a child, so that the address-space limit binds nothing else: that PNG's
// decode alone needs more than 256 MiB, so loadImage refuses it unread.
TEST(LoadResult, OverBudgetWhenTheDecodeNeedsMoreThanThereIs)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    writeBytes(dir.file("large.png"), pngDeclaring(16384, 8192));
    writeBytes(dir.file("small.png"), pngDeclaring(1024, 1024));
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit = {rlim_t(256) << 20, rlim_t(256) << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        RgbaImage image;
        if (loadImage(image, dir.file("large.png").c_str()) != LoadResult::overBudget)
            _exit(1);
        // Within the budget, the same file's lack of data is found by decoding.
        _exit(loadImage(image, dir.file("small.png").c_str()) == LoadResult::damaged ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the large file was not overBudget; 2: the small one not damaged";
}

// One name per result, the enumerator's own (the load outcomes table is
// written in them), and the text the tools print before a refused file's path.
TEST(LoadResult, NamesAndRefusalTextOfEveryResult)
{
    const struct {
        LoadResult result;
        const char* name;
        const char* refusal;
    } cases[] = {
        {LoadResult::loaded, "loaded", nullptr},  // no refusal
        {LoadResult::cannotOpen, "cannotOpen", "File not processed: "},
        {LoadResult::notAnImage, "notAnImage", "File not processed: "},
        {LoadResult::damaged, "damaged", "File not processed: "},
        {LoadResult::animated, "animated", "File not processed: "},
        {LoadResult::overBudget, "overBudget", "Out of memory, file not processed: "},
        {LoadResult::outOfMemory, "outOfMemory", "Out of memory, file not processed: "},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(loadResultName(c.result), c.name);
        if (c.refusal) {
            EXPECT_STREQ(loadRefusalText(c.result), c.refusal) << c.name;
        }
    }
    EXPECT_STREQ(loadResultName(static_cast<LoadResult>(99)), "?");
}
