// input_check_jpeg.h - checks of a JPEG file's Huffman tables and scans
// before stb_image reads them.
//
// stb's JPEG reader sums the 16 code-length counts of a DHT table (up to
// 16 x 255) and stores that many symbols into arrays of 256 entries without a
// bound: a crafted file writes past them. A table can hold at most 256 codes,
// so a file that declares more is corrupt.
#pragma once

#include <cstddef>
#include <cstdint>

// True when `data` starts with the JPEG start-of-image marker (after any fill bytes).
bool isJpegSignature(const uint8_t* data, size_t size);

// False when any DHT segment, before or between scans, declares a table of
// more than 256 codes. Markers are followed the way the decoder follows them:
// segments by their length, entropy-coded data byte by byte to the next marker.
bool jpegHuffmanTablesFit(const uint8_t* data, size_t size);

// False when a scan uses a Huffman or quantisation table that no segment
// before it defined (a progressive frame's quantisation tables: before its
// end), or when a component of the frame is decoded by no scan (in a
// progressive frame, by no first DC scan, the one that clears a block before
// the others add to it). stb allocates its tables and each component's
// samples (or coefficients) without clearing them and fills them only from
// the file, so such a file would decode from memory nobody wrote. True when
// there is no frame: the decoder refuses that file itself.
bool jpegScansUseOnlyWrittenData(const uint8_t* data, size_t size);
