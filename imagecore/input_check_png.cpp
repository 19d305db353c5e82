#include "input_check_png.h"

#include <cstring>

#include <miniz.h>

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG limits a chunk length to 2^31 - 1.
const uint32_t kMaxChunkLength = 0x7FFFFFFFu;

uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

bool isPngSignature(const uint8_t* data, size_t size)
{
    return size >= sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool pngChunksIntact(const uint8_t* data, size_t size)
{
    size_t pos = sizeof kPngSignature;
    while (pos < size) {
        if (size - pos < 12)
            return false;
        uint32_t length = readBigEndian32(data + pos);
        if (length > kMaxChunkLength || size - pos - 12 < length)
            return false;
        const uint8_t* typeAndData = data + pos + 4;
        uint32_t stored = readBigEndian32(typeAndData + 4 + length);
        if (mz_crc32(MZ_CRC32_INIT, typeAndData, length + 4) != stored)
            return false;
        if (memcmp(typeAndData, "IEND", 4) == 0)
            return true;
        pos += 12 + size_t(length);
    }
    return true;
}
