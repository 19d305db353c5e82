// maskforge's pipeline (generateMask) on an arbitrary small image with an
// arbitrary scale, radius and sigma. Input: width and height (a byte each, 0 to
// 64), scale (4 bytes, a float), radius (4 bytes, a signed 32-bit integer, any
// value: the blur's memory grows with it whatever the sides), sigma (4 bytes,
// a float, any value: the command line passes NaN or infinity through), then
// 4 bytes (R, G, B, A) per pixel; pixels past the end of the input are 0.
//
// Checked: no allocation takes the memory generateMask holds past
// maskPeakBytes, its estimate (which maskforge weighs before it decodes
// anything); the canvas sides are the next powers of two of the scaled sides
// (0 for a zero side); every pixel has colour 240, 240, 240; alpha is 0
// outside the centred mask area; without resampling or blur the alpha is
// exactly 255 for covered pixels and 0 for the others; and an image with no
// covered pixel gives a fully transparent canvas whatever the scale, radius
// and sigma.
//
// Each run is kept short and small: memory past kFuzzMemoryBytes is refused
// (std::bad_alloc, which generateMask passes on with the image emptied, as
// maskforge's budget would have refused the run), and a blur of many taps
// runs on fewer cells (kMaxBlurWork). So a radius of 2^31 - 1 costs one
// refused request for its kernel, checked against the estimate first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz_support.h"
#include "mask.h"
#include "rgba_image.h"

namespace {

const uint64_t kMaxSide = 64;
// Scaled sides stay at most this, so each run is quick.
const float kMaxScaledSide = 256.0f;
// The most a run may allocate at once, the input image included.
const int64_t kFuzzMemoryBytes = int64_t(4) << 20;
// Mask cells times blur taps at most: the blur's multiply-adds in each pass.
const uint64_t kMaxBlurWork = uint64_t(1) << 20;

// The memory this thread's counted allocations hold, and what they may hold.
struct AllocationCount {
    bool counting = false;
    int64_t live = 0;
    int64_t estimate = 0;  // a request past it fails the run
    int64_t cap = 0;       // a request past it throws std::bad_alloc
};
thread_local AllocationCount allocations;

// Each block starts with its size and whether it was counted, in a header
// that keeps the caller's part as aligned as malloc's.
struct alignas(alignof(std::max_align_t)) BlockHeader {
    size_t size;
    bool counted;
};

// Not inlined, so that every call is one that valgrind can put its own
// allocator in place of, or none is.
__attribute__((noinline)) void* allocate(size_t size, bool mayThrow)
{
    AllocationCount& count = allocations;
    if (count.counting) {
        if (count.live + int64_t(size) > count.estimate) {
            fprintf(stderr, "allocation of %zu bytes with %lld live passes maskPeakBytes %lld\n", size,
                    static_cast<long long>(count.live), static_cast<long long>(count.estimate));
            abort();
        }
        if (count.live + int64_t(size) > count.cap) {
            if (mayThrow)
                throw std::bad_alloc();
            return nullptr;
        }
    }
    auto* header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
    if (!header) {
        if (mayThrow)
            throw std::bad_alloc();
        return nullptr;
    }
    header->size = size;
    header->counted = count.counting;
    if (count.counting)
        count.live += int64_t(size);
    return header + 1;
}

__attribute__((noinline)) void release(void* block)
{
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->counted)
        allocations.live -= int64_t(header->size);
    free(header);
}


