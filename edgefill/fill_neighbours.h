// fill_neighbours.h - what both fills do around one pixel: visit its up to
// eight neighbours and average the coloured ones.
#pragma once

#include <cstddef>
#include <cstdint>

// Neighbour order, row by row: (-1,-1) (0,-1) (+1,-1) (-1,0) (+1,0) (-1,+1) (0,+1) (+1,+1).
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// An image's sides with its grid's row stride, and the index steps to each
// neighbour in the grid and in the pixels.
struct FillGeometry {
    uint64_t width;
    uint64_t height;
    unsigned shift;
    ptrdiff_t cellStep[8];
    ptrdiff_t pixelStep[8];
};

inline FillGeometry makeFillGeometry(uint64_t width, uint64_t height, unsigned shift)
{
    FillGeometry g = {width, height, shift, {}, {}};
    for (int k = 0; k < 8; ++k) {
        g.cellStep[k] = kNeighbourDy[k] * (ptrdiff_t(1) << shift) + kNeighbourDx[k];
        g.pixelStep[k] = kNeighbourDy[k] * ptrdiff_t(width) + kNeighbourDx[k];
    }
    return g;
}

// Calls visit(nx, ny, cell, pixel) for each neighbour of (x, y) inside the
// image, in neighbour order. Pixels off the border take the fixed steps with no
// bounds test; border pixels test each neighbour (an unsigned wrap past 0 fails
// the same comparison as a step past the far side).
template <typename Visit>
inline void forEachNeighbour(const FillGeometry& g, uint64_t x, uint64_t y, Visit&& visit)
{
    if (x - 1 < g.width - 2 && y - 1 < g.height - 2) {
        size_t cell = (y << g.shift) | x;
        size_t pixel = y * g.width + x;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            visit(x + kNeighbourDx[k], y + kNeighbourDy[k], cell + g.cellStep[k], pixel + g.pixelStep[k]);
        return;
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        uint64_t nx = x + kNeighbourDx[k];
        uint64_t ny = y + kNeighbourDy[k];
        if (nx < g.width && ny < g.height)
            visit(nx, ny, size_t((ny << g.shift) | nx), size_t(ny * g.width + nx));
    }
}

// Red and blue share one word in 16-bit lanes: eight neighbours sum to at most
// 8 * 255 = 2040 per channel, far below a lane's limit.
struct NeighbourSum {
    uint32_t redBlue = 0;
    uint32_t green = 0;
    uint32_t count = 0;
};

// Adds `pixel` when `coloured` is 1 and nothing when it is 0, without a branch.
inline void addNeighbour(NeighbourSum& sum, uint32_t pixel, uint32_t coloured)
{
    uint32_t mask = 0u - coloured;
    sum.redBlue += pixel & 0x00FF00FFu & mask;
    sum.green += (pixel >> 8) & 0xFFu & mask;
    sum.count += coloured;
}

// (x * kReciprocal[n]) >> 16 is x / n for every x <= 2040 and n from 1 to 8;
// a multiplication instead of three integer divisions per pixel.
constexpr uint32_t kReciprocal[9] = {0, 65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192};

constexpr bool reciprocalsExact()
{
    for (uint32_t n = 1; n <= 8; ++n)
        for (uint32_t x = 0; x <= 8 * 255; ++x)
            if ((x * kReciprocal[n]) >> 16 != x / n)
                return false;
    return true;
}
static_assert(reciprocalsExact(), "a reciprocal does not divide exactly");

// The filled pixel: each channel's sum divided by the count (1 to 8),
// truncating, and alpha 0.
inline uint32_t averageColour(const NeighbourSum& sum)
{
    uint32_t reciprocal = kReciprocal[sum.count];
    uint32_t red = ((sum.redBlue & 0xFFFFu) * reciprocal) >> 16;
    uint32_t green = (sum.green * reciprocal) >> 16;
    uint32_t blue = ((sum.redBlue >> 16) * reciprocal) >> 16;
    return red | green << 8 | blue << 16;
}

// The fills visit pixels in key order, scattered over the image; fetching the
// three grid rows and three pixel rows around an entry a few entries ahead
// hides most of that latency.
// Addresses are formed as integers: the rows above the top and below the
// bottom lie outside the arrays, and a prefetch of them is harmless.
inline void prefetchRows(const void* centre, size_t rowBytes)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(centre);
    __builtin_prefetch(reinterpret_cast<const void*>(at - rowBytes), 1);
    __builtin_prefetch(centre, 1);
    __builtin_prefetch(reinterpret_cast<const void*>(at + rowBytes), 1);
}

template <typename Cell>
inline void prefetchAround(const FillGeometry& g, const Cell* cells, const uint32_t* pixels, uint64_t x, uint64_t y)
{
    prefetchRows(cells + ((y << g.shift) | x), sizeof(Cell) << g.shift);
    prefetchRows(pixels + (y * g.width + x), sizeof(uint32_t) * g.width);
}
