// input_bytes.h - reading the big-endian fields of file headers (PNG chunk
// lengths and CRCs, QOI sides). Internal to the image core.
#pragma once

#include <cstdint>

// The 32-bit big-endian value at p[0..3].
inline uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
