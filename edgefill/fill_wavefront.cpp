#include <algorithm>
#include <memory>
#include <vector>

#include "fill.h"
#include "fill_neighbours.h"
#include "huge_pages.h"

namespace {

// Entries ahead of the one in hand whose surroundings are fetched early.
const size_t kPrefetchDistance = 32;

// Keys are counts of coloured neighbours, 1 to 8.
const uint64_t kMaxKey = 8;

// A list entry in one word: the pixel's grid cell, (y << shift) | x, with the
// key in the top bits. A grid that large could not be allocated, and a third
// of FillEntry's size is a third of the lists' memory traffic.
using WaveEntry = uint64_t;
using WaveList = std::vector<WaveEntry, HugePageAllocator<WaveEntry>>;
const unsigned kKeyShift = 60;
const WaveEntry kCellMask = (WaveEntry(1) << kKeyShift) - 1;

WaveEntry waveEntry(size_t cell, uint64_t key)
{
    return WaveEntry(cell) | key << kKeyShift;
}

// The wave being filled, taken from the back. The sort writes every entry, so
// its storage grows uninitialised instead of being zeroed for each wave.
struct SortedWave {
    HugePageArray<WaveEntry> entries;
    size_t capacity = 0;
    size_t size = 0;
};

// Moves the entries of `next` into `current` (empty, its storage kept from the
// last wave) sorted by key ascending, ties in list order, and leaves `next`
// empty with its storage kept. A counting sort: linear, and pixels listed
// near each other stay near each other, so the fill walks memory in order.
void sortWave(WaveList& next, SortedWave& current)
{
    uint64_t slot[kMaxKey + 2] = {};
    for (WaveEntry entry : next)
        ++slot[(entry >> kKeyShift) + 1];
    for (uint64_t key = 1; key <= kMaxKey + 1; ++key)
        slot[key] += slot[key - 1];
    if (next.size() > current.capacity) {
        current.entries.reset();  // released before the larger one is taken
        current.capacity = std::max(next.size(), 2 * current.capacity);
        current.entries = makeHugePageArray<WaveEntry>(current.capacity);
    }
    current.size = next.size();
    for (WaveEntry entry : next)
        current.entries[slot[entry >> kKeyShift]++] = entry;
    next.clear();
}

// Grid cells: bit 0 says coloured; a transparent pixel already in the next
// wave's list is marked so that it is listed once.
const uint8_t kColoured = 1;
const uint8_t kListed = 2;

// Coloured neighbours of (x, y) by the grid.
uint64_t countColoured(const FillGeometry& g, const uint8_t* coloured, uint64_t x, uint64_t y)
{
    uint64_t count = 0;
    forEachNeighbour(g, x, y, [&](uint64_t, uint64_t, size_t cell, size_t) { count += coloured[cell] & kColoured; });
    return count;
}

}  // namespace

void fillByWavefront(RgbaImage& image)
{
    const uint64_t width = image.width;
    const uint64_t height = image.height;
    if (width == 0 || height == 0)
        return;
    const FillGeometry g = makeFillGeometry(width, height, rowStrideShift(width));
    uint32_t* pixels = image.pixels.data();

    // Left uninitialised: the scan writes every cell that is ever read.
    HugePageArray<uint8_t> grid = makeHugePageArray<uint8_t>(size_t(height << g.shift));
    uint8_t* coloured = grid.get();
    for (uint64_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + y * width;
        uint8_t* cells = coloured + (y << g.shift);
        for (uint64_t x = 0; x < width; ++x)
            cells[x] = (row[x] >> 24) != 0;
    }

    // Before any fill the grid says exactly which pixels have non-zero alpha.
    WaveList next;
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* cells = coloured + (y << g.shift);
        for (uint64_t x = 0; x < width; ++x) {
            if (cells[x])
                continue;
            uint64_t count = countColoured(g, coloured, x, y);
            if (count)
                next.push_back(waveEntry((y << g.shift) | x, count));
        }
    }

    const uint64_t xMask = (uint64_t(1) << g.shift) - 1;
    SortedWave current;
    WaveList candidates;
    while (!next.empty()) {
        sortWave(next, current);

        // Largest key first; an entry may repeat a pixel already filled.
        while (current.size > 0) {
            if (current.size > kPrefetchDistance) {
                const size_t ahead = current.entries[current.size - 1 - kPrefetchDistance] & kCellMask;
                prefetchAround(g, coloured, pixels, ahead & xMask, ahead >> g.shift);
            }
            const size_t cell = current.entries[--current.size] & kCellMask;
            if (coloured[cell] & kColoured)
                continue;
            const uint64_t x = cell & xMask, y = cell >> g.shift;
            NeighbourSum sum;
            forEachNeighbour(g, x, y, [&](uint64_t, uint64_t, size_t ncell, size_t npixel) {
                uint32_t isColoured = coloured[ncell] & kColoured;
                addNeighbour(sum, pixels[npixel], isColoured);
                if (!isColoured)
                    candidates.push_back(ncell);
            });
            coloured[cell] = kColoured;
            pixels[y * width + x] = averageColour(sum);
        }

        // A pixel is usually a candidate of several neighbours, and its key is
        // the same each time (nothing is filled meanwhile). Taken from the back
        // each sighting would be listed and only the one from the front-most
        // would ever be filled (the later ones find it coloured); listing just
        // that one, in the same place, changes nothing but the work. So: walk
        // forward, list each pixel at its first sighting, then reverse.
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (i + kPrefetchDistance < candidates.size())
                prefetchRows(coloured + candidates[i + kPrefetchDistance], size_t(1) << g.shift);
            const size_t cell = candidates[i];
            if (coloured[cell])
                continue;
            coloured[cell] = kListed;  // filled, so cleared, in the next wave
            next.push_back(waveEntry(cell, countColoured(g, coloured, cell & xMask, cell >> g.shift)));
        }
        candidates.clear();
        std::reverse(next.begin(), next.end());
    }
}
