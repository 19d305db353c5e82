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
// files still decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A piece of the byte stream stb_image reads: part of the file, or bytes read
// in place of a part of it. Not owned.
struct ByteRange {
    const uint8_t* data;
    size_t size;
};

// The stream stb reads for one file (see input_check_png.h, input_check_bmp.h):
// pieces of the file, and the replacement bytes some of them point to.
struct DecoderInput {
    std::vector<ByteRange> pieces;
    std::vector<std::vector<uint8_t>> replacements;
};

// Decodes the concatenation of `pieces` into width * height * 4 bytes (R, G,
// B, A, top row first), which the caller releases with releaseStbPixels.
// Returns nullptr when stb refuses the data, runs out of memory, or asks for
// any byte past the end of the pieces.
uint8_t* decodeWithStb(const std::vector<ByteRange>& pieces, int& width, int& height);

// Releases what decodeWithStb returned; nullptr is ignored.
void releaseStbPixels(uint8_t* pixels);
