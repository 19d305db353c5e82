// input_check_png.h - chunk checksum verification for PNG files.
//
// stb_image ignores chunk CRCs, so a flipped bit would decode to damaged pixels
// that edgefill would then write over the original. Such a file is corrupt.
#pragma once

#include <cstddef>
#include <cstdint>

// True when `data` starts with the 8-byte PNG signature.
bool isPngSignature(const uint8_t* data, size_t size);

// True when every chunk after the signature, up to and including IEND (or to
// the end of the data), is complete and its CRC matches. Bytes after IEND are
// not examined. Call only for data with the PNG signature.
bool pngChunksIntact(const uint8_t* data, size_t size);
