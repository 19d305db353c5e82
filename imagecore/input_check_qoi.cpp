#include "input_check_qoi.h"

#include "input_bytes.h"

namespace {

const size_t kHeaderBytes = 14;
const size_t kEndMarkerBytes = 8;

// Bytes taken by the chunk that starts with `tag`, and pixels it gives.
size_t chunkBytes(uint8_t tag)
{
    if (tag == 0xFE)  // QOI_OP_RGB
        return 4;
    if (tag == 0xFF)  // QOI_OP_RGBA
        return 5;
    return (tag & 0xC0) == 0x80 ? 2 : 1;  // QOI_OP_LUMA; INDEX, DIFF and RUN
}

uint64_t chunkPixels(uint8_t tag)
{
    return (tag & 0xC0) == 0xC0 && tag < 0xFE ? uint64_t(tag & 0x3F) + 1 : 1;  // QOI_OP_RUN
}

}  // namespace

bool qoiChunksCoverImage(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes + kEndMarkerBytes)
        return false;
    const uint64_t pixels = uint64_t(readBigEndian32(data + 4)) * readBigEndian32(data + 8);
    const size_t chunksEnd = size - kEndMarkerBytes;
    size_t pos = kHeaderBytes;
    for (uint64_t covered = 0; covered < pixels;) {
        if (pos >= chunksEnd || chunkBytes(data[pos]) > chunksEnd - pos)
            return false;
        covered += chunkPixels(data[pos]);
        pos += chunkBytes(data[pos]);
    }
    return true;
}
