// png_write.h - the PNG encoder of the saves: rows of 8-bit RGBA pixels in, a
// whole PNG file out (signature, IHDR, one IDAT, IEND), byte for byte the file
// stb_image_write's stbi_write_png_to_mem makes with this project's settings
// (4 components, compression level 8, no forced filter, pngDeflate as its
// zlib step), in less time: each row's five filter costs come from one pass
// over it, and only the filter chosen is written.
//
//   size_t length = 0;
//   MallocBytes file(encodeRgbaPng(rgba, width, height, 4 * width, length));
//   if (file) ...write length bytes...
#pragma once

#include <cstddef>
#include <cstdint>

// The level stb_image_write hands its zlib step (stbi_write_png_compression_level's default).
const int kPngCompressionLevel = 8;

// True when an image of these sides can be encoded: neither side is 0, and
// the filtered rows ((4 * width + 1) * height bytes), which the deflate step
// counts in an int, fit one.
bool pngEncodable(uint64_t width, uint64_t height);

// Encodes `height` rows of `width` pixels, 4 bytes each (R, G, B, A), row y
// starting at rgba + y * stride (stride >= 4 * width). Returns the file in a
// malloc'd buffer that the caller frees, its length in `length`; nullptr when
// the sides are not pngEncodable, or when memory or the deflate step fails.
uint8_t* encodeRgbaPng(const uint8_t* rgba, uint64_t width, uint64_t height, size_t stride, size_t& length);

// The bytes the deflate step compresses, (4 * width + 1) * height of them
// written to `out`: for each row its filter type (0 None, 1 Sub, 2 Up,
// 3 Average, 4 Paeth) and its bytes filtered by it. The first row is filtered
// with the row above it taken as zeros, as decoders read it (stb maps its
// filters onto others there, which gives these bytes). A row's filter is the
// one whose bytes, read as signed, have the smallest sum of magnitudes, the
// first of equal ones; the sums are stb's 32-bit int sums, which wrap past
// 2^31 on rows of more than 2^24 bytes. The sides must be pngEncodable.
void filterPngRows(const uint8_t* rgba, uint64_t width, uint64_t height, size_t stride, uint8_t* out);
