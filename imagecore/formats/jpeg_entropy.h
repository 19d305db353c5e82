// jpeg_entropy.h - the entropy walk of a JPEG file (jpeg_entropy.cpp), the
// check its format row makes once the budget allowed the decode. Internal to
// the image core.
#pragma once

#include <cstddef>
#include <cstdint>

// False when a scan of the file's baseline, extended or progressive Huffman
// frame needs a bit past the end of its entropy-coded data (the next marker or
// the end of the file), when a restart interval before the scan's last block
// is not followed by a restart marker within the bits stb reads ahead, or when
// a block holds a code its table does not define. True when the file holds no
// such frame: the decoder refuses it itself. A progressive frame needs 8 bytes
// per block of working memory (freed before the return; std::bad_alloc when
// it cannot be had), hence a check made after the budget.
bool jpegScansComplete(const uint8_t* data, size_t size);
