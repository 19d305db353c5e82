// deflate.h - zlib streams of buffers held in memory, byte for byte miniz's.
//
// The PNG writer's compressor: miniz's (3.1.0) deflate at its lazy-matching
// levels, ported to work on the input where it lies and to walk its hash
// chains faster. Every rule that decides an output byte is miniz's: the order
// of candidates along the chains, the probe limits, the window, the lazy
// parsing, where blocks end, their Huffman codes and the fallback to stored
// blocks; tests/core/deflate_test.cpp and fuzz/deflate_fuzzer.cpp check it
// against miniz itself.
//
//   size_t length = zlibCompress(data, dataLength, out, capacity, 8);
//   if (length == 0) ...   // did not fit in capacity, or no memory
#pragma once

#include <cstddef>

// Compresses the `length` bytes at `data` (null only when `length` is 0) into
// one zlib stream at `out`, which has room for `capacity` bytes, and returns
// the stream's length: exactly the bytes miniz's mz_compress2 writes with the
// same input, capacity and level. Levels 2 to 10 are miniz's (above 10 as 10,
// below 0 as miniz's default: 128 probes, greedy); 0 and 1, which miniz
// compresses by other algorithms, are not offered.
//
// Returns 0, with `out` partly written, where mz_compress2 fails: the stream
// is longer than `capacity`, or `length` or `capacity` is 2^32 or more; and
// also for levels 0 and 1, and when the working memory (about 800 KiB, freed
// before returning, most of it untouched for small inputs) cannot be had.
size_t zlibCompress(const unsigned char* data, size_t length, unsigned char* out, size_t capacity, int level);
