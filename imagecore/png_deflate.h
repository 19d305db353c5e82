// png_deflate.h - the zlib step of stb_image_write's PNG encoder.
#pragma once

// Compresses `dataLength` bytes at `level` into a zlib stream: the bytes
// miniz's mz_compress2 writes into a buffer of mz_compressBound(dataLength),
// by zlibCompress (deflate.h) at every level but 0 and 1, which go to miniz
// itself. Returns a malloc'd buffer (the PNG writer frees it) and its length
// in *outLength, or nullptr when allocation or compression fails (as
// mz_compress2 would) or the stream would not fit the PNG writer's signed
// 32-bit sizes.
unsigned char* pngDeflate(unsigned char* data, int dataLength, int* outLength, int level);

// pngDeflate by miniz's mz_compress2 itself at every level: the saves' zlib
// step before the core had its own, kept for the benchmarks' codec floor.
unsigned char* minizPngDeflate(unsigned char* data, int dataLength, int* outLength, int level);
