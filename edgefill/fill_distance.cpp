#include <algorithm>
#include <cstdint>
#include <vector>

#include "fill.h"
#include "fill_neighbours.h"

// The order this fill has always taken: ascending city-block distance to the
// nearest pixel with non-zero alpha, ties in row order. The pixels at one
// distance are a layer: the first are the transparent pixels with a coloured
// pixel above, below or beside them, and each next layer is the transparent
// pixels beside the last one that are in no layer yet. Listed in row order,
// layer by layer, the pixels come in that order without a grid of distances
// or a sort.

namespace {

// Entries ahead of the one being filled whose surroundings are fetched early.
const size_t kPrefetchDistance = 32;

// Layers filled in one sweep down the image, and the rows the sweep moves on
// by at a time. Each layer's fill trails the one before by two rows (a pixel
// needs the nearer layer filled on its row and the next), so one sweep keeps
// a band of some 40 rows in the caches instead of going over the whole image
// once per layer.
const size_t kLayersPerSweep = 16;
const size_t kRowsPerStep = 4;

// A bound on pixel indices that nothing reaches: the whole layer.
const size_t kAll = SIZE_MAX;

size_t lessBy(size_t bound, size_t by)
{
    return bound == kAll ? kAll : (bound > by ? bound - by : 0);
}

size_t moreBy(size_t bound, size_t by)
{
    return bound >= kAll - by ? kAll : bound + by;
}

// The pixels of a layer moved up (-width) or down (+width), in row order,
// leaving out those whose step leaves the image: pixels below `from` or at
// or above `to`. `head` is the next step, kAll when the listed part of the
// layer is used up (it may grow: advance again then).
struct VerticalSteps {
    ptrdiff_t offset;
    size_t from, to;
    size_t at = 0;
    size_t head = kAll;
};

template <typename Index>
void advance(VerticalSteps& s, const std::vector<Index>& layer)
{
    while (s.at < layer.size() && (layer[s.at] < s.from || layer[s.at] >= s.to))
        ++s.at;
    s.head = s.at < layer.size() ? size_t(ptrdiff_t(layer[s.at++]) + s.offset) : kAll;
}

// The pixels of a layer moved left and right, in row order: a step off the
// image is left out, and so is a step onto the layer's next or previous
// pixel, which belongs to the layer itself and would break the order.
struct SideSteps {
    size_t width;
    size_t rowEnd;  // the index after the last pixel of layer[at]'s row
    size_t at = 0;
    bool right = false;  // the +1 step of layer[at] comes next
    size_t head = kAll;
};

template <typename Index>
void advance(SideSteps& s, const std::vector<Index>& layer)
{
    while (s.at < layer.size()) {
        const size_t p = layer[s.at];
        while (p >= s.rowEnd)
            s.rowEnd += s.width;
        if (!s.right) {
            s.right = true;
            if (p + s.width != s.rowEnd && !(s.at > 0 && layer[s.at - 1] == p - 1)) {
                s.head = p - 1;
                return;
            }
        } else {
            s.right = false;
            ++s.at;
            if (p + 1 != s.rowEnd && !(s.at < layer.size() && layer[s.at] == p + 1)) {
                s.head = p + 1;
                return;
            }
        }
    }
    s.head = kAll;
}

// Lists the next layer from a layer: the transparent pixels above, below or
// beside its pixels that are in no layer yet, marked listed, in row order
// (three sorted streams of steps merged).
struct NextLayer {
    VerticalSteps up, down;
    SideSteps side;
};

NextLayer startNextLayer(size_t width, size_t count)
{
    return {{-ptrdiff_t(width), width, count}, {ptrdiff_t(width), 0, count > width ? count - width : 0}, {width, width}};
}

// Lists the pixels of the next layer below `bound`; the layer must be listed
// up to `bound` + width + 1 (the steps into the bound come from there).
template <typename Index>
void listNextLayer(NextLayer& m, const std::vector<Index>& layer, std::vector<Index>& next, uint32_t* pixels,
                   size_t bound)
{
    using namespace PixelNotes;
    if (m.up.head == kAll)
        advance(m.up, layer);
    if (m.down.head == kAll)
        advance(m.down, layer);
    if (m.side.head == kAll)
        advance(m.side, layer);
    for (;;) {
        const size_t p = std::min(m.up.head, std::min(m.side.head, m.down.head));
        if (p >= bound)
            return;
        if (m.up.head == p)
            advance(m.up, layer);
        if (m.side.head == p)
            advance(m.side, layer);
        if (m.down.head == p)
            advance(m.down, layer);
        const uint32_t notes = pixels[p];
        if (!isColoured(notes) && !(notes & kListed)) {
            pixels[p] = notes | kListed;
            next.push_back(Index(p));
        }
    }
}

// One layer in a sweep: its pixels (listed so far), how many are filled, and
// the listing of the next layer from it.
struct Stage {
    size_t filled = 0;
    NextLayer next;
};

template <typename Index>
void fillLayer(const std::vector<Index>& layer, size_t& filled, size_t bound, uint32_t* pixels,
               const NeighbourSteps& steps, size_t width)
{
    for (size_t n = layer.size(); filled < n && layer[filled] < bound; ++filled) {
        if (filled + kPrefetchDistance < n)
            prefetchRows(pixels + layer[filled + kPrefetchDistance], width);
        const size_t index = layer[filled];
        NeighbourSum sum;
        forEachNeighbour(steps, index, pixels[index], [&](size_t at) {
            if (isColoured(pixels[at]))
                addNeighbour(sum, pixels[at]);
        });
        pixels[index] = filledColour(sum);
    }
}

// Pixel indices are 4 bytes for images of up to 2^32 pixels, 8 above.
template <typename Index>
void fillLayersNoted(uint32_t* pixels, uint64_t width, uint64_t height, const NeighbourSteps& steps,
                     TransparentMap& transparent)
{
    const size_t count = size_t(width * height);
    // Every transparent pixel gets its edge notes; those with a coloured pixel
    // above, below or beside them are the first layer.
    std::vector<Index> layer;
    noteTransparentPixels(
        pixels, width, height, transparent,
        [](uint64_t x, const uint8_t* above, const uint8_t* here, const uint8_t* below) {
            return above[x + 1] | here[x] | here[x + 2] | below[x + 1] ? PixelNotes::kListed : 0u;
        },
        [&](size_t index) { layer.push_back(Index(index)); });

    // A sweep fills the layers it holds, from the first (listed whole) on, and
    // lists the one after them, which the next sweep starts from. Layer j is
    // listed up to `listed` and filled up to `filled` (pixel indices): a pixel
    // is filled once the layer before is filled two rows further on, and a
    // layer listed one row and a pixel short of how far the one before is.
    std::vector<std::vector<Index>> layers(kLayersPerSweep + 1);
    layers[0].swap(layer);
    const size_t w = size_t(width);
    while (!layers[0].empty()) {
        std::vector<Stage> stages(kLayersPerSweep, Stage{0, startNextLayer(w, count)});
        for (size_t front = kRowsPerStep * w;; front += kRowsPerStep * w) {
            const bool last = front >= count;
            size_t listed = kAll;
            size_t filled = last ? kAll : front + 2 * w;
            for (size_t j = 0; j < kLayersPerSweep; ++j) {
                filled = std::min(lessBy(filled, 2 * w), listed);
                fillLayer(layers[j], stages[j].filled, filled, pixels, steps, w);
                const size_t bound = last ? kAll : std::min(lessBy(listed, w + 1), moreBy(filled, 2 * w));
                listNextLayer(stages[j].next, layers[j], layers[j + 1], pixels, bound);
                listed = bound;
            }
            if (last)
                break;
        }
        layers[0].swap(layers[kLayersPerSweep]);
        for (size_t j = 1; j <= kLayersPerSweep; ++j)
            layers[j].clear();
    }
}

template <typename Index>
void fillLayers(uint32_t* pixels, uint64_t width, uint64_t height)
{
    fillWithAlphaKept(pixels, width, height, [&](const NeighbourSteps& steps, TransparentMap& transparent) {
        fillLayersNoted<Index>(pixels, width, height, steps, transparent);
    });
}

}  // namespace

void fillByDistance(uint32_t* pixels, uint64_t width, uint64_t height)
{
    if (width * height <= UINT32_MAX)
        fillLayers<uint32_t>(pixels, width, height);
    else
        fillLayers<size_t>(pixels, width, height);
}

void fillByDistance(RgbaImage& image)
{
    fillByDistance(image.pixels.data(), image.width, image.height);
}
