// input_check_animation.h - whether a file holds more than one image.
//
// stb_image decodes the first frame of an animation only; written back as one
// PNG, the file would lose every other frame.
#pragma once

#include <cstddef>
#include <cstdint>

// True when `data` starts with "GIF87a" or "GIF89a".
bool isGifSignature(const uint8_t* data, size_t size);

// True for a PNG with an acTL chunk before its first IDAT (an APNG, whatever
// frame count it declares) and for a GIF in which a second image descriptor
// follows the first, found by walking the blocks the way stb's GIF reader
// does. Any other data, a truncated or malformed one included, is not animated.
bool isAnimated(const uint8_t* data, size_t size);
