// fill_neighbours.h - what both fills share: the notes they keep in the
// transparent pixels themselves, a pixel's up to eight neighbours, and the
// average of the coloured ones.
//
// While a fill runs, the pixels are its only per-pixel state, so that looking
// at a neighbour is one load from one array. A pixel with non-zero alpha is
// coloured: one of the image's own, or one the fill has filled, which carries
// alpha kFilledAlpha until the fill ends. A pixel with alpha 0 is still to be
// filled; its colour is never read, so its low bits hold the fill's notes on
// it (`PixelNotes`). A bit per pixel (`TransparentMap`) remembers which pixels
// were transparent, and the last pass gives them their alpha 0 back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Alpha of a filled pixel until the fill ends; any non-zero value would do.
const uint32_t kFilledAlpha = 0xFF000000u;

inline bool isColoured(uint32_t pixel)
{
    return (pixel >> 24) != 0;
}

// The notes in a transparent pixel: its count of coloured neighbours (the
// wavefront fill's key, at most 8), whether it stands in a list already, and
// the image edges it lies on, which say which neighbours exist.
namespace PixelNotes {
const uint32_t kCountMask = 0xF;
const uint32_t kListed = 1u << 4;
const uint32_t kLeftEdge = 1u << 5;
const uint32_t kRightEdge = 1u << 6;
const uint32_t kTopEdge = 1u << 7;
const uint32_t kBottomEdge = 1u << 8;
const uint32_t kEdges = kLeftEdge | kRightEdge | kTopEdge | kBottomEdge;
const unsigned kEdgeShift = 5;
}  // namespace PixelNotes

inline uint32_t edgeNotes(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
{
    using namespace PixelNotes;
    return (x == 0 ? kLeftEdge : 0) | (x + 1 == width ? kRightEdge : 0) | (y == 0 ? kTopEdge : 0) |
           (y + 1 == height ? kBottomEdge : 0);
}

// Neighbour order, row by row: (-1,-1) (0,-1) (+1,-1) (-1,0) (+1,0) (-1,+1) (0,+1) (+1,+1).
constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// For each combination of edge notes (shifted down), bit k set when neighbour k lies inside the image.
struct InsideMasks {
    uint8_t of[16];
};
constexpr InsideMasks makeInsideMasks()
{
    InsideMasks masks = {};
    for (unsigned edges = 0; edges < 16; ++edges)
        for (int k = 0; k < 8; ++k) {
            bool outside = (kNeighbourDx[k] < 0 && (edges & 1)) || (kNeighbourDx[k] > 0 && (edges & 2)) ||
                           (kNeighbourDy[k] < 0 && (edges & 4)) || (kNeighbourDy[k] > 0 && (edges & 8));
            if (!outside)
                masks.of[edges] = uint8_t(masks.of[edges] | 1u << k);
        }
    return masks;
}
constexpr InsideMasks kInside = makeInsideMasks();

// Index steps from a pixel to each of its neighbours.
struct NeighbourSteps {
    ptrdiff_t step[8];
};
inline NeighbourSteps makeNeighbourSteps(uint64_t width)
{
    NeighbourSteps s = {};
    for (int k = 0; k < 8; ++k)
        s.step[k] = kNeighbourDy[k] * ptrdiff_t(width) + kNeighbourDx[k];
    return s;
}

// Calls visit(index) for each neighbour of the pixel at `index` inside the
// image, in neighbour order; `notes` are that pixel's. Pixels off the edges
// take the fixed steps with no test.
template <typename Visit>
inline void forEachNeighbour(const NeighbourSteps& s, size_t index, uint32_t notes, Visit&& visit)
{
    const uint32_t edges = (notes & PixelNotes::kEdges) >> PixelNotes::kEdgeShift;
    if (edges == 0) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            visit(size_t(ptrdiff_t(index) + s.step[k]));
        return;
    }
    const unsigned inside = kInside.of[edges];
    for (int k = 0; k < 8; ++k)
        if (inside >> k & 1)
            visit(size_t(ptrdiff_t(index) + s.step[k]));
}

// Red and blue share one word in 16-bit lanes: eight neighbours sum to at most
// 8 * 255 = 2040 per channel, far below a lane's limit.
struct NeighbourSum {
    uint32_t redBlue = 0;
    uint32_t green = 0;
    uint32_t count = 0;
};