uint32_t uint32FromBytes(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float floatFromBytes(const uint8_t* b)
{
    const uint32_t bits = uint32FromBytes(b);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t int32FromBytes(const uint8_t* b)
{
    const uint32_t bits = uint32FromBytes(b);
    int32_t value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// maskforge refuses a negative, NaN or infinite scale before loading. Raw bits
// that give one, or too large an output, are read instead as a fixed-point
// scale from 0 to 16 in steps of 1/4096 (4096 being exactly 1).
float usableScale(const uint8_t* b, uint64_t longestSide)
{
    float scale = floatFromBytes(b);
    if (std::isfinite(scale) && scale >= 0.0f && float(longestSide) * scale + 0.0001f <= kMaxScaledSide)
        return scale;
    scale = float(uint32_t(b[0]) | uint32_t(b[1] & 0x0F) << 8) / 4096.0f;
    return scale * float(longestSide) <= kMaxScaledSide - 1.0f ? scale : 1.0f;
}

// Whether allocations reach allocate() at all: under valgrind, which puts its
// own allocator in place of every operator new, they do not, and nothing can
// be counted or refused.
bool countsAllocations()
{
    static const bool counts = [] {
        AllocationCount& count = allocations;
        count = {true, 0, INT64_MAX, INT64_MAX};
        void* probe = ::operator new(1);
        const bool counted = count.live == 1;
        ::operator delete(probe);
        count = {};
        return counted;
    }();
    return counts;
}

// The cells the mask will have, as generateMask scales the sides.
uint64_t maskCells(uint64_t width, uint64_t height, float scale)
{
    const uint64_t w = scale == 1.0f ? width : scaledSide(width, scale);
    const uint64_t h = scale == 1.0f ? height : scaledSide(height, scale);
    return w * h;
}

}  // namespace

// Every allocation of the target's own code goes through the count; none of
// these is inlined into its callers either (see allocate).
#define FUZZ_ALLOCATION __attribute__((noinline))
FUZZ_ALLOCATION void* operator new(size_t size) { return allocate(size, true); }
FUZZ_ALLOCATION void* operator new[](size_t size) { return allocate(size, true); }
FUZZ_ALLOCATION void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
FUZZ_ALLOCATION void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
FUZZ_ALLOCATION void operator delete(void* block) noexcept { release(block); }
FUZZ_ALLOCATION void operator delete[](void* block) noexcept { release(block); }
FUZZ_ALLOCATION void operator delete(void* block, size_t) noexcept { release(block); }
FUZZ_ALLOCATION void operator delete[](void* block, size_t) noexcept { release(block); }
FUZZ_ALLOCATION void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
FUZZ_ALLOCATION void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t headerSize = 14;
    if (size < headerSize)
        return 0;
    uint64_t width = data[0] % (kMaxSide + 1), height = data[1] % (kMaxSide + 1);
    float scale = usableScale(data + 2, width > height ? width : height);
    const int32_t radius = int32FromBytes(data + 6);
    const float sigma = floatFromBytes(data + 10);

    // A blur of many taps gets fewer cells: the larger side halved, and at
    // 1 x 1 no resampling, until its work is small.
    const uint64_t taps = radius > 0 ? 2 * uint64_t(radius) + 1 : 1;
    while (maskCells(width, height, scale) > kMaxBlurWork / taps && (width > 1 || height > 1))
        (width > height ? width : height) /= 2;
    if (maskCells(width, height, scale) > kMaxBlurWork / taps)
        scale = 1.0f;

    const size_t available = (size - headerSize) / 4;
    auto inputPixel = [&](uint64_t i) { return i < available ? pixelFromBytes(data + headerSize + 4 * i) : 0u; };
    bool anyCovered = false;
    for (uint64_t i = 0; i < width * height; ++i)
        anyCovered |= isCovered(inputPixel(i));

    const int64_t estimate = int64_t(maskPeakBytes(width, height, radius, scale));
    if (!countsAllocations() && estimate > kFuzzMemoryBytes)
        return 0;  // nothing would refuse it here; maskforge's budget would
    AllocationCount& count = allocations;
    count = {countsAllocations(), 0, estimate, kFuzzMemoryBytes};
    RgbaImage image;
    bool refused = false;
    try {
        setSize(image, width, height);
        for (uint64_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = inputPixel(i);
        generateMask(image, radius, sigma, scale);
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    count.counting = false;
    if (refused) {
        // Only the cap refuses, and only past what the estimate allowed for.
        FUZZ_CHECK(count.estimate > kFuzzMemoryBytes);
        FUZZ_CHECK(image.width == 0 && image.height == 0 && image.pixels.empty());
        return 0;
    }

    uint64_t maskWidth = scale == 1.0f ? width : scaledSide(width, scale);
    uint64_t maskHeight = scale == 1.0f ? height : scaledSide(height, scale);
    if (maskWidth == 0 || maskHeight == 0)
        maskWidth = maskHeight = 0;
    FUZZ_CHECK(image.width == nextPowerOfTwo(uint32_t(maskWidth)));
    FUZZ_CHECK(image.height == nextPowerOfTwo(uint32_t(maskHeight)));
    FUZZ_CHECK((image.width & (image.width - 1)) == 0 && (image.height & (image.height - 1)) == 0);
    FUZZ_CHECK(image.pixels.size() == image.width * image.height);

    const uint64_t offsetX = (image.width - maskWidth) / 2, offsetY = (image.height - maskHeight) / 2;
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[y * image.width + x];
            uint32_t alpha = p >> 24;
            FUZZ_CHECK((p & 0x00FFFFFFu) == kCanvasBackground);
            bool inside = x >= offsetX && x - offsetX < maskWidth && y >= offsetY && y - offsetY < maskHeight;
            if (!inside || !anyCovered)
                FUZZ_CHECK(alpha == 0);
            else if (scale == 1.0f && radius <= 0)
                FUZZ_CHECK(alpha == (isCovered(inputPixel((y - offsetY) * width + (x - offsetX))) ? 255u : 0u));
        }
    return 0;
}
