// image_of.h - builds an RgbaImage record from its sides and pixels, as tests
// need, without going through the core's operations.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rgba_image.h"

inline RgbaImage imageOf(uint64_t width, uint64_t height, std::vector<uint32_t> pixels)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}
