#include <memory>
#include <vector>

#include "fill.h"
#include "fill_neighbours.h"

namespace {

// Entries ahead of the one in hand whose surroundings are fetched early.
const size_t kPrefetchDistance = 16;

// Keys are counts of coloured neighbours, 1 to 8.
const uint64_t kMaxKey = 8;

// Moves the entries of `next` into `current` (empty, its storage kept from the
// last wave) sorted by key ascending, ties in list order, and leaves `next`
// empty with its storage kept. A counting sort: linear, and pixels listed
// near each other stay near each other, so the fill walks memory in order.
void sortWave(std::vector<FillEntry>& next, std::vector<FillEntry>& current)
{
    uint64_t slot[kMaxKey + 2] = {};
    for (const FillEntry& entry : next)
        ++slot[entry.key + 1];
    for (uint64_t key = 1; key <= kMaxKey + 1; ++key)
        slot[key] += slot[key - 1];
    current.resize(next.size());
    for (const FillEntry& entry : next)
        current[slot[entry.key]++] = entry;
    next.clear();
}

// Grid cell bits: coloured, and (for a transparent pixel) already listed as a
// candidate for the next wave.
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
    std::unique_ptr<uint8_t[]> grid(new uint8_t[size_t(height << g.shift)]);
    uint8_t* coloured = grid.get();
    for (uint64_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + y * width;
        uint8_t* cells = coloured + (y << g.shift);
        for (uint64_t x = 0; x < width; ++x)
            cells[x] = (row[x] >> 24) != 0 ? kColoured : 0;
    }

    // Before any fill the grid says exactly which pixels have non-zero alpha.
    std::vector<FillEntry> next;
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* cells = coloured + (y << g.shift);
        for (uint64_t x = 0; x < width; ++x) {
            if (cells[x])
                continue;
            uint64_t count = countColoured(g, coloured, x, y);
            if (count)
                next.push_back({x, y, count});
        }
    }

    std::vector<FillEntry> current;
    // Grid cells of the transparent neighbours of the pixels just filled, each
    // listed once, where it first came up: 8 bytes where an entry takes 24.
    // Listing a pixel again would only add entries that are skipped: the
    // repeats get the same key and come before the first in the next wave's
    // list, which is filled from its end.
    std::vector<uint64_t> candidates;
    const uint64_t columnMask = (uint64_t(1) << g.shift) - 1;
    while (!next.empty()) {
        sortWave(next, current);

        // Largest key first; an entry may repeat a pixel already filled.
        while (!current.empty()) {
            if (current.size() > kPrefetchDistance) {
                const FillEntry& ahead = current[current.size() - 1 - kPrefetchDistance];
                prefetchAround(g, coloured, pixels, ahead.x, ahead.y);
            }
            const FillEntry entry = current.back();
            current.pop_back();
            const size_t cell = size_t((entry.y << g.shift) | entry.x);
            if (coloured[cell] & kColoured)
                continue;
            NeighbourSum sum;
            forEachNeighbour(g, entry.x, entry.y, [&](uint64_t, uint64_t, size_t ncell, size_t npixel) {
                uint32_t state = coloured[ncell];
                addNeighbour(sum, pixels[npixel], state & kColoured);
                if (state == 0) {
                    coloured[ncell] = kListed;
                    candidates.push_back(ncell);
                }
            });
            coloured[cell] = kColoured;
            pixels[entry.y * width + entry.x] = averageColour(sum);
        }

        while (!candidates.empty()) {
            if (candidates.size() > kPrefetchDistance)
                prefetchRows(coloured + candidates[candidates.size() - 1 - kPrefetchDistance], size_t(1) << g.shift);
            const uint64_t cell = candidates.back();
            candidates.pop_back();
            if (coloured[cell] & kColoured)
                continue;
            coloured[cell] = 0;
            const uint64_t x = cell & columnMask, y = cell >> g.shift;
            next.push_back({x, y, countColoured(g, coloured, x, y)});
        }
    }
}
