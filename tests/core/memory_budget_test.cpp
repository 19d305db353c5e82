// The memory a load is estimated to need, from the header alone, and the
// memory the process is found to have.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "load_bytes.h"
#include "load_image.h"
#include "memory_budget.h"
#include "test_support.h"

namespace {

uint64_t withSlack(uint64_t bytes)
{
    return bytes + bytes / 8;
}

OpenedImage opened(const Bytes& file)
{
    OpenedImage image;
    image.file = file;
    EXPECT_EQ(openImageInMemory(readingQoi(), image), LoadResult::loaded);
    return image;
}

}  // namespace

TEST(LoadPeakBytes, FromTheDeclaredSidesOfEachFormat)
{
    const Bytes png8 = declaring(encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}), 3000, 2000);
    const Bytes png16 = declaring(encodeRawPng(1, 1, 16, 6, Bytes(8, 7)), 3000, 2000);
    const Bytes qoi = encodeQoiOfOneColour(3000, 2000, rgba(1, 2, 3, 4));
    const Bytes jpeg = encodeJpeg(30, 20, Bytes(30 * 20 * 3, 99));
    // Rows stored from the top: stb's header reader answers the height negative.
    Bytes topDownBmp = encodeBmp(4, 1, std::vector<uint32_t>(4, rgba(1, 2, 3, 255)));
    for (size_t i = 0; i < 4; ++i) {
        topDownBmp[18 + i] = uint8_t(uint32_t(3000) >> (8 * i));
        topDownBmp[22 + i] = uint8_t(uint32_t(-2000) >> (8 * i));
    }
    const uint64_t pixels = 3000 * 2000;
    const struct {
        const char* what;
        Bytes file;
        uint64_t expected;
    } cases[] = {
        {"8-bit PNG: its scanlines and the RGBA result", png8, withSlack(png8.size() + 8 * pixels)},
        {"16-bit PNG: twice as wide, then reduced", png16, withSlack(png16.size() + 20 * pixels)},
        {"JPEG", jpeg, withSlack(jpeg.size() + 14 * 30 * 20)},
        {"top-down BMP", topDownBmp, withSlack(topDownBmp.size() + 12 * pixels)},
        {"QOI, read as maskforge reads it", qoi, withSlack(qoi.size() + 8 * pixels)},
        {"PNG beyond stb's own 2^30-byte limit: the decoder refuses it unallocated",
         declaring(png8, 100000, 100000), 0},
        {"PNG with a side beyond 2^24", declaring(png8, 1u << 25, 1), 0},
        {"QOI at the reader's 400-million-pixel limit", encodeQoiOfOneColour(20000, 20000, rgba(1, 2, 3, 4)), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadPeakBytes(opened(c.file), 0), c.expected) << c.what;
}

TEST(LoadPeakBytes, TheCallersWorkCountsWhenItIsLarger)
{
    const OpenedImage png = opened(declaring(encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}), 300, 200));
    EXPECT_EQ(png.width, 300u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(loadPeakBytes(png, 300 * 200 * 40), withSlack(300 * 200 * 40));
    EXPECT_EQ(loadPeakBytes(png, 1), withSlack(png.file.size() + 8 * 300 * 200));
}

// A header that declares nothing the decoder would allocate for asks nothing,
// whatever the caller's work.
TEST(LoadPeakBytes, NothingDeclaredNothingNeeded)
{
    const OpenedImage huge = opened(declaring(encodeRawPng(1, 1, 8, 6, {1, 2, 3, 4}), 100000, 100000));
    EXPECT_EQ(huge.width, 0u);
    EXPECT_EQ(loadPeakBytes(huge, UINT64_MAX / 2), 0u);
}

// In a child, so the limit binds nothing else: what the address-space limit
// leaves is what is available, give or take what the child maps meanwhile.
TEST(AvailableMemoryBytes, BoundByTheAddressSpaceLimit)
{
#ifdef IMAGETOOLS_SANITIZE
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    pid_t pid = fork();
    if (pid == 0) {
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            fclose(statm);
        }
        const uint64_t mapped = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
        const uint64_t headroom = 100ull << 20;
        struct rlimit limit = {rlim_t(mapped + headroom), rlim_t(mapped + headroom)};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        const uint64_t available = availableMemoryBytes();
        _exit(available <= headroom && available > headroom - (16ull << 20) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the figure is off the limit; 2: the limit could not be set";
}

TEST(FitsMemoryBudget, SmallNeedsPassUncheckedAndImpossibleOnesFail)
{
    EXPECT_TRUE(fitsMemoryBudget(0));
    EXPECT_TRUE(fitsMemoryBudget(kUncheckedPeakBytes - 1));
    EXPECT_FALSE(fitsMemoryBudget(UINT64_MAX - 1));  // more than any machine's memory
}