inline void addNeighbour(NeighbourSum& sum, uint32_t pixel)
{
    sum.redBlue += pixel & 0x00FF00FFu;
    sum.green += (pixel >> 8) & 0xFFu;
    sum.count += 1;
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
// truncating, with alpha kFilledAlpha until the fill ends.
inline uint32_t filledColour(const NeighbourSum& sum)
{
    uint32_t reciprocal = kReciprocal[sum.count];
    uint32_t red = ((sum.redBlue & 0xFFFFu) * reciprocal) >> 16;
    uint32_t green = (sum.green * reciprocal) >> 16;
    uint32_t blue = ((sum.redBlue >> 16) * reciprocal) >> 16;
    return red | green << 8 | blue << 16 | kFilledAlpha;
}

// The pixels that had alpha 0 when the fill started, one bit each.
struct TransparentMap {
    std::vector<uint64_t> bits;
    void mark(size_t index) { bits[index >> 6] |= uint64_t(1) << (index & 63); }
};

inline TransparentMap makeTransparentMap(size_t pixelCount)
{
    TransparentMap map;
    map.bits.assign((pixelCount + 63) / 64, 0);
    return map;
}

// The last pass: every filled pixel gets alpha 0, its colour kept.
inline void clearFilledAlpha(uint32_t* pixels, const TransparentMap& map)
{
    for (size_t word = 0; word < map.bits.size(); ++word)
        for (uint64_t bits = map.bits[word]; bits != 0; bits &= bits - 1)
            pixels[word * 64 + size_t(__builtin_ctzll(bits))] &= 0x00FFFFFFu;
}

// True when some pixel has non-zero alpha; without one there is nothing to fill from.
inline bool hasColouredPixel(const uint32_t* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (isColoured(pixels[i]))
            return true;
    return false;
}

// The frame both fills share: nothing to do without a coloured pixel; else
// `notedFill(steps, transparent)` fills, marking in `transparent` the pixels it
// colours, and those get alpha 0 back at the end, also when it throws part way
// (out of memory), so the caller's image keeps its alpha whatever happened.
template <typename NotedFill>
void fillWithAlphaKept(uint32_t* pixels, uint64_t width, uint64_t height, NotedFill&& notedFill)
{
    const size_t count = size_t(width * height);
    if (!hasColouredPixel(pixels, count))
        return;
    const NeighbourSteps steps = makeNeighbourSteps(width);
    TransparentMap transparent = makeTransparentMap(count);
    try {
        notedFill(steps, transparent);
    } catch (...) {
        clearFilledAlpha(pixels, transparent);  // alpha as it was, whatever the notes
        throw;
    }
    clearFilledAlpha(pixels, transparent);
}

// Coloured flags of one row of pixels, with a 0 on either side so that the
// neighbours of the first and the last pixel need no test (the scans that
// start both fills).
inline void colouredFlags(const uint32_t* row, uint64_t width, std::vector<uint8_t>& flags)
{
    flags[0] = 0;
    for (uint64_t x = 0; x < width; ++x)
        flags[x + 1] = isColoured(row[x]);
    flags[width + 1] = 0;
}

// The scan that starts both fills. Every transparent pixel, in row order, is
// marked in `transparent` and gets its edge notes with those that
// extraNotes(x, above, here, below) adds, where above, here and below are
// colouredFlags of rows y - 1, y and y + 1 (0 past the image's edges): the
// neighbour at x + dx is coloured when flags[x + 1 + dx] is set. Those whose
// notes say kListed are passed to list(index), in row order.
template <typename ExtraNotes, typename List>
void noteTransparentPixels(uint32_t* pixels, uint64_t width, uint64_t height, TransparentMap& transparent,
                           ExtraNotes extraNotes, List list)
{
    std::vector<uint8_t> above(width + 2, 0), here(width + 2, 0), below(width + 2, 0);
    colouredFlags(pixels, width, here);
    for (uint64_t y = 0; y < height; ++y) {
        uint32_t* row = pixels + y * width;
        // A row's flags are taken before its pixels get their notes.
        if (y + 1 < height)
            colouredFlags(row + width, width, below);
        else
            std::fill(below.begin(), below.end(), 0);
        for (uint64_t x = 0; x < width; ++x) {
            if (here[x + 1])
                continue;
            const uint32_t notes =
                edgeNotes(x, y, width, height) | extraNotes(x, above.data(), here.data(), below.data());
            const size_t index = size_t(y * width + x);
            row[x] = notes;
            transparent.mark(index);
            if (notes & PixelNotes::kListed)
                list(index);
        }
        above.swap(here);
        here.swap(below);
    }
}

// The fills visit pixels in their fill order, scattered over the image;
// fetching the three pixel rows around an entry some entries ahead hides most
// of that latency. Addresses are formed as integers: the rows above the top
// and below the bottom lie outside the array, and a prefetch of them is harmless.
inline void prefetchRows(const uint32_t* centre, size_t width)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(centre);
    uintptr_t row = sizeof(uint32_t) * width;
    __builtin_prefetch(reinterpret_cast<const void*>(at - row), 1);
    __builtin_prefetch(centre, 1);
    __builtin_prefetch(reinterpret_cast<const void*>(at + row), 1);
}
