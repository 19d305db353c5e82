// stb_inflate.h - stb_image's own inflater, run into a buffer it may not grow.
// Internal to the image core (formats/png.cpp); defined beside stb's
// implementation (stb_image_impl.cpp), whose zlib decoder it drives.
#pragma once

#include <cstddef>
#include <cstdint>

// Inflates the zlib stream at `in` (header, then deflate data) into `out`.
// True when the data ends (its final block read) within `inSize` bytes and
// within `outSize` bytes of output; then `produced` is the bytes written and
// `consumed` the bytes of `in` the data took, header included (its Adler-32
// follows them). False when the data is damaged, ends early, or would give
// more than `outSize` bytes (it stops there). `outSize` is at most INT_MAX.
bool stbInflateBounded(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& produced,
                       size_t& consumed);
