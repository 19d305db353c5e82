// The distance fill's keys: city-block distances to the nearest pixel with
// non-zero alpha, read from the grid it sorts by.
#include <vector>

#include <gtest/gtest.h>

#include "distance_grid.h"
#include "test_support.h"

namespace {

const uint32_t kOpaque = rgba(1, 2, 3, 255);

// The grid's cells, row-major without the stride's padding.
std::vector<uint32_t> keysOf(uint64_t width, uint64_t height, const std::vector<uint32_t>& pixels)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels = pixels;
    DistanceGrid grid = measureDistances(image);
    std::vector<uint32_t> keys;
    // Cell (x, y) sits at (y << shift) | x, so the loop stops at width and leaves any padding
    // cells out. The result then lines up with the flat lists in the cases.
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
            keys.push_back(grid.cells[(y << grid.shift) | x]);
    return keys;
}

TEST(DistanceKeys, CityBlockDistanceToTheNearestColouredPixel)
{
    // The last case stacks small offsets on this base. In a row of four the edge cells hold the
    // base and the inner two hold one more, and both rows come out alike because a step between
    // rows adds one and so never lowers a key.
    const uint32_t noColour = 0x80000000;  // above every true distance
    const struct {
        const char* what;
        uint64_t width, height;
        std::vector<uint32_t> pixels, keys;
    } cases[] = {
        {"between two coloured ends", 5, 1, {kOpaque, 0, 0, 0, kOpaque}, {0, 1, 2, 1, 0}},
        {"the first row and column get true distances", 3, 2, {0, 0, kOpaque, 0, 0, 0}, {2, 1, 0, 3, 2, 1}},
        {"a diagonal neighbour is two steps away", 2, 2, {kOpaque, 0, 0, 0}, {0, 1, 1, 2}},
        {"semi-transparent counts as coloured", 4, 1, {0, rgba(0, 0, 0, 1), 0, 0}, {1, 0, 1, 2}},
        {"steps down and up columns", 1, 5, {0, 0, 0, kOpaque, 0}, {3, 2, 1, 0, 1}},
        {"no coloured pixel: distance to the nearer side edge", 4, 2, {0, 0, 0, 0, 0, 0, 0, 0},
         {noColour, noColour + 1, noColour + 1, noColour, noColour, noColour + 1, noColour + 1, noColour}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(c.width, c.height, c.pixels), c.keys) << c.what;
}

TEST(DistanceKeys, CountsTheTransparentPixels)
{
    RgbaImage image;
    image.width = 3;
    image.height = 2;
    // Four pixels have alpha 0. The fourth, rgba(5, 5, 5, 0), has a colour of its own and still
    // counts as transparent.
    image.pixels = {0, kOpaque, 0, rgba(5, 5, 5, 0), kOpaque, 0};
    EXPECT_EQ(measureDistances(image).transparentCount, 4u);
    // An image without pixels must give a null cell array, so callers may not index it.
    image.width = image.height = 0;
    image.pixels.clear();
    DistanceGrid empty = measureDistances(image);
    EXPECT_EQ(empty.transparentCount, 0u);
    EXPECT_EQ(empty.cells, nullptr);
}

}  // namespace
