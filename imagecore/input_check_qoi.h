// input_check_qoi.h - a check that a QOI file holds every pixel it declares,
// made before the QOI decoder reads it.
//
// The decoder takes the file's last 8 bytes as its end marker without looking
// at them, and once its chunks run out it repeats the last pixel up to the
// declared size: a file cut short decodes to made-up pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the chunks after the 14-byte header encode at least width *
// height pixels and end at least 8 bytes (the end marker's length) before the
// end of the data, so the decoder takes every pixel from the file. Bytes after
// that are not examined. False for data shorter than a header.
bool qoiChunksCoverImage(const uint8_t* data, size_t size);
