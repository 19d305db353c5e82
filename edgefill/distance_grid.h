// distance_grid.h - the distance fill's first stage, inside edgefill_core and
// its tests only.
#pragma once

#include <cstdint>
#include <memory>

#include "rgba_image.h"

// Cell (x, y), at (y << shift) | x, is 0 for a pixel with non-zero alpha and
// otherwise its city-block distance to the nearest such pixel; with none in
// the image it is 2^31 plus the distance to the nearer of the left and right
// edges. Columns from width on are unset.
struct DistanceGrid {
    std::unique_ptr<uint32_t[]> cells;  // height << shift cells; null for an image without pixels
    unsigned shift = 0;
    uint64_t transparentCount = 0;  // cells that are not 0
};
DistanceGrid measureDistances(const RgbaImage& image);
