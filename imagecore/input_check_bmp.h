// input_check_bmp.h - the byte stream stb_image reads for a BMP file.
//
// stb reads a palette BMP's colours into a stack array of 256 entries and
// fills only as many as the file has, so a pixel index past them would read
// memory nobody wrote. The stream given to stb holds enough entries for every
// index the bit depth allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stb_decode.h"

// True when `data` starts with "BM".
bool isBmpSignature(const uint8_t* data, size_t size);

// Fills `input` with the stream stb reads for a BMP, which then points into
// `data`: the file's bytes, except that a 1-, 4- or 8-bit image whose palette
// has fewer entries than its indices can name gets entries of
// kMissingPaletteEntry after its own, up to 256, with the pixel data offset
// moved past them. Pixels of a file whose indices all lie within its palette
// are unchanged. False for such an image whose pixel data offset lies before
// the end of its header, which would leave stb with no palette entry at all.
// Call only for data with the BMP signature.
bool bmpDecoderInput(const uint8_t* data, size_t size, DecoderInput& input);
