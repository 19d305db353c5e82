// fill.h - the two ways edgefill colours the fully transparent pixels of an
// image: every pixel with alpha 0 gets the truncated average red, green and
// blue of its already coloured 8-neighbours, spreading outward from the pixels
// with non-zero alpha. Alpha never changes, and a pixel with non-zero alpha
// keeps its value. An image with no pixel of non-zero alpha, or without pixels
// at all, is left as it was.
//
// Both fills work in place on an image whose `pixels` holds width * height
// entries, own their bookkeeping only for the call, and have no result. Running
// out of memory throws std::bad_alloc (or std::length_error for a grid whose
// size overflows); the distance fill then has changed nothing, the wavefront
// fill may have coloured some transparent pixels already.
#pragma once

#include <cstdint>

#include "rgba_image.h"

// A pixel position with the key the distance fill sorts it by (ascending; ties in any order).
struct FillEntry {
    uint64_t x;
    uint64_t y;
    uint64_t key;  // city-block distance (the distance fill's order)
};

// log2 of the smallest power of two at or above `width` (0 for widths 0 and 1).
// The fills' grids use that row stride so that cell (x, y) is (y << shift) | x,
// a shift and an OR instead of a multiplication.
inline unsigned rowStrideShift(uint64_t width)
{
    unsigned shift = 0;
    while (shift < 63 && (uint64_t(1) << shift) < width)
        ++shift;
    return shift;
}

// Fills wave by wave outward from the coloured region; within a wave the pixels
// that had more coloured neighbours when the wave was listed come first.
// Bookkeeping: one byte per pixel plus three lists of 8-byte entries.
void fillByWavefront(RgbaImage& image);

// Fills in ascending city-block distance to the nearest pixel with non-zero
// alpha. Bookkeeping: four bytes per pixel plus one entry per transparent pixel.
void fillByDistance(RgbaImage& image);
