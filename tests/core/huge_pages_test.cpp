/*
 * Checks memory from the huge page allocator at three levels: raw buffers, vectors growing through
 * it, and an image resized by setSize. Each test writes a known pattern and reads it back, so
 * lost, moved or unzeroed entries show. Raw buffers are released with the byte count they were
 * allocated with.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "huge_pages.h"
#include "rgba_image.h"

TEST(HugePageBuffer, WholeBufferIsUsableAndLargeOnesAreAligned)
{
    // Sizes on both sides of one huge page, and one ending 5 bytes into a fourth page.
    const size_t sizes[] = {1, 4096, kHugePageBytes - 1, kHugePageBytes, kHugePageBytes + 1, 3 * kHugePageBytes + 5};
    for (size_t bytes : sizes) {
        uint8_t* data = static_cast<uint8_t*>(allocateHugePageBuffer(bytes));
        ASSERT_NE(data, nullptr) << bytes;
        memset(data, 0xA5, bytes);  // a short buffer would show under the sanitizers
        EXPECT_EQ(data[0], 0xA5) << bytes;
        EXPECT_EQ(data[bytes - 1], 0xA5) << bytes;
#ifndef IMAGETOOLS_SANITIZE  // heap buffers there, for the guard zones
        if (bytes >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kHugePageBytes, 0u) << bytes;
        }
#endif
        releaseHugePageBuffer(data, bytes);
    }
}

TEST(HugePageBuffer, ArrayOfTooManyEntriesThrowsBadAlloc)
{
    // Eight times this count is about twice SIZE_MAX, so the byte size cannot fit in size_t.
    EXPECT_THROW(makeHugePageArray<uint64_t>(SIZE_MAX / 4), std::bad_alloc);
}

TEST(HugePageAllocator, VectorKeepsItsEntriesAsItGrowsPastAHugePage)
{
    std::vector<uint64_t, HugePageAllocator<uint64_t>> entries;
    const uint64_t count = 3 * kHugePageBytes / sizeof(uint64_t) + 7;
    for (uint64_t i = 0; i < count; ++i)
        entries.push_back(i * 2654435761u);
    ASSERT_EQ(entries.size(), count);
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(entries[i], i * 2654435761u) << i;
}

TEST(SetSize, GrowingPastAHugePageKeepsEntriesAndZeroesNewOnes)
{
    RgbaImage image;
    setSize(image, 1000, 1000);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint32_t(i);
    // Entries keep their flat index, not their x and y: entry 1000 moves from (0, 1) to (1000, 0).
    setSize(image, 1500, 1500);
    ASSERT_EQ(image.pixels.size(), 1500u * 1500u);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        ASSERT_EQ(image.pixels[i], i < 1000u * 1000u ? uint32_t(i) : 0u) << i;
}
