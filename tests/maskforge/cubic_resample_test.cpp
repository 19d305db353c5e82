/*
 * Checks that resampleCubicBSpline gives the same float bits as stb_image_resize does with its
 * cubic B-spline filter and clamped edges. Each comparison makes a source plane from a seeded
 * generator, runs it through both resamplers and compares the cells by representation. One test
 * sweeps many sides and scales along one axis at a time, and another changes both axes together,
 * also in opposite directions. The last asks for outputs with a zero side and expects an empty
 * plane without a single row read. The generator is shared within a test, so each plane depends on
 * the draws before it.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_resize.h>

#include "cubic_resample.h"
#include "float_plane.h"
#include "mask.h"

namespace {

// The library call maskforge made before it had its own resampler, argument
// for argument: the reference every resampled plane must match bit for bit.
std::vector<float> libraryResample(const std::vector<float>& source, uint64_t width, uint64_t height,
                                   uint64_t outWidth, uint64_t outHeight)
{
    std::vector<float> out(outWidth * outHeight, 0.0f);
    // The strides are in bytes, hence four per float cell. There is one channel, and -1 says that
    // none of them is alpha.
    stbir_resize_float_generic(source.data(), int(width), int(height), int(width * 4), out.data(), int(outWidth),
                               int(outHeight), int(outWidth * 4), 1, -1, 0, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

FloatPlane resampleCells(const std::vector<float>& source, uint64_t width, uint64_t height, uint64_t outWidth,
                         uint64_t outHeight)
{
    // The resampler pulls its input row by row through this callback, which copies exactly width
    // floats into the buffer it is handed. It refers to source without owning it, so source must
    // outlive the call.
    auto readRow = [&](uint64_t y, float* cells) {
        std::memcpy(cells, source.data() + y * width, width * sizeof(float));
    };
    return resampleCubicBSpline(width, height, readRow, outWidth, outHeight);
}

// Compares representations, so that -0.0 against 0.0 and differing NaNs count.
::testing::AssertionResult sameBits(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // The sizes must agree first, because the loop indexes expected by the length of actual.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " vs " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "cell " << i << ": " << actual[i] << " vs " << expected[i];
    return ::testing::AssertionSuccess();
}

enum class Cells { coverage, fractions };

// Coverage cells are what maskforge resamples (0 or 1, in runs as sprites
// make them); fractions exercise every product.
std::vector<float> sourceCells(uint64_t width, uint64_t height, Cells kind, std::mt19937& random)
{
    std::vector<float> cells(width * height);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    // The value flips with a chance of one in five, so runs average five cells. They carry on
    // across row ends, as the plane is filled as one flat sequence, and 1 - run stays exactly 0 or
    // 1.
    float run = 1.0f;
    for (float& cell : cells) {
        if (kind == Cells::fractions) {
            cell = fraction(random);
            continue;
        }
        if (random() % 5 == 0)
            run = 1.0f - run;
        cell = run;
    }
    return cells;
}

// The floats directly below and above 1 stand beside 1 itself, so a shortcut for unchanged sizes
// that is taken too eagerly, or a rounding slip near it, would show.
const float kScales[] = {0.0001f, 0.001f, 0.01f, 0.1f, 0.21f, 0.3333f, 0.5f, 0.7f, 0.9999f,
                         std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f), 1.0001f, 1.5f,
                         2.0f, 2.5f, 3.7f, 8.0f};
const uint64_t kSides[] = {1, 2, 3, 7, 13, 31, 97, 257, 4096, 30011};

}  // namespace

TEST(ResampleCubicBSpline, MatchesTheLibraryBitForBitAlongEachAxis)
{
    std::mt19937 random(20241222);
    // One axis swept over the sides and scales, the other held short (5 cells
    // halved), then the same transposed: each axis has its own weights.
    for (bool alongWidth : {true, false})
        for (uint64_t side : kSides)
            for (float scale : kScales) {
                const uint64_t out = scaledSide(side, scale);
                // Small sides at tiny scales leave no cells, and the cap drops large products such
                // as 4096 at scale 8. The longest side therefore only takes part when it is shrunk
                // strongly.
                if (out == 0 || out > 4096)
                    continue;  // nothing to resample, or more than the test needs
                const uint64_t w = alongWidth ? side : 5, h = alongWidth ? 5 : side;
                const uint64_t ow = alongWidth ? out : 2, oh = alongWidth ? 2 : out;
                for (Cells kind : {Cells::coverage, Cells::fractions}) {
                    std::vector<float> source = sourceCells(w, h, kind, random);
                    FloatPlane result = resampleCells(source, w, h, ow, oh);
                    // sameBits sees a flat list, so a plane with its sides swapped but the same
                    // number of cells could pass on size; these two checks rule that out.
                    EXPECT_EQ(result.width, ow);
                    EXPECT_EQ(result.height, oh);
                    EXPECT_TRUE(sameBits(result.cells, libraryResample(source, w, h, ow, oh)))
                        << w << "x" << h << " -> " << ow << "x" << oh << " (scale " << scale << ", "
                        << (kind == Cells::coverage ? "coverage" : "fractions") << ")";
                }
            }
}

TEST(ResampleCubicBSpline, MatchesTheLibraryBitForBitOnBothAxesAtOnce)
{
    std::mt19937 random(7);
    struct Case {
        uint64_t width, height;
        float scale;
    } const cases[] = {
        {1, 1, 8.0f},   {2, 3, 0.5f},     {3, 2, 2.5f},  {13, 17, 0.21f}, {97, 89, 0.5f},
        {89, 97, 1.5f}, {257, 131, 0.7f}, {31, 7, 3.7f}, {100, 60, 0.5f}, {4096, 4, 0.9999f},
    };
    for (const Case& c : cases) {
        const uint64_t ow = scaledSide(c.width, c.scale), oh = scaledSide(c.height, c.scale);
        // Without this, an empty output would compare two empty lists and pass while proving
        // nothing.
        ASSERT_GT(ow * oh, 0u) << c.width << "x" << c.height;
        std::vector<float> source = sourceCells(c.width, c.height, Cells::coverage, random);
        EXPECT_TRUE(sameBits(resampleCells(source, c.width, c.height, ow, oh).cells,
                             libraryResample(source, c.width, c.height, ow, oh)))
            << c.width << "x" << c.height << " scale " << c.scale;
    }
    // Axes going different ways: one up, the other down.
    std::vector<float> source = sourceCells(40, 30, Cells::fractions, random);
    // The first call widens 40 to 97 while it shrinks 30 to 11, and the second shrinks 40 to 9
    // while it stretches 30 to 71. The sides are given directly because no single scale yields
    // them.
    EXPECT_TRUE(sameBits(resampleCells(source, 40, 30, 97, 11).cells, libraryResample(source, 40, 30, 97, 11)));
    EXPECT_TRUE(sameBits(resampleCells(source, 40, 30, 9, 71).cells, libraryResample(source, 40, 30, 9, 71)));
}

TEST(ResampleCubicBSpline, AnEmptyOutputReadsNothing)
{
    int reads = 0;
    // The callback only counts and leaves the cells unwritten, which is enough because any call at
    // all fails the test.
    auto readRow = [&reads](uint64_t, float*) { ++reads; };
    for (auto sides : {std::pair<uint64_t, uint64_t>{0, 5}, {5, 0}, {0, 0}}) {
        FloatPlane result = resampleCubicBSpline(10, 10, readRow, sides.first, sides.second);
        // Both sides must be 0 even when only one was asked to be: 0 by 5 comes back as 0 by 0.
        EXPECT_EQ(result.width, 0u);
        EXPECT_EQ(result.height, 0u);
        EXPECT_TRUE(result.cells.empty());
    }
    EXPECT_EQ(reads, 0);
}
