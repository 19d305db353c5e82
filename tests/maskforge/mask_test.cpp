/*
 * Exercises the mask generator from its arithmetic helpers up to whole images and the memory
 * estimate. The helper tests pin the coverage threshold, scaled side, power-of-two rounding and
 * alpha conversion, and the later tests rely on those values to work out where the mask sits on
 * its canvas. generateMask works in place, so those tests build an input image, pass it in and
 * read size and pixels back from the same object. Blur results are compared with weights taken
 * from the kernel builder itself.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "float_plane.h"
#include "gaussian_blur.h"
#include "mask.h"
#include "test_support.h"

namespace {

RgbaImage solidImage(uint64_t width, uint64_t height, uint32_t pixel)
{
    RgbaImage image;
    setSize(image, width, height);
    fillPixels(image, pixel);
    return image;
}

uint32_t alphaAt(const RgbaImage& image, uint64_t x, uint64_t y)
{
    // Pixels are stored row by row with alpha in the top byte, so the shift leaves a value from 0
    // to 255.
    return image.pixels[y * image.width + x] >> 24;
}

const uint32_t kWhite = rgba(255, 255, 255, 255);

}  // namespace

TEST(IsCovered, ThresholdAtHalfOfAlphaWeightedBrightness)
{
    // Each pair straddles one half: 765 x 128 / 255 = 384 of 765 is covered, 381 is not; at full
    // alpha a channel sum of 383 is covered, 382 is not.
    struct Case {
        uint32_t pixel;
        bool covered;
    } const cases[] = {
        {rgba(255, 255, 255, 128), true}, {rgba(255, 255, 255, 127), false},
        {rgba(128, 128, 127, 255), true}, {rgba(128, 127, 127, 255), false},
        {rgba(255, 255, 255, 0), false},  {rgba(0, 0, 0, 255), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCovered(c.pixel), c.covered) << std::hex << c.pixel;
}

TEST(IsCovered, AgreesWithTheSinglePrecisionDefinitionForEveryChannelSum)
{
    for (uint32_t s = 0; s <= 765; ++s)
        for (uint32_t a = 0; a <= 255; ++a) {
            // Splits the sum greedily into channels that each fit a byte: s = 600 gives 255, 255
            // and 90.
            uint32_t r = s < 255 ? s : 255, g = s - r < 255 ? s - r : 255, b = s - r - g;
            volatile float alphaFraction = float(a) / 255.0f;  // keep each step rounded to float
            volatile float weighted = float(s) * alphaFraction;
            bool definition = weighted / 765.0f >= 0.5f;
            ASSERT_EQ(isCovered(rgba(r, g, b, a)), definition) << "s=" << s << " a=" << a;
        }
}

TEST(ScaledSide, AddsTheSmallLiftBeforeTruncating)
{
    // 0.21f lies just below 0.21, so 300 times it falls just short of 63 and would truncate to 62
    // without the lift. The lift must stay small: 127.5 still gives 127. Negative and NaN scales
    // give 0.
    struct Case {
        uint64_t side;
        float scale;
        uint64_t expected;
    } const cases[] = {
        {100, 0.5f, 50}, {60, 0.5f, 30}, {300, 0.21f, 63}, {255, 0.5f, 127}, {1, 0.5f, 0},
        {7, 1.0f, 7},    {10, 0.0f, 0},  {3, 2.5f, 7},     {5, -1.0f, 0},
        {5, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledSide(c.side, c.scale), c.expected) << c.side << " x " << c.scale;
    // The product here is 2^30, a finite side that is still refused; infinity must be refused too,
    // not converted to an integer.
    EXPECT_THROW(scaledSide(1 << 20, 1024.0f), std::length_error);
    EXPECT_THROW(scaledSide(2, std::numeric_limits<float>::infinity()), std::length_error);
}

TEST(NextPowerOfTwo, SmearsBitsOnThirtyTwoBits)
{
    // Zero stays zero, which lets an empty mask have an empty canvas, and exact powers are not
    // doubled. The top bit alone is the largest result that 32 bits can hold.
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {30, 32}, {50, 64}, {127, 128}, {128, 128},
                                 {129, 256}, {0x80000000u, 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(MaskAlpha, TruncatesAndClamps)
{
    // 0.999 x 255 = 254.7 becomes 254, so a value barely under one loses a level. NaN must end up
    // as 0.
    const std::pair<float, uint32_t> cases[] = {
        {0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {1.0001f, 255}, {-0.01f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& c : cases)
        EXPECT_EQ(maskAlpha(c.first), c.second) << c.first;
}

TEST(GenerateMask, DefaultsHalveAndCentreOnPowerOfTwoCanvas)
{
    RgbaImage image = solidImage(100, 60, kWhite);
    generateMask(image, 0, 0.0f, 0.5f);
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 32u);
    for (uint64_t y = 0; y < 32; ++y)
        for (uint64_t x = 0; x < 64; ++x) {
            // The 100 x 60 input halves to 50 x 30 on a 64 x 32 canvas, leaving margins of 7
            // columns and 1 row on each side.
            bool inside = x >= 7 && x < 57 && y >= 1 && y < 31;
            // Resampling weights may sum to slightly under one, and truncation then gives 254, so
            // full coverage is accepted from 254 up.
            EXPECT_EQ(alphaAt(image, x, y) >= 254, inside) << x << "," << y;
            EXPECT_EQ(alphaAt(image, x, y) == 0, !inside) << x << "," << y;
            EXPECT_EQ(image.pixels[y * 64 + x] & 0xFFFFFF, 0xF0F0F0u);
        }
}

TEST(GenerateMask, ScaleOneKeepsTheTwoLevelMask)
{
    // 3 x 5, covered where x == y or the pixel is the bottom row.
    RgbaImage image = solidImage(3, 5, rgba(0, 0, 0, 255));
    for (uint64_t y = 0; y < 5; ++y)
        for (uint64_t x = 0; x < 3; ++x)
            if (x == y || y == 4)
                image.pixels[y * 3 + x] = kWhite;
    generateMask(image, 0, 0.0f, 1.0f);
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 8u);
    for (uint64_t y = 0; y < 8; ++y)
        for (uint64_t x = 0; x < 4; ++x) {
            // Offsets are (4 - 3) / 2 = 0 and (8 - 5) / 2 = 1, so input row 4 lands on canvas row
            // 5. Testing y >= 1 first keeps the unsigned y - 1 from wrapping.
            bool covered = y >= 1 && y < 6 && x < 3 && (x == y - 1 || y == 5);
            EXPECT_EQ(alphaAt(image, x, y), covered ? 255u : 0u) << x << "," << y;
        }
}

TEST(GenerateMask, SideOfOneAtDefaultScaleGivesEmptyCanvas)
{
    // The width truncates to 0 while the height would be 20; one empty side must empty both, even
    // with a blur radius given.
    RgbaImage image = solidImage(1, 40, kWhite);
    generateMask(image, 3, 0.0f, 0.5f);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_TRUE(image.pixels.empty());
}

TEST(GenerateMask, BlursOnlyWithNonZeroRadius)
{
    RgbaImage plain = solidImage(9, 9, 0), sigmaOnly = solidImage(9, 9, 0), blurred = solidImage(9, 9, 0);
    for (RgbaImage* image : {&plain, &sigmaOnly, &blurred})
        image->pixels[4 * 9 + 4] = kWhite;
    generateMask(plain, 0, 0.0f, 1.0f);
    generateMask(sigmaOnly, 0, 3.0f, 1.0f);
    generateMask(blurred, 1, 0.0f, 1.0f);
    EXPECT_EQ(plain.pixels, sigmaOnly.pixels);

    // One covered cell spread by the 3-tap kernel: centre 0.451863^2, edges
    // 0.451863 * 0.274069, corners 0.274069^2, all on a 16 x 16 canvas at offset 3.
    ASSERT_EQ(blurred.width, 16u);
    GaussKernel kernel = makeGaussKernel(1, 0.0f);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The blur is separable, so a single covered cell spreads as the product of a row
            // weight and a column weight. Times 255 and truncated, that gives 52 at the centre, 31
            // at the edges and 19 at the corners.
            float cell = kernel.weights[size_t(dy + 1)] * kernel.weights[size_t(dx + 1)];
            EXPECT_EQ(alphaAt(blurred, uint64_t(7 + dx), uint64_t(7 + dy)), uint32_t(cell * 255.0f)) << dx << "," << dy;
        }
    // Two columns from the centre is beyond the reach of radius 1.
    EXPECT_EQ(alphaAt(blurred, 5, 7), 0u);
}

TEST(GenerateMask, ASideTooLargeThrowsAndLeavesAnEmptyConsistentImage)
{
    // The canvas reuses the pixels' storage, so a failure part-way must not
    // leave coverage words or old sides behind.
    for (float scale : {1e9f, std::numeric_limits<float>::infinity()}) {
        RgbaImage image = solidImage(4, 3, kWhite);
        EXPECT_THROW(generateMask(image, 2, 0.0f, scale), std::length_error) << scale;
        EXPECT_EQ(image.width, 0u) << scale;
        EXPECT_EQ(image.height, 0u) << scale;
        EXPECT_TRUE(image.pixels.empty()) << scale;
    }
}

TEST(GenerateMask, CanvasLargerThanTheInputIsCompleteAndCentred)
{
    // Scale 3 makes the canvas outgrow the input's storage; scale 0.5 fits in it.
    struct Case {
        uint64_t width, height;
        float scale;
        uint32_t canvasWidth, canvasHeight, maskWidth, maskHeight;
    } const cases[] = {{5, 3, 3.0f, 16, 16, 15, 9}, {9, 7, 0.5f, 4, 4, 4, 3}};
    for (const Case& c : cases) {
        RgbaImage image = solidImage(c.width, c.height, kWhite);
        generateMask(image, 0, 0.0f, c.scale);
        ASSERT_EQ(image.width, c.canvasWidth);
        ASSERT_EQ(image.height, c.canvasHeight);
        ASSERT_EQ(image.pixels.size(), size_t(c.canvasWidth) * c.canvasHeight);
        // The division truncates, so an odd spare row or column goes to the bottom or right: 9
        // rows on 16 start at row 3, leaving 4 below.
        const uint64_t ox = (c.canvasWidth - c.maskWidth) / 2, oy = (c.canvasHeight - c.maskHeight) / 2;
        for (uint64_t y = 0; y < c.canvasHeight; ++y)
            for (uint64_t x = 0; x < c.canvasWidth; ++x) {
                bool inside = x >= ox && x < ox + c.maskWidth && y >= oy && y < oy + c.maskHeight;
                EXPECT_EQ(image.pixels[y * c.canvasWidth + x] & 0xFFFFFFu, kCanvasBackground);
                // An all-covered input resamples to (nearly) 1.0 everywhere inside.
                EXPECT_EQ(alphaAt(image, x, y) >= 254, inside) << c.scale << " at " << x << "," << y;
            }
    }
}

// The blur's kernel (2r + 1 floats), padded row (side + 2r floats) and row
// pointers (side + 2r) grow with the radius whatever the sides: a 40 x 30
// sprite at radius 10^8 holds some 3.2 GB, at 2^31 - 1 some 68.7 GB, and the
// estimate counts them without wrapping round.
TEST(MaskPeakBytes, CountsTheBlursBuffersThatGrowWithTheRadius)
{
    for (float scale : {1.0f, 0.5f}) {
        const uint64_t side = scale == 1.0f ? 40 : 20, other = scale == 1.0f ? 30 : 15;
        uint64_t previous = maskPeakBytes(40, 30, 0, scale);
        for (int32_t radius : {1, 1000, 100000000, std::numeric_limits<int32_t>::max()}) {
            // Widened before doubling, since twice the largest radius does not fit in 32 bits.
            const uint64_t margins = 2 * uint64_t(radius);
            const uint64_t grows = 4 * (margins + 1) + 4 * (side + margins) + sizeof(float*) * (other + margins);
            const uint64_t peak = maskPeakBytes(40, 30, radius, scale);
            EXPECT_GE(peak, grows) << radius << " " << scale;
            EXPECT_GE(peak, previous) << radius << " " << scale;  // at radius 1 the PNG save may be the peak
            // The blur's working memory also includes one float per mask cell, which does not
            // depend on the radius.
            EXPECT_EQ(gaussianBlurWorkBytes(side, other, radius), grows + 4 * side * other) << radius;
            previous = peak;
        }
        // With 8-byte pointers the radius terms come to 16 bytes per margin cell, and 16 x (2^32 -
        // 2) plus the side terms just passes 2^36. A count that wrapped at 32 bits would fall far
        // below.
        EXPECT_GT(previous, uint64_t(64) << 30);
    }
    // Nothing to blur, nothing allocated for it.
    EXPECT_EQ(gaussianBlurWorkBytes(0, 0, std::numeric_limits<int32_t>::max()), 0u);
    // Scale 0 leaves no mask cells, so even the largest radius must add nothing to the estimate.
    EXPECT_EQ(maskPeakBytes(40, 30, std::numeric_limits<int32_t>::max(), 0.0f), maskPeakBytes(40, 30, 0, 0.0f));
}
