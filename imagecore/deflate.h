// deflate.h - zlib streams of buffers held in memory, byte for byte those of miniz.
//
// The PNG writer's compressor: miniz's (3.1.0) lazy-matching deflate, ported to
// work on the input where it lies, with the hash chains walked faster, and
// checked against miniz itself by tests/core/deflate_test.cpp and
// fuzz/deflate_fuzzer.cpp. Every rule that decides an output byte is miniz's:
// the order of candidates along the chains, the probe limits, the window, the
// lazy parsing, where blocks end, their Huffman codes and the fallback to
// stored blocks.
//
//   size_t capacity = zlibCompressBound(length);   // or any other room
//   size_t written = zlibCompress(data, length, out, capacity, 8);
//   if (written == 0) ...                          // did not fit, or no memory
#pragma once

#include <cstddef>

// Compresses the `length` bytes at `data` (which may be null when `length` is
// 0) into one zlib stream at `out`, which has room for `capacity` bytes, and
// returns the stream's length: exactly the bytes miniz's mz_compress2 writes
// with the same input, capacity and level. Levels 2 to 9 (10 and above as 10,
// negative levels as miniz's default) are miniz's; 0 and 1, which miniz
// compresses by other means, are refused. Returns 0 (leaving `out` partly
// written) where mz_compress2 fails: the stream is longer than `capacity`, or
// `length` or `capacity` is 2^32 or more; and when the working memory (about
// 330 KiB, freed before returning) cannot be allocated, or for levels 0 and 1.
size_t zlibCompress(const unsigned char* data, size_t length, unsigned char* out, size_t capacity, int level);

// miniz's mz_compressBound for `length` bytes: room that every stream of
// zlibCompress fits in (in practice; the stream is checked, not trusted to).
// Computed in unsigned long as miniz does, so that a capacity given by it
// fails and succeeds where mz_compress2's would on the same system.
size_t zlibCompressBound(size_t length);
