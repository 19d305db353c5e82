// float_plane.h - one 32-bit float per pixel, the mask pipeline's working form.
#pragma once

#include <cstdint>
#include <vector>

struct FloatPlane {
    std::vector<float> cells;  // row-major: cell (x, y) is cells[y * width + x]
    uint64_t width = 0;
    uint64_t height = 0;
};

// Resizes the plane to w x h. If either side is 0 both become 0 and the plane is
// empty; otherwise existing cells are kept in storage order and added cells are
// 0.0. May throw std::bad_alloc or std::length_error.
void resizePlane(FloatPlane& plane, uint64_t w, uint64_t h);
