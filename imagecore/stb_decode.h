// stb_decode.h - decoding a file held in memory with stb_image, so that a
// decode that reads past the end of its input is a failed decode.
//
// stb_image answers a read past the end of its data with zero bytes, or
// ignores the short read, and carries on: a truncated file decodes to zeros or
// to memory it never wrote, and an RLE HDR file cut inside a scanline loops
// forever. Here stb reads the input through callbacks; the first request for a
// byte after the last one abandons the decode (stb's read-ahead into its own
// buffer is not such a request), and every block the decode allocated is
// released. Trailing bytes after a complete image are never requested, so such
// files still decode. A stream of one piece is read in place instead
// (stb_buffer_load.h), its callbacks called only past its end, where they
// abandon the decode just the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rgba_image.h"
#include "stb_allocation.h"

// A piece of the byte stream stb_image reads: part of the file, or bytes read
// in place of a part of it. Not owned.
struct ByteRange {
    const uint8_t* data;
    size_t size;
};

// Bytes for stb to read once (a PNG's inflated image data, which stb copies
// into a buffer of its own), in a block of stb's allocator. With
// checkAdler32, their Adler-32 is summed as stb copies them, so that they are
// read from memory once, not once for the check and once for the copy.
struct ReadOnceBytes {
    struct Free {
        void operator()(uint8_t* bytes) const { stbAllocationFree(bytes); }
    };
    std::unique_ptr<uint8_t, Free> block;
    size_t size = 0;
    size_t surplus = 0;  // bytes after them in the block, which stb never reads but the Adler-32 covers
    bool checkAdler32 = false;
    uint32_t adler32 = 1;  // what they must sum to, the surplus included
};

// The stream stb reads for one file (see the PNG and BMP formats): pieces of
// the file, and the replacement bytes some of them point to.
struct DecoderInput {
    std::vector<ByteRange> pieces;
    std::vector<std::vector<uint8_t>> replacements;
    ReadOnceBytes readOnce;
};

// Decodes the concatenation of `pieces` into `image` as 8-bit RGBA. `file`,
// which the pieces may point into, is released once stb is done with it, so
// that it is not held beside the pixel array; so is `readOnce`, when given
// (pieces point into it in order, its last byte at the end of one piece), as
// soon as the stream moves past its last byte. False, with `image` as it
// was, when stb refuses the data, runs out of memory, asks for any byte past
// the end of the pieces, or answers with a zero side, and when readOnce's
// bytes are not all read or do not sum to its Adler-32. May throw
// std::bad_alloc (the pixel array).
bool decodeWithStb(const std::vector<ByteRange>& pieces, std::vector<uint8_t>& file, RgbaImage& image,
                   ReadOnceBytes* readOnce = nullptr);
