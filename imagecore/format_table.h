// format_table.h - the input formats the image core loads: one row each (see
// image_format.h), in formats/. Internal to the image core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_format.h"

// The format whose signature `data` has, or nullptr when none has it; QOI's
// row counts only with `readQoi`. `data` may be only the file's first
// kPrefixBytes.
const ImageFormat* findImageFormat(const uint8_t* data, size_t size, bool readQoi);
