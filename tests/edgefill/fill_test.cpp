// Both fills: the small images whose results are fixed, and the properties
// that hold on any image whatever order ties are taken in.
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill.h"
#include "image_of.h"
#include "test_support.h"

namespace {

using Fill = void (*)(RgbaImage&);

struct NamedFill {
    const char* name;
    Fill fill;
};

void PrintTo(const NamedFill& f, std::ostream* os)
{
    *os << f.name;
}

const NamedFill kFills[] = {{"wavefront", fillByWavefront}, {"distance", fillByDistance}};

uint32_t channel(uint32_t pixel, int c)
{
    return (pixel >> (8 * c)) & 0xFF;
}

class BothFills : public testing::TestWithParam<NamedFill> {};

INSTANTIATE_TEST_SUITE_P(Fills, BothFills, testing::ValuesIn(kFills),
                         [](const testing::TestParamInfo<NamedFill>& fill) { return std::string(fill.param.name); });

struct FixedCase {
    const char* what;
    uint64_t width, height;
    std::vector<uint32_t> before, after;
};

// Results that no tie order can change.
TEST_P(BothFills, FixedResults)
{
    const uint32_t red = rgba(200, 0, 0, 255), blue = rgba(0, 0, 200, 255);
    const FixedCase cases[] = {
        {"any non-zero alpha counts, unweighted; the average truncates", 3, 1,
         {rgba(10, 20, 30, 255), rgba(0, 0, 0, 0), rgba(41, 0, 0, 128)},
         {rgba(10, 20, 30, 255), rgba(25, 10, 15, 0), rgba(41, 0, 0, 128)}},
        {"outward from both ends, the middle last", 5, 1,
         {rgba(100, 0, 0, 255), 0, 0, 0, rgba(0, 0, 200, 255)},
         {rgba(100, 0, 0, 255), rgba(100, 0, 0, 0), rgba(50, 0, 100, 0), rgba(0, 0, 200, 0), rgba(0, 0, 200, 255)}},
        // The corner's only coloured neighbour at the start is the diagonal centre.
        {"a diagonal neighbour enters the average", 3, 3,
         {red, red, red, red, blue, 0, red, 0, 0},
         {red, red, red, red, blue, rgba(133, 0, 66, 0), red, rgba(133, 0, 66, 0), rgba(88, 0, 110, 0)}},
        {"a single column", 1, 4,
         {0, rgba(9, 8, 7, 1), 0, 0},
         {rgba(9, 8, 7, 0), rgba(9, 8, 7, 1), rgba(9, 8, 7, 0), rgba(9, 8, 7, 0)}},
    };
    for (const FixedCase& c : cases) {
        RgbaImage image = imageOf(c.width, c.height, c.before);
        GetParam().fill(image);
        EXPECT_EQ(image.pixels, c.after) << c.what;
    }
}

TEST_P(BothFills, LeavesImagesWithNothingToDoUnchanged)
{
    std::mt19937 random(11);
    std::vector<uint32_t> opaque(7 * 5), transparent(7 * 5);
    for (uint32_t& p : opaque)
        p = uint32_t(random()) | 0x01000000;  // any colour, alpha at least 1
    for (uint32_t& p : transparent)
        p = random() & 0x00FFFFFF;
    const FixedCase cases[] = {
        {"every alpha non-zero", 7, 5, opaque, opaque},
        {"no alpha non-zero", 7, 5, transparent, transparent},
        {"no pixels", 0, 0, {}, {}},
        {"zero height", 6, 0, {}, {}},
        {"zero width", 0, 6, {}, {}},
    };
    for (const FixedCase& c : cases) {
        RgbaImage image = imageOf(c.width, c.height, c.before);
        GetParam().fill(image);
        EXPECT_EQ(image.pixels, c.after) << c.what;
        EXPECT_EQ(image.width, c.width) << c.what;
        EXPECT_EQ(image.height, c.height) << c.what;
    }
}

struct RandomCase {
    uint64_t width, height;
    double colouredShare;  // 0 puts exactly one coloured pixel in
    unsigned seed;
};

// Transparent pixels carry `hidden` as their colour before the fill.
RgbaImage randomImage(const RandomCase& c, uint32_t hidden)
{
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> share(0, 1);
    std::vector<uint32_t> pixels(c.width * c.height, hidden);
    for (uint32_t& p : pixels)
        if (share(random) < c.colouredShare)
            p = uint32_t(random() & 0x00FFFFFF) | uint32_t(1 + random() % 255) << 24;
    if (c.colouredShare == 0)
        pixels[random() % pixels.size()] = (random() & 0x00FFFFFF) | 0xFF000000;
    return imageOf(c.width, c.height, pixels);
}

TEST_P(BothFills, PropertiesOnRandomImages)
{
    // Widths on both sides of a power of two exercise the grids' row stride.
    const RandomCase cases[] = {
        {1, 1, 0, 1},     {1, 9, 0, 2},     {9, 1, 0, 3},      {2, 2, 0, 4},      {3, 7, 0.3, 5},
        {17, 13, 0, 6},   {17, 13, 0.05, 7}, {31, 32, 0.5, 8}, {64, 20, 0.02, 9}, {65, 33, 0.2, 10},
        {100, 3, 0.9, 11}, {128, 128, 0.01, 12},
    };
    for (const RandomCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " share " << c.colouredShare << " seed "
                                        << c.seed);
        const RgbaImage before = randomImage(c, 0x00000000);
        RgbaImage filled = before;
        GetParam().fill(filled);

        // The colour transparent pixels held beforehand never matters, so a
        // pixel left unfilled would show its differing sentinel here.
        RgbaImage sentinel = randomImage(c, 0x00FFFFFF);
        GetParam().fill(sentinel);
        EXPECT_EQ(sentinel.pixels, filled.pixels) << "a transparent pixel was skipped or read before its turn";

        for (uint64_t y = 0; y < c.height; ++y) {
            for (uint64_t x = 0; x < c.width; ++x) {
                uint32_t was = before.pixels[y * c.width + x];
                uint32_t is = filled.pixels[y * c.width + x];
                ASSERT_EQ(is >> 24, was >> 24) << "alpha changed at " << x << "," << y;
                if (was >> 24) {
                    ASSERT_EQ(is, was) << "coloured pixel changed at " << x << "," << y;
                    continue;
                }
                // An average of some neighbours' final colours lies within the
                // range of all of them.
                for (int ch = 0; ch < 3; ++ch) {
                    uint32_t lo = 255, hi = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            uint64_t nx = x + uint64_t(dx), ny = y + uint64_t(dy);
                            if ((dx || dy) && nx < c.width && ny < c.height) {
                                lo = std::min(lo, channel(filled.pixels[ny * c.width + nx], ch));
                                hi = std::max(hi, channel(filled.pixels[ny * c.width + nx], ch));
                            }
                        }
                    uint32_t v = channel(is, ch);
                    ASSERT_TRUE(lo <= v && v <= hi) << "channel " << ch << " at " << x << "," << y << " is " << v
                                                    << ", neighbours span " << lo << ".." << hi;
                }
            }
        }
    }
}

// Wave one fills the centre row, the middle first; wave two the bottom row.
// The sides have key 2 yet average three neighbours, the centre among them.
TEST(Wavefront, MoreColouredNeighboursFirstWithinAWave)
{
    RgbaImage image = imageOf(3, 3, {rgba(90, 0, 0, 255), rgba(0, 90, 0, 255), rgba(0, 0, 90, 255), 0, 0, 0, 0, 0, 0});
    fillByWavefront(image);
    const std::vector<uint32_t> expected = {
        rgba(90, 0, 0, 255),  rgba(0, 90, 0, 255),  rgba(0, 0, 90, 255),  //
        rgba(40, 40, 10, 0),  rgba(30, 30, 30, 0),  rgba(10, 40, 40, 0),  //
        rgba(32, 35, 22, 0),  rgba(26, 36, 26, 0),  rgba(22, 35, 32, 0),
    };
    EXPECT_EQ(image.pixels, expected);
}

TEST(RowStrideShift, SmallestPowerOfTwoAtOrAboveTheWidth)
{
    const struct {
        uint64_t width;
        unsigned shift;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {4096, 12}, {4097, 13}, {16777216, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(rowStrideShift(c.width), c.shift) << c.width;
}

}  // namespace
