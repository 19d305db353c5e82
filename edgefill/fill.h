// fill.h - the two ways edgefill colours the fully transparent pixels of an
// image: every pixel with alpha 0 gets the truncated average red, green and
// blue of its already coloured 8-neighbours, spreading outward from the pixels
// with non-zero alpha. Alpha never changes, and a pixel with non-zero alpha
// keeps its value. An image with no pixel of non-zero alpha, or without pixels
// at all, is left as it was.
//
// Both fills work in place on an image whose `pixels` holds width * height
// entries (or on width * height packed pixels elsewhere, rows back to back),
// own their bookkeeping only for the call, and have no result. Running out of
// memory throws std::bad_alloc; the image is then caught part-way: alpha and
// the pixels of non-zero alpha are as they were, the colour of the
// transparent pixels is not, and it is not to be saved.
#pragma once

#include <cstdint>

#include "rgba_image.h"

// A pixel position with the key a fill orders it by, as the fills are
// described: lists of these sorted by key (ties in list order, the order the
// fills take). The fills themselves list bare pixel indices.
struct FillEntry {
    uint64_t x;
    uint64_t y;
    uint64_t key;  // city-block distance (distance fill), coloured neighbours (wavefront fill)
};

// log2 of the smallest power of two at or above `width` (0 for widths 0 and 1).
// A grid of one cell per pixel on that row stride finds cell (x, y) at
// (y << shift) | x, a shift and an OR instead of a multiplication.
inline unsigned rowStrideShift(uint64_t width)
{
    unsigned shift = 0;
    while (shift < 63 && (uint64_t(1) << shift) < width)
        ++shift;
    return shift;
}

// Fills wave by wave outward from the coloured region; within a wave the pixels
// that had more coloured neighbours when the wave was listed come first.
// Bookkeeping: one bit per pixel, and the pixels of two waves as 4-byte
// entries (8 for images above 2^32 pixels), with a byte each to sort them.
void fillByWavefront(RgbaImage& image);
void fillByWavefront(uint32_t* pixels, uint64_t width, uint64_t height);

// Fills in ascending city-block distance to the nearest pixel with non-zero
// alpha, ties in row order. Bookkeeping: one bit per pixel, and the pixels of
// up to 17 distances at a time as 4-byte entries (8 above 2^32 pixels).
void fillByDistance(RgbaImage& image);
void fillByDistance(uint32_t* pixels, uint64_t width, uint64_t height);
