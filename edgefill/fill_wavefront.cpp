#include <algorithm>
#include <cstdint>
#include <vector>

#include "fill.h"
#include "fill_neighbours.h"

// The waves, in the order this fill has always taken them: each wave's
// pixels by key (coloured neighbours when the wave was listed) from the
// largest down; ties, in the first wave, from the last pixel in row order to
// the first, and in every later wave in the order in which the previous wave's
// fill first met them (in the order it filled, each pixel's neighbours in
// neighbour order). Only the order matters, not how it is reached: a pixel is
// listed once, at its first sighting; its notes count its coloured neighbours
// as they fill, and a counting sort by that count puts the next wave in order.

namespace {

// Entries ahead of the one in hand whose surroundings are fetched early.
const size_t kPrefetchDistance = 32;

// Entries ahead whose key the sort fetches early: it does almost no work per
// entry, so only a longer lead covers the latency of memory.
const size_t kKeyPrefetchDistance = 128;

// Keys are counts of coloured neighbours, 1 to 8.
const uint32_t kMaxKey = 8;

// Puts the pixels of `listed` into `wave` by key, largest first, ties in list
// order, and empties `listed` (both keep their storage). `keys` is scratch.
// Pixel indices are 4 bytes for images of up to 2^32 pixels, 8 above.
template <typename Index>
void sortWave(std::vector<Index>& listed, std::vector<Index>& wave, std::vector<uint8_t>& keys, const uint32_t* pixels)
{
    const size_t n = listed.size();
    keys.resize(n);
    size_t slot[kMaxKey + 2] = {};
    for (size_t i = 0; i < n; ++i) {
        if (i + kKeyPrefetchDistance < n)
            __builtin_prefetch(pixels + listed[i + kKeyPrefetchDistance]);
        const uint8_t key = uint8_t(pixels[listed[i]] & PixelNotes::kCountMask);
        keys[i] = key;
        ++slot[kMaxKey - key + 1];
    }
    for (uint32_t rank = 1; rank <= kMaxKey + 1; ++rank)
        slot[rank] += slot[rank - 1];
    wave.resize(n);
    for (size_t i = 0; i < n; ++i)
        wave[slot[kMaxKey - keys[i]]++] = listed[i];
    listed.clear();
}

// Every transparent pixel gets its notes: its edges and its count of coloured
// neighbours; those with any are the first wave, listed from the last pixel to
// the first.
template <typename Index>
void listFirstWave(uint32_t* pixels, uint64_t width, uint64_t height, TransparentMap& transparent,
                   std::vector<Index>& listed)
{
    noteTransparentPixels(
        pixels, width, height, transparent,
        [](uint64_t x, const uint8_t* above, const uint8_t* here, const uint8_t* below) {
            const uint32_t count = above[x] + above[x + 1] + above[x + 2] + here[x] + here[x + 2] + below[x] +
                                   below[x + 1] + below[x + 2];
            return count | (count ? PixelNotes::kListed : 0);
        },
        [&](size_t index) { listed.push_back(Index(index)); });
    std::reverse(listed.begin(), listed.end());
}

template <typename Index>
void fillWavesNoted(uint32_t* pixels, uint64_t width, uint64_t height, const NeighbourSteps& steps,
                    TransparentMap& transparent)
{
    std::vector<Index> listed, wave;
    std::vector<uint8_t> keys;
    listFirstWave(pixels, width, height, transparent, listed);
    while (!listed.empty()) {
        sortWave(listed, wave, keys, pixels);
        for (size_t i = 0, n = wave.size(); i < n; ++i) {
            if (i + kPrefetchDistance < n)
                prefetchRows(pixels + wave[i + kPrefetchDistance], size_t(width));
            const size_t index = wave[i];
            NeighbourSum sum;
            forEachNeighbour(steps, index, pixels[index], [&](size_t at) {
                uint32_t neighbour = pixels[at];
                if (isColoured(neighbour)) {
                    addNeighbour(sum, neighbour);
                    return;
                }
                // One more coloured neighbour; met for the first time, it joins the next wave.
                neighbour += 1;
                if (!(neighbour & PixelNotes::kListed)) {
                    neighbour |= PixelNotes::kListed;
                    listed.push_back(Index(at));
                }
                pixels[at] = neighbour;
            });
            pixels[index] = filledColour(sum);
        }
    }
}

template <typename Index>
void fillWaves(uint32_t* pixels, uint64_t width, uint64_t height)
{
    fillWithAlphaKept(pixels, width, height, [&](const NeighbourSteps& steps, TransparentMap& transparent) {
        fillWavesNoted<Index>(pixels, width, height, steps, transparent);
    });
}

}  // namespace

void fillByWavefront(uint32_t* pixels, uint64_t width, uint64_t height)
{
    if (width * height <= UINT32_MAX)
        fillWaves<uint32_t>(pixels, width, height);
    else
        fillWaves<size_t>(pixels, width, height);
}

void fillByWavefront(RgbaImage& image)
{
    fillByWavefront(image.pixels.data(), image.width, image.height);
}
