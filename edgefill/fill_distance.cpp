#include <algorithm>
#include <memory>
#include <vector>

#include "distance_grid.h"
#include "fill.h"
#include "fill_neighbours.h"

namespace {

// Start of the row counters: one increment past it lands on 2^31, so a row
// without a coloured pixel ends above every true distance.
const uint32_t kNoColouredYet = 0x7FFFFFFF;

// Alpha of a filled pixel until the fill ends; any non-zero value would do.
const uint32_t kFilledWhileFilling = 0xFF000000u;

// Entries ahead of the one being filled whose surroundings are fetched early.
const size_t kPrefetchDistance = 64;

}  // namespace

DistanceGrid measureDistances(const RgbaImage& image)
{
    DistanceGrid grid;
    const uint64_t width = image.width;
    const uint64_t height = image.height;
    if (width == 0 || height == 0)
        return grid;
    grid.shift = rowStrideShift(width);
    // Left uninitialised: the forward pass writes every cell that is ever read.
    grid.cells.reset(new uint32_t[size_t(height << grid.shift)]);
    const uint32_t* pixels = image.pixels.data();

    // Along each row: forward, which also marks the coloured cells, then backward.
    for (uint64_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + y * width;
        uint32_t* cells = grid.cells.get() + (y << grid.shift);
        uint32_t counter = kNoColouredYet;
        for (uint64_t x = 0; x < width; ++x) {
            if (row[x] >> 24) {
                counter = 0;
                cells[x] = 0;
            } else {
                cells[x] = ++counter;
                ++grid.transparentCount;
            }
        }
        counter = kNoColouredYet;
        for (uint64_t x = width; x-- > 0;) {
            if (cells[x] == 0)
                counter = 0;
            else
                cells[x] = std::min(cells[x], ++counter);
        }
    }

    // Down and then up each column. Columns are independent, so they advance
    // together a row at a time, which keeps the walk in memory order.
    const uint64_t stride = uint64_t(1) << grid.shift;
    for (uint64_t y = 1; y < height; ++y) {
        const uint32_t* above = grid.cells.get() + (y - 1) * stride;
        uint32_t* cells = grid.cells.get() + y * stride;
        for (uint64_t x = 0; x < width; ++x)
            cells[x] = std::min(cells[x], above[x] + 1);
    }
    for (uint64_t y = height - 1; y-- > 0;) {
        const uint32_t* below = grid.cells.get() + (y + 1) * stride;
        uint32_t* cells = grid.cells.get() + y * stride;
        for (uint64_t x = 0; x < width; ++x)
            cells[x] = std::min(cells[x], below[x] + 1);
    }
    return grid;
}

void fillByDistance(RgbaImage& image)
{
    DistanceGrid grid = measureDistances(image);
    // Nothing to fill, or nothing to take a colour from.
    if (grid.transparentCount == 0 || grid.transparentCount == image.width * image.height)
        return;

    // Gather and sort in one: a count of each distance gives every key its slot
    // range, and a second walk in row order places each entry in its range. The
    // list is sorted by key ascending with ties in row order, which keeps the
    // fill walking memory in order instead of scattering across the image.
    std::vector<uint64_t> slot;
    for (uint64_t y = 0; y < image.height; ++y) {
        const uint32_t* cells = grid.cells.get() + (y << grid.shift);
        for (uint64_t x = 0; x < image.width; ++x) {
            if (cells[x] >= slot.size())
                slot.resize(size_t(cells[x]) + 1);
            ++slot[cells[x]];
        }
    }
    uint64_t start = 0;
    for (uint64_t key = 1; key < slot.size(); ++key) {
        uint64_t count = slot[key];
        slot[key] = start;
        start += count;
    }
    // Allocated once at its final size and left uninitialised: the placement
    // below writes every entry, and zeroing them first would cost a pass over
    // 24 bytes for each transparent pixel.
    const size_t entryCount = size_t(grid.transparentCount);
    std::unique_ptr<FillEntry[]> entries(new FillEntry[entryCount]);
    for (uint64_t y = 0; y < image.height; ++y) {
        const uint32_t* cells = grid.cells.get() + (y << grid.shift);
        for (uint64_t x = 0; x < image.width; ++x)
            if (cells[x])
                entries[slot[cells[x]]++] = {x, y, cells[x]};
    }

    // While the fill runs, a filled pixel carries alpha 255, so "coloured" is
    // read from the pixel itself: one array to fetch per neighbour instead of
    // the grid and the pixels, which matters because each distance sweeps the
    // whole image. The grid still marks every filled pixel, and the last pass
    // gives those their alpha 0 back. A transparent pixel's own colour is never
    // read, since it has alpha 0 until its turn.
    const FillGeometry g = makeFillGeometry(image.width, image.height, grid.shift);
    uint32_t* pixels = image.pixels.data();
    for (size_t i = 0, n = entryCount; i < n; ++i) {
        if (i + kPrefetchDistance < n) {
            const FillEntry& ahead = entries[i + kPrefetchDistance];
            prefetchRows(pixels + (ahead.y * image.width + ahead.x), sizeof(uint32_t) * image.width);
        }
        const FillEntry& entry = entries[i];
        NeighbourSum sum;
        forEachNeighbour(g, entry.x, entry.y, [&](uint64_t, uint64_t, size_t, size_t pixel) {
            uint32_t neighbour = pixels[pixel];
            addNeighbour(sum, neighbour, (neighbour >> 24) != 0);
        });
        pixels[entry.y * image.width + entry.x] = averageColour(sum) | kFilledWhileFilling;
    }
    for (uint64_t y = 0; y < image.height; ++y) {
        const uint32_t* cells = grid.cells.get() + (y << grid.shift);
        uint32_t* row = pixels + y * image.width;
        for (uint64_t x = 0; x < image.width; ++x)
            if (cells[x])
                row[x] &= 0x00FFFFFFu;
    }
}
