// reference_fills.h - the two fills as they are described, step by step and
// slowly: a grid of one cell per pixel on the power-of-two row stride, lists
// of FillEntry, and stable sorts by key, which take ties in list order (the
// order the fills take). The fills must give these results byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fill.h"

namespace reference {

// Calls visit(nx, ny) for the neighbours of (x, y) inside the image, row by row.
template <typename Visit>
void forEachNeighbourOf(const RgbaImage& image, uint64_t x, uint64_t y, Visit visit)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint64_t nx = x + uint64_t(int64_t(dx)), ny = y + uint64_t(int64_t(dy));  // past 0 wraps outside
            if ((dx != 0 || dy != 0) && nx < image.width && ny < image.height)
                visit(nx, ny);
        }
}

inline uint32_t& pixelAt(RgbaImage& image, uint64_t x, uint64_t y)
{
    return image.pixels[size_t(y * image.width + x)];
}

// The truncated average red, green and blue of the neighbours that `isColoured`
// says are coloured, with alpha 0.
template <typename IsColoured>
uint32_t averageOfColoured(RgbaImage& image, uint64_t x, uint64_t y, IsColoured isColoured)
{
    uint32_t sum[3] = {0, 0, 0}, n = 0;
    forEachNeighbourOf(image, x, y, [&](uint64_t nx, uint64_t ny) {
        if (!isColoured(nx, ny))
            return;
        const uint32_t p = pixelAt(image, nx, ny);
        for (int c = 0; c < 3; ++c)
            sum[c] += (p >> (8 * c)) & 0xFF;
        ++n;
    });
    return sum[0] / n | (sum[1] / n) << 8 | (sum[2] / n) << 16;
}

inline bool anyColoured(const RgbaImage& image)
{
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

inline void sortByKey(std::vector<FillEntry>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const FillEntry& a, const FillEntry& b) { return a.key < b.key; });
}

// Waves outward from the coloured region, each sorted by its count of coloured
// neighbours and filled from the largest key; transparent neighbours met while
// filling are the candidates of the next wave.
inline void wavefrontFill(RgbaImage& image)
{
    if (!anyColoured(image))
        return;
    const unsigned shift = rowStrideShift(image.width);
    std::vector<uint8_t> grid(size_t(image.height << shift));
    auto coloured = [&](uint64_t x, uint64_t y) -> uint8_t& { return grid[size_t((y << shift) | x)]; };
    auto alphaNonZero = [&](uint64_t x, uint64_t y) { return (pixelAt(image, x, y) >> 24) != 0; };

    std::vector<FillEntry> next, current, candidates;
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x) {
            coloured(x, y) = alphaNonZero(x, y);
            if (coloured(x, y))
                continue;
            uint64_t count = 0;
            forEachNeighbourOf(image, x, y, [&](uint64_t nx, uint64_t ny) { count += alphaNonZero(nx, ny); });
            if (count)
                next.push_back({x, y, count});
        }
    while (!next.empty()) {
        sortByKey(next);
        std::swap(next, current);
        while (!current.empty()) {
            const FillEntry e = current.back();
            current.pop_back();
            if (coloured(e.x, e.y))
                continue;
            forEachNeighbourOf(image, e.x, e.y, [&](uint64_t nx, uint64_t ny) {
                if (!coloured(nx, ny))
                    candidates.push_back({nx, ny, 0});
            });
            pixelAt(image, e.x, e.y) =
                averageOfColoured(image, e.x, e.y, [&](uint64_t nx, uint64_t ny) { return coloured(nx, ny) != 0; });
            coloured(e.x, e.y) = 1;
        }
        while (!candidates.empty()) {
            const FillEntry e = candidates.back();
            candidates.pop_back();
            if (coloured(e.x, e.y))
                continue;
            uint64_t count = 0;
            forEachNeighbourOf(image, e.x, e.y, [&](uint64_t nx, uint64_t ny) { count += coloured(nx, ny); });
            next.push_back({e.x, e.y, count});
        }
    }
}

// Ascending city-block distance to the nearest coloured pixel (row and column
// passes over a grid of distances), ties in row order.
inline void distanceFill(RgbaImage& image)
{
    if (!anyColoured(image))
        return;
    const unsigned shift = rowStrideShift(image.width);
    std::vector<uint32_t> grid(size_t(image.height << shift));
    auto cell = [&](uint64_t x, uint64_t y) -> uint32_t& { return grid[size_t((y << shift) | x)]; };
    for (uint64_t y = 0; y < image.height; ++y) {
        uint32_t counter = 0x7FFFFFFF;
        for (uint64_t x = 0; x < image.width; ++x) {
            const bool transparent = (pixelAt(image, x, y) >> 24) == 0;
            counter = transparent ? counter + 1 : 0;
            cell(x, y) = counter;
        }
        counter = 0x7FFFFFFF;
        for (uint64_t x = image.width; x-- > 0;) {
            counter = cell(x, y) == 0 ? 0 : counter + 1;
            cell(x, y) = std::min(cell(x, y), counter);
        }
    }
    for (uint64_t x = 0; x < image.width; ++x) {
        for (uint64_t y = 1; y < image.height; ++y)
            cell(x, y) = std::min(cell(x, y), cell(x, y - 1) + 1);
        for (uint64_t y = image.height - 1; y-- > 0;)
            cell(x, y) = std::min(cell(x, y), cell(x, y + 1) + 1);
    }
    std::vector<FillEntry> entries;
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x)
            if (cell(x, y))
                entries.push_back({x, y, cell(x, y)});
    sortByKey(entries);
    for (const FillEntry& e : entries) {
        pixelAt(image, e.x, e.y) =
            averageOfColoured(image, e.x, e.y, [&](uint64_t nx, uint64_t ny) { return cell(nx, ny) == 0; });
        cell(e.x, e.y) = 0;
    }
}

}  // namespace reference
