// psd_composite.h - reading a Photoshop file's composite image, the way
// stb_image reads it, in the core's own code.
//
// stb removes the white matte of semi-transparent pixels with a float formula
// whose result for a dark pixel of low alpha lies far below 0, and converts it
// to unsigned char unchecked: undefined behaviour, with results that differ
// between machines. This reader takes the same files and gives the same pixels
// wherever stb's result is in range; below it, the channel is 0. A file whose
// data ends before the last byte the image needs is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rgba_image.h"

// True when `data` starts with the PSD signature "8BPS".
bool isPsdSignature(const uint8_t* data, size_t size);

// Decodes an RGB PSD of 8 or 16 bits per channel (raw or RLE; 16-bit samples
// keep their high byte) with any number of channels from 0 to 16: channels 1
// to 3 are red, green and blue, the fourth is alpha, missing colour channels
// are 0 and a missing alpha 255. Sides are 1 to 2^24 with 4 * width * height
// below 2^31. On false `image` is left as it was. May throw std::bad_alloc.
bool decodePsdComposite(const uint8_t* data, size_t size, RgbaImage& image);
