// Both fills against their step-by-step description (reference_fills.h), byte
// for byte: the shapes that decide the order of a fill, and random images of
// many sizes and kinds, the wavefront fill's worst cases among them.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill.h"
#include "image_of.h"
#include "reference_fills.h"
#include "test_support.h"

namespace {

const uint32_t kOpaque = rgba(1, 2, 3, 255);

// Both functions change the image in place and share one signature, so a pair can be run on two
// copies of the same input.
struct Pair {
    const char* name;
    void (*fill)(RgbaImage&);
    void (*reference)(RgbaImage&);
};
const Pair kPairs[] = {{"wavefront", fillByWavefront, reference::wavefrontFill},
                       {"distance", fillByDistance, reference::distanceFill}};

void expectSameAsReference(const RgbaImage& image, const std::string& what)
{
    // ASSERT_EQ returns from this helper only. A wavefront mismatch skips the distance pair for
    // that image, while the calling test goes on to its next one.
    for (const Pair& pair : kPairs) {
        RgbaImage filled = image, expected = image;
        pair.fill(filled);
        pair.reference(expected);
        ASSERT_EQ(filled.pixels, expected.pixels) << pair.name << ": " << what;
    }
}

TEST(AgainstReference, ShapesThatDecideTheOrder)
{
    // The three colours differ in channel, so a pixel filled too early or too late shows up as a
    // different average. Green's alpha of 9 must weigh as much as 255.
    const uint32_t red = rgba(200, 0, 0, 255), green = rgba(0, 200, 0, 9), blue = rgba(0, 0, 200, 255);
    const struct {
        const char* what;
        uint64_t width, height;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"between two coloured ends", 5, 1, {red, 0, 0, 0, blue}},
        {"the first row and column get true distances", 3, 2, {0, 0, red, 0, 0, 0}},
        {"a diagonal neighbour is two steps away", 2, 2, {red, 0, 0, 0}},
        {"semi-transparent counts as coloured", 4, 1, {0, green, 0, 0}},
        {"steps down and up a column", 1, 5, {0, 0, 0, blue, 0}},
        {"a coloured top row", 3, 3, {red, green, blue, 0, 0, 0, 0, 0, 0}},
        {"a coloured left column", 3, 4, {red, 0, 0, green, 0, 0, blue, 0, 0, kOpaque, 0, 0}},
        {"ties on both sides of a coloured cross", 5, 5, {0, 0, red, 0, 0, 0, 0, green, 0, 0, blue, green, kOpaque,
                                                          green, red, 0, 0, green, 0, 0, 0, 0, blue, 0, 0}},
    };
    for (const auto& c : cases)
        expectSameAsReference(imageOf(c.width, c.height, c.pixels), c.what);
}

// The order must match kPatternNames, which is indexed by the enum's value, and the count of nine
// is repeated as the modulus in RandomImages.
enum class Pattern { noise, onePixel, checkerboard, holeyCheckerboard, thinLines, diagonals, sparseDots, blocks, region };
const char* const kPatternNames[] = {"noise",      "one pixel",   "checkerboard", "holey checkerboard", "thin lines",
                                     "diagonals", "sparse dots", "blocks",       "region"};

// A width x height image of `pattern`: coloured pixels of random colour and
// alpha, transparent ones with a random colour of their own (never read).
RgbaImage patternImage(uint64_t width, uint64_t height, Pattern pattern, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    // Cubing favours sparse images: a draw of 0.5 becomes a share of 0.125. The draw is made for
    // every pattern, though only noise uses it.
    const double share = std::pow(unit(random), 3);
    std::vector<uint32_t> pixels(size_t(width * height));
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x) {
            bool coloured = false;
            switch (pattern) {
            case Pattern::noise: coloured = unit(random) < share; break;
            // Everything stays transparent here; the single coloured pixel is put in after the
            // loops.
            case Pattern::onePixel: break;
            case Pattern::checkerboard: coloured = (x + y) % 2 == 0; break;
            case Pattern::holeyCheckerboard: coloured = (x + y) % 2 == 1 && unit(random) < 0.9; break;
            case Pattern::thinLines: coloured = x % 17 == 3 || y % 23 == 5; break;
            // Two lines, the second falling two columns per row: at width 8 it passes (6, 1), (4,
            // 2), (2, 3) and (0, 4).
            case Pattern::diagonals: coloured = x == y || x + 2 * y == width; break;
            case Pattern::sparseDots: coloured = unit(random) < 0.002; break;
            case Pattern::blocks: coloured = (x / 8 + y / 8) % 5 == 0 && unit(random) < 0.7; break;
            // Integer division leaves this empty on small images, for example at width 2, where
            // width / 3 is 0. Both fills must then leave the image alone.
            case Pattern::region: coloured = x < width / 3 && y > height / 2; break;
            }
            const uint32_t colour = uint32_t(random()) & 0x00FFFFFF;
            // The alpha is 1 to 255, never 0, since a zero would turn a pixel meant as coloured
            // into a transparent one.
            pixels[size_t(y * width + x)] = coloured ? colour | uint32_t(1 + random() % 255) << 24 : colour;
        }
    // About one image in twenty of the other patterns also gets an opaque pixel at a random place.
    // The modulus needs at least one pixel, so neither side may be 0.
    if (pattern == Pattern::onePixel || random() % 20 == 0)
        pixels[size_t(random() % pixels.size())] = kOpaque;
    return imageOf(width, height, pixels);
}

TEST(AgainstReference, RandomImages)
{
    // One seeded generator feeds every image, so an added or removed draw changes all the images
    // after it.
    std::mt19937_64 random(16);
    // Sides: tiny, powers of two and one past them, and anything between.
    auto side = [&](unsigned maxLog) -> uint64_t {
        // With maxLog 6 the cases give 1 to 4, a power of two from 1 to 64, one past a power of
        // two from 3 to 65, and 1 to 64. maxLog must be at least 1, as case 2 takes a remainder by
        // it.
        switch (random() % 4) {
        case 0: return 1 + random() % 4;
        case 1: return uint64_t(1) << (random() % (maxLog + 1));
        case 2: return (uint64_t(1) << (1 + random() % maxLog)) + 1;
        default: return 1 + random() % (uint64_t(1) << maxLog);
        }
    };
    for (int i = 0; i < 600; ++i) {
        // Every fiftieth image, 12 of the 600, may have sides up to 513; the rest stop at 65,
        // which keeps the slow reference affordable.
        const unsigned maxLog = i % 50 == 0 ? 9 : 6;
        const uint64_t width = side(maxLog), height = side(maxLog);
        const Pattern pattern = Pattern(random() % 9);
        expectSameAsReference(patternImage(width, height, pattern, random),
                              std::to_string(width) + "x" + std::to_string(height) + " " +
                                  kPatternNames[int(pattern)] + ", image " + std::to_string(i));
    }
}

// The wavefront fill's worst cases at a size where a wave spans many rows.
TEST(AgainstReference, WorstCasesAtSize)
{
    std::mt19937_64 random(1616);
    for (Pattern pattern : {Pattern::onePixel, Pattern::checkerboard, Pattern::thinLines, Pattern::diagonals})
        expectSameAsReference(patternImage(700, 523, pattern, random), kPatternNames[int(pattern)]);
}

}  // namespace
