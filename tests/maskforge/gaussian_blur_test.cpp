/*
 * Pins down the Gaussian blur from its smallest part upwards: kernel weights, the mirrored index
 * used past an edge, the two-pass convolution, then the whole blur. Small helpers build planes and
 * kernels, and the tests size the destination plane before a call because the blur writes into it.
 * Where the result has to be exact, float representations are compared instead of values, so a
 * change of sign on a zero or a different order of additions shows up. Elsewhere a small tolerance
 * allows for rounding.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "float_plane.h"
#include "gaussian_blur.h"
#include "reference_convolve.h"

namespace {

// The given cells replace the ones resizePlane made, so the caller must pass width * height
// values; nothing here checks the count.
FloatPlane planeOf(uint64_t width, uint64_t height, const std::vector<float>& cells)
{
    FloatPlane plane;
    resizePlane(plane, width, height);
    plane.cells = cells;
    return plane;
}

// Draws from the caller's generator, so the contents depend on how many values were taken from it
// before.
FloatPlane randomPlane(uint64_t width, uint64_t height, std::mt19937& random)
{
    FloatPlane plane;
    resizePlane(plane, width, height);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& cell : plane.cells)
        cell = value(random);
    return plane;
}

GaussKernel kernelOf(std::vector<float> weights)
{
    GaussKernel kernel;
    // The count has to be read before the move on the next line, which leaves the parameter in an
    // unspecified state.
    kernel.tapCount = int64_t(weights.size());
    kernel.weights = std::move(weights);
    return kernel;
}

// The weights are neither symmetric nor normalised, so a convolution that swaps left and right
// taps gives a different result. A Gaussian kernel would hide that mistake.
GaussKernel randomKernel(int64_t tapCount, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> weights{};
    weights.resize(size_t(tapCount));
    for (float& w : weights)
        w = value(random);
    return kernelOf(std::move(weights));
}

// Compares representations, so that -0.0 against 0.0 and differing NaNs count.
::testing::AssertionResult sameBits(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Has to come first, because the loop indexes both vectors by the size of the actual one.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " vs " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        uint32_t a, e;
        std::memcpy(&a, &actual[i], sizeof a);
        std::memcpy(&e, &expected[i], sizeof e);
        // std::hex stays set on the stream, so the second word is printed in hex as well; the cell
        // index goes out before it, in decimal.
        if (a != e)
            return ::testing::AssertionFailure() << "cell " << i << ": " << actual[i] << " (0x" << std::hex << a
                                                 << ") vs " << expected[i] << " (0x" << e << ")";
    }
    return ::testing::AssertionSuccess();
}

FloatPlane blurred(const FloatPlane& source, int32_t radius, float sigma)
{
    FloatPlane destination;
    resizePlane(destination, source.width, source.height);
    gaussianBlur(source, destination, radius, sigma);
    return destination;
}

}  // namespace

TEST(MakeGaussKernel, WeightsMatchKnownValues)
{
    // Radius 1 with sigma 0 uses sigma 1: the side taps are e^-0.5 = 0.606531 against 1 in the
    // centre, the sum is 2.213061, and dividing by it gives 0.274069 and 0.451863.
    struct Case {
        int32_t radius;
        float sigma;
        std::vector<float> weights;
    } const cases[] = {
        {1, 0.0f, {0.274069f, 0.451863f, 0.274069f}},
        {2, 0.0f, {0.152469f, 0.221841f, 0.251379f, 0.221841f, 0.152469f}},
        {3, 1.5f, {0.036633f, 0.111281f, 0.216745f, 0.270682f, 0.216745f, 0.111281f, 0.036633f}},
    };
    for (const Case& c : cases) {
        GaussKernel kernel = makeGaussKernel(c.radius, c.sigma);
        // These two stop the test on a mismatch, since the loop below would otherwise read past
        // the end of a shorter kernel.
        ASSERT_EQ(kernel.tapCount, int64_t(c.weights.size())) << "radius " << c.radius;
        ASSERT_EQ(kernel.weights.size(), c.weights.size());
        for (size_t t = 0; t < c.weights.size(); ++t)
            EXPECT_NEAR(kernel.weights[t], c.weights[t], 1e-6) << "radius " << c.radius << " tap " << t;
    }
}

TEST(MakeGaussKernel, SymmetricExactlyAndNormalised)
{
    for (int32_t radius : {1, 2, 3, 7, 16, 100})
        for (float sigma : {0.0f, 0.3f, 1.5f, 6.0f, 40.0f}) {
            GaussKernel kernel = makeGaussKernel(radius, sigma);
            ASSERT_EQ(kernel.tapCount, 2 * radius + 1);
            ASSERT_EQ(kernel.weights.size(), size_t(kernel.tapCount));
            float sum = 0.0f;
            for (int64_t t = 0; t < kernel.tapCount; ++t) {
                // Exact equality, not a tolerance: tap t and its mirror image lie at the same
                // distance from the centre and must carry the same float.
                EXPECT_EQ(kernel.weights[size_t(t)], kernel.weights[size_t(kernel.tapCount - 1 - t)])
                    << "radius " << radius << " sigma " << sigma << " tap " << t;
                // Zero is allowed because far taps underflow: at sigma 0.3 a tap 7 cells out is
                // about e^-272, far below the smallest float.
                EXPECT_GE(kernel.weights[size_t(t)], 0.0f);
                sum += kernel.weights[size_t(t)];
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5) << "radius " << radius << " sigma " << sigma;
        }
}

TEST(MakeGaussKernel, SigmaZeroAndNegativeSigmaGiveExactlyTheSameKernelAsTheirStandIns)
{
    // Sigma 0 stands for the radius and a negative sigma for its magnitude: radius 5 with 0 equals
    // sigma 5, and radius 16 with -0.7 equals sigma 0.7. The vectors are compared exactly, so the
    // substitution has to happen before any arithmetic that could round differently.
    struct Case {
        int32_t radius;
        float sigma;
        float standIn;
    } const cases[] = {
        {1, 0.0f, 1.0f}, {5, 0.0f, 5.0f}, {1, -1.0f, 1.0f}, {3, -1.5f, 1.5f}, {16, -0.7f, 0.7f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeGaussKernel(c.radius, c.sigma).weights, makeGaussKernel(c.radius, c.standIn).weights)
            << "radius " << c.radius << " sigma " << c.sigma;
}

// Where the float arithmetic runs out of range (2 sigma^2 underflowing, the
// normaliser overflowing) the kernel is the limit the sigma stands for.
TEST(MakeGaussKernel, SigmaAtTheEndsOfTheFloatRangeGivesItsLimit)
{
    // 1e-30 squared is 1e-60, which is 0 as a float, and a plain 0 / 0 at the centre tap would
    // give NaN; the limit puts the whole weight there. At 3e38 the five taps are indistinguishable
    // and share the weight as 0.2 each.
    const std::vector<float> centre = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<float> even(5, 0.2f);
    struct Case {
        float sigma;
        // A reference, so both vectors must outlive the table; they are declared above it for that
        // reason.
        const std::vector<float>& weights;
    } const cases[] = {
        {1e-30f, centre}, {-1e-30f, centre}, {1e-45f, centre}, {3e38f, even}, {-3e38f, even},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeGaussKernel(2, c.sigma).weights, c.weights) << "sigma " << c.sigma;
}

TEST(MakeGaussKernel, RadiusBelowOneIsTheIdentity)
{
    // The smallest int32 is included because negating it, or computing 2 * radius + 1 in 32 bits,
    // would overflow; the radius must be tested before such arithmetic.
    for (int32_t radius : {0, -1, std::numeric_limits<int32_t>::min()}) {
        GaussKernel kernel = makeGaussKernel(radius, 0.0f);
        EXPECT_EQ(kernel.tapCount, 1) << radius;
        EXPECT_EQ(kernel.weights, std::vector<float>{1.0f}) << radius;
    }
}

TEST(MirrorIndex, ReflectsWithoutRepeatAtTheStartAndWithRepeatAtTheEnd)
{
    // With n = 2^62 the period 2n - 1 is exactly INT64_MAX, while 2n itself no longer fits in a
    // signed 64-bit integer, so the order in which the period is computed matters.
    const int64_t big = int64_t(1) << 62;
    struct Case {
        // For n = 3, positions 0 to 4 read cells 0, 1, 2, 2, 1 and then start over. So 100, a
        // multiple of 5, reads cell 0, and -3 falls on position 2 and reads cell 2.
        int64_t p, n, expected;
    } const cases[] = {
        {0, 5, 0},   {4, 5, 4},   {-1, 5, 1},  {-2, 5, 2},  {5, 5, 4},   {6, 5, 3},
        {-1, 1, 0},  {1, 1, 0},   {7, 1, 0},   {-1, 2, 1},  {2, 2, 1},   {3, 2, 0},
        // Further out the same rule applies again: the pattern repeats every 2n - 1.
        {6, 3, 1},   {7, 3, 2},   {-3, 3, 2},  {-6, 3, 1},  {100, 3, 0}, {-100, 3, 0},
        {INT64_MAX, 3, 2}, {INT64_MIN, 3, 2},
        // A side so long that 2n - 1 is near the top of the 64-bit range.
        {-1, big, 1}, {big, big, big - 1}, {INT64_MAX, big, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirrorIndex(c.p, c.n), c.expected) << "p " << c.p << " n " << c.n;
}

TEST(MirrorIndex, IsTheOneReflectionRepeatedUntilInside)
{
    for (int64_t n = 1; n <= 7; ++n)
        for (int64_t p = -250; p <= 250; ++p) {
            // Reflection at the start does not repeat cell 0: -1 becomes 1.
            int64_t q = p < 0 ? -p : p;
            // Each round reflects at the end with the last cell repeated, and abs reflects again
            // at the start if that overshoots. For n = 3, 8 becomes |6 - 8 - 1| = 3, still
            // outside, and then 2. A position left outside shrinks each round, so the loop ends.
            while (q >= n)
                q = std::abs(2 * n - q - 1);
            int64_t actual = mirrorIndex(p, n);
            ASSERT_TRUE(actual >= 0 && actual < n) << "p " << p << " n " << n << " gave " << actual;
            ASSERT_EQ(actual, q) << "p " << p << " n " << n;
        }
}

TEST(ConvolveSeparable, TapZeroReadsFurthestRightAndFurthestDown)
{
    // One-hot kernels move the plane by a known offset, showing the direction of
    // the taps and the boundary rule without any rounding in the way.
    const std::vector<float> column = {10, 20, 30};
    // Tap t reads x + tapCount / 2 - t, so an even kernel reaches one cell further right than
    // left. With four taps, tap 0 reads x + 2: x = 0 reads 30, x = 1 reads position 3, mirrored to
    // cell 2, again 30, and x = 2 reads position 4, mirrored to cell 1, 20.
    struct Case {
        std::string name;
        uint64_t width, height;
        std::vector<float> horizontal, vertical, expected;
    } const cases[] = {
        {"tap 0 of 3 reads x + 1", 3, 1, {1, 0, 0}, {1}, {20, 30, 30}},
        {"tap 2 of 3 reads x - 1", 3, 1, {0, 0, 1}, {1}, {20, 10, 20}},
        {"tap 0 of 4 reads x + 2", 3, 1, {1, 0, 0, 0}, {1}, {30, 30, 20}},
        {"tap 0 of 3 reads y + 1", 1, 3, {1}, {1, 0, 0}, {20, 30, 30}},
        {"tap 2 of 3 reads y - 1", 1, 3, {1}, {0, 0, 1}, {20, 10, 20}},
    };
    for (const Case& c : cases) {
        FloatPlane source = planeOf(c.width, c.height, column), destination;
        resizePlane(destination, c.width, c.height);
        convolveSeparable(source, destination, kernelOf(c.horizontal), kernelOf(c.vertical));
        EXPECT_EQ(destination.cells, c.expected) << c.name;
    }
}

TEST(ConvolveSeparable, MatchesTheCellByCellDefinitionBitForBit)
{
    // The fixed seed makes a failure repeatable. The kernels in the table draw from the generator
    // before the planes do, so adding or moving a random case changes the data of the ones after
    // it.
    std::mt19937 random(20240611);
    struct Case {
        std::string name;
        uint64_t width, height;
        GaussKernel horizontal, vertical;
    } const cases[] = {
        {"1x1, radius 1", 1, 1, makeGaussKernel(1, 0.0f), makeGaussKernel(1, 0.0f)},
        {"1x7", 1, 7, makeGaussKernel(2, 0.0f), makeGaussKernel(3, 1.5f)},
        {"7x1", 7, 1, makeGaussKernel(3, 1.5f), makeGaussKernel(2, 0.0f)},
        {"5x3, radius above the height", 5, 3, makeGaussKernel(4, 0.0f), makeGaussKernel(4, 0.0f)},
        {"37x23, different kernels", 37, 23, makeGaussKernel(5, 2.0f), makeGaussKernel(2, 0.8f)},
        {"3x3, radius 100", 3, 3, makeGaussKernel(100, 0.0f), makeGaussKernel(100, 0.0f)},
        {"70x2, block and tail", 70, 2, makeGaussKernel(16, 0.0f), makeGaussKernel(16, 0.0f)},
        {"64x64, whole blocks", 64, 64, makeGaussKernel(16, 0.0f), makeGaussKernel(1, 0.0f)},
        {"33x5, even and one-tap kernels", 33, 5, randomKernel(6, random), randomKernel(1, random)},
        {"41x9, asymmetric kernels", 41, 9, randomKernel(7, random), randomKernel(12, random)},
        {"2x90, kernel longer than both sides", 2, 90, randomKernel(301, random), randomKernel(5, random)},
    };
    for (const Case& c : cases) {
        FloatPlane source = randomPlane(c.width, c.height, random), destination;
        resizePlane(destination, c.width, c.height);
        convolveSeparable(source, destination, c.horizontal, c.vertical);
        // Float addition is not associative, so bit equality also fixes the order in which the
        // taps are summed; an implementation that regroups the additions can fail here with a
        // sound-looking result.
        EXPECT_TRUE(sameBits(destination.cells, referenceConvolve(source, c.horizontal, c.vertical).cells))
            << c.name;
    }
}

TEST(ConvolveSeparable, NegativeZeroCellsSumToPositiveZero)
{
    // Each sum starts from +0.0, so a neighbourhood of -0.0 cells gives +0.0.
    FloatPlane source = planeOf(40, 3, std::vector<float>(120, -0.0f)), destination;
    resizePlane(destination, 40, 3);
    GaussKernel kernel = makeGaussKernel(2, 0.0f);
    convolveSeparable(source, destination, kernel, kernel);
    // Vector equality would accept -0.0 as equal to 0.0, so only the bit comparison can tell the
    // two apart.
    EXPECT_TRUE(sameBits(destination.cells, std::vector<float>(120, 0.0f)));
}

TEST(GaussianBlur, KnownPlanes)
{
    // Position -1 mirrors to cell 1, so a 1 in the first cell keeps just 0.451863. Position 4 of 4
    // mirrors back to cell 3, so a 1 in the last cell is counted twice: 0.451863 + 0.274069, about
    // 0.725931.
    struct Case {
        std::string name;
        uint64_t width, height;
        std::vector<float> cells;
        int32_t radius;
        float sigma;
        std::vector<float> expected;
        float tolerance;  // 0 where the result is exact
    } const cases[] = {
        {"left end reflects without repeat", 4, 1, {1, 0, 0, 0}, 1, 0.0f, {0.451863f, 0.274069f, 0, 0}, 1e-6f},
        {"right end reflects with repeat", 4, 1, {0, 0, 0, 1}, 1, 0.0f, {0, 0, 0.274069f, 0.725931f}, 1e-6f},
        {"1x1 keeps its value", 1, 1, {0.37f}, 1, 0.0f, {0.37f}, 1e-6f},
        {"1x1 of 1.0 stays exactly 1.0", 1, 1, {1.0f}, 1, 0.0f, {1.0f}, 0.0f},
        {"ones stay exactly 1.0 at radius 1", 5, 3, std::vector<float>(15, 1.0f), 1, 0.0f,
         std::vector<float>(15, 1.0f), 0.0f},
        {"radius 0 copies", 3, 1, {0.25f, -0.0f, 7.0f}, 0, 2.0f, {0.25f, -0.0f, 7.0f}, 0.0f},
        {"negative radius copies", 3, 1, {0.25f, -0.0f, 7.0f}, -4, 0.0f, {0.25f, -0.0f, 7.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        FloatPlane result = blurred(planeOf(c.width, c.height, c.cells), c.radius, c.sigma);
        ASSERT_EQ(result.cells.size(), c.expected.size()) << c.name;
        // The bitwise path matters for the copying cases: their -0.0 must survive, whereas a sum
        // started from +0.0 would turn it into +0.0.
        if (c.tolerance == 0.0f) {
            EXPECT_TRUE(sameBits(result.cells, c.expected)) << c.name;
            continue;
        }
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(result.cells[i], c.expected[i], c.tolerance) << c.name << " cell " << i;
    }
}

TEST(GaussianBlur, ConstantPlaneStaysConstantForAnyRadius)
{
    struct Case {
        uint64_t width, height;
        int32_t radius;
        float sigma;
    } const cases[] = {
        {9, 9, 2, 0.0f}, {37, 23, 5, 1.5f}, {3, 3, 100, 0.0f}, {1, 40, 16, 0.0f}, {50, 2, 7, 30.0f},
    };
    // Mirroring keeps each tap inside the plane, so a cell of ones receives the sum of all
    // weights, which is 1 up to rounding. Treating outside cells as zero would darken the borders,
    // most of all in the 3x3 plane at radius 100.
    for (const Case& c : cases) {
        FloatPlane result = blurred(planeOf(c.width, c.height, std::vector<float>(c.width * c.height, 1.0f)),
                                    c.radius, c.sigma);
        for (size_t i = 0; i < result.cells.size(); ++i)
            ASSERT_NEAR(result.cells[i], 1.0f, 1e-5) << c.width << "x" << c.height << " radius " << c.radius
                                                     << " cell " << i;
    }
}

TEST(GaussianBlur, EmptySourceLeavesDestinationUntouched)
{
    // None of the values is zero, so clearing the destination would be noticed as well as writing
    // to it.
    const std::vector<float> sentinel = {7.0f, -3.0f, 0.5f, 9.0f};
    FloatPlane empty;
    // The 2x2 destinations deliberately differ from the empty source, so resizing them to match
    // would also fail.
    FloatPlane viaBlur = planeOf(2, 2, sentinel), viaConvolve = planeOf(2, 2, sentinel);
    gaussianBlur(empty, viaBlur, 3, 0.0f);
    GaussKernel kernel = makeGaussKernel(3, 0.0f);
    convolveSeparable(empty, viaConvolve, kernel, kernel);
    EXPECT_EQ(viaBlur.cells, sentinel);
    EXPECT_EQ(viaConvolve.cells, sentinel);
    EXPECT_EQ(viaBlur.width, 2u);
    EXPECT_EQ(viaBlur.height, 2u);
}
