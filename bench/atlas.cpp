#include "atlas.h"

#include <algorithm>
#include <cmath>

namespace {

// splitmix64: tiny, and the same sequence with every compiler and library
// (the standard distributions are not).
uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [lo, hi).
float randomIn(uint64_t& state, float lo, float hi)
{
    return lo + (hi - lo) * float(nextRandom(state) >> 40) / float(1 << 24);
}

uint32_t randomChannel(uint64_t& state, uint32_t lo)
{
    return lo + uint32_t(nextRandom(state) % (256 - lo));
}

enum class Shape { disc, ring, roundedBox };

struct Sprite {
    Shape shape;
    float cx, cy;      // centre
    float radius;      // disc and ring outer radius; box corner radius
    float thickness;   // ring half-width
    float halfW, halfH;  // box half extents
    uint32_t from[3];  // colour at the sprite's left edge
    uint32_t to[3];    // colour at its right edge
};

// Signed distance from the pixel centre to the shape's outline, negative inside.
float signedDistance(const Sprite& s, float px, float py)
{
    float dx = px - s.cx, dy = py - s.cy;
    switch (s.shape) {
    case Shape::disc:
        return std::sqrt(dx * dx + dy * dy) - s.radius;
    case Shape::ring:
        return std::fabs(std::sqrt(dx * dx + dy * dy) - s.radius + s.thickness) - s.thickness;
    case Shape::roundedBox: {
        float qx = std::fabs(dx) - (s.halfW - s.radius);
        float qy = std::fabs(dy) - (s.halfH - s.radius);
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - s.radius;
    }
    }
    return 1.0f;
}

Sprite makeSprite(SpriteStyle style, uint64_t& rng, float x0, float y0, float side)
{
    Sprite s{};
    s.shape = Shape(nextRandom(rng) % 3);
    // Sizes chosen so that the atlas comes out about 70% transparent.
    float extent = side * randomIn(rng, 0.24f, 0.39f);
    s.cx = x0 + side / 2 + randomIn(rng, -0.5f, 0.5f) * (side / 2 - extent);
    s.cy = y0 + side / 2 + randomIn(rng, -0.5f, 0.5f) * (side / 2 - extent);
    s.radius = extent;
    s.thickness = extent * randomIn(rng, 0.2f, 0.45f);
    if (s.shape == Shape::roundedBox) {
        s.halfW = extent;
        s.halfH = extent * randomIn(rng, 0.5f, 1.0f);
        s.radius = std::min(s.halfW, s.halfH) * randomIn(rng, 0.1f, 0.5f);
    }
    uint32_t lo = style == SpriteStyle::sheet ? 200 : 0;
    for (int c = 0; c < 3; ++c) {
        s.from[c] = randomChannel(rng, lo);
        s.to[c] = style == SpriteStyle::sheet ? s.from[c] : randomChannel(rng, lo);
    }
    return s;
}

// A little per-pixel texture, as painted sprites have: -4..3 per channel.
int textureAt(uint64_t x, uint64_t y, int channel)
{
    uint64_t state = (y << 32) ^ (x << 2) ^ uint64_t(channel);
    return int(nextRandom(state) & 7) - 4;
}

void drawSprite(RgbaImage& image, SpriteStyle style, const Sprite& s, uint64_t x0, uint64_t y0, uint64_t side)
{
    for (uint64_t y = y0; y < y0 + side; ++y) {
        for (uint64_t x = x0; x < x0 + side; ++x) {
            float coverage = std::clamp(0.5f - signedDistance(s, float(x) + 0.5f, float(y) + 0.5f), 0.0f, 1.0f);
            if (coverage == 0.0f)
                continue;
            float t = float(x - x0) / float(side);
            uint32_t pixel = uint32_t(std::lround(coverage * 255.0f)) << 24;
            for (int c = 0; c < 3; ++c) {
                int v = int(float(s.from[c]) + (float(s.to[c]) - float(s.from[c])) * t);
                if (style == SpriteStyle::atlas)
                    v = std::clamp(v + textureAt(x, y, c), 0, 255);
                pixel |= uint32_t(v) << (8 * c);
            }
            image.pixels[y * image.width + x] = pixel;
        }
    }
}

// Cells from 32 to 512 pixels, like an atlas packing sprites of many sizes.
void fillCell(RgbaImage& image, SpriteStyle style, uint64_t& rng, uint64_t x0, uint64_t y0, uint64_t side)
{
    const uint64_t kMinCell = 32, kMaxCell = 512;
    if (side > kMaxCell || (side > kMinCell && nextRandom(rng) % 100 < 55)) {
        uint64_t half = side / 2;
        fillCell(image, style, rng, x0, y0, half);
        fillCell(image, style, rng, x0 + half, y0, half);
        fillCell(image, style, rng, x0, y0 + half, half);
        fillCell(image, style, rng, x0 + half, y0 + half, half);
        return;
    }
    drawSprite(image, style, makeSprite(style, rng, float(x0), float(y0), float(side)), x0, y0, side);
}

}  // namespace

RgbaImage makeSpriteImage(SpriteStyle style, uint64_t side, uint64_t seed)
{
    RgbaImage image;
    setSize(image, side, side);
    uint64_t rng = seed;
    fillCell(image, style, rng, 0, 0, side);
    return image;
}

uint64_t transparentCount(const RgbaImage& image)
{
    return uint64_t(std::count_if(image.pixels.begin(), image.pixels.end(),
                                  [](uint32_t p) { return (p >> 24) == 0; }));
}
