// png_deflate.h - the zlib step of stb_image_write's PNG encoder, built on miniz.
#pragma once

// Compresses `dataLength` bytes at `level` into a zlib stream. Returns a malloc'd
// buffer (the PNG writer frees it) and its length in *outLength, or nullptr when
// allocation or compression fails or the stream would not fit the PNG writer's
// signed 32-bit sizes.
unsigned char* pngDeflate(unsigned char* data, int dataLength, int* outLength, int level);
