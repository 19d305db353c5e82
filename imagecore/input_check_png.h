// input_check_png.h - the checks a PNG file passes before stb_image reads
// it, and the byte stream stb reads in its place.
//
// stb_image ignores chunk CRCs, so a flipped bit would decode to damaged pixels
// that edgefill would then write over the original. Such a file is corrupt.
// (The zlib stream's Adler-32 is not checked, by stb or here.)
//
// stb keeps a palette in a stack array that only the PLTE chunk fills, so a
// pixel index past the palette's last entry would read memory nobody wrote;
// and an empty IDAT chunk before any image data makes it copy zero bytes to a
// null pointer. pngDecoderInput gives stb a stream in which neither happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgba_image.h"
#include "stb_decode.h"

// True when `data` starts with the 8-byte PNG signature.
bool isPngSignature(const uint8_t* data, size_t size);

// True when every chunk after the signature, up to and including IEND (or to
// the end of the data), is complete and its CRC matches. Bytes after IEND are
// not examined. Call only for data with the PNG signature.
bool pngChunksIntact(const uint8_t* data, size_t size);

// Fills `input` with the stream stb reads for a PNG, which then points into
// `data`: the file's bytes, except that every PLTE chunk of a palette image
// (colour type 3) is read as 256 entries, the ones past the file's own being
// kMissingPaletteEntry, and that empty IDAT chunks before the first non-empty
// one are left out. Pixels of a file whose indices all lie within its palette
// are unchanged. False when a tRNS chunk holds more entries than the palette
// before it (stb refuses that file, and must not be made to accept it by the
// longer palette). Call only for data whose chunks are intact.
bool pngDecoderInput(const uint8_t* data, size_t size, DecoderInput& input);
