// byte_cursor.h - reading a file's bytes front to back: the one reader every
// check, header reader and decoder of the image core uses.
//
// Past the end, one rule: every byte read there is 0 and marks the cursor
// `overrun`, and the position stops at the end (a skip past the end too). So a
// reader either asks has(n) before it reads, or reads on and tests overrun
// once; it never sees memory after the data.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool overrun = false;

    ByteCursor(const uint8_t* bytes, size_t length, size_t at = 0)
        : data(bytes), size(length), pos(at < length ? at : length), overrun(at > length)
    {
    }

    size_t left() const { return size - pos; }
    bool atEnd() const { return pos == size; }
    bool has(uint64_t count) const { return count <= left(); }
    // The bytes from the position on (left() of them).
    const uint8_t* here() const { return data + pos; }

    uint8_t u8()
    {
        if (pos < size)
            return data[pos++];
        overrun = true;
        return 0;
    }
    void skip(uint64_t count)
    {
        if (count <= left()) {
            pos += size_t(count);
        } else {
            pos = size;
            overrun = true;
        }
    }
    uint32_t u16be()
    {
        const uint32_t high = u8();
        return high << 8 | u8();
    }
    uint32_t u32be()
    {
        const uint32_t high = u16be();
        return high << 16 | u16be();
    }
    uint32_t u16le()
    {
        const uint32_t low = u8();
        return low | uint32_t(u8()) << 8;
    }
    uint32_t u32le()
    {
        const uint32_t low = u16le();
        return low | u16le() << 16;
    }
};

// The 32-bit big-endian value at data[at..at + 3] (0 for bytes past `size`).
inline uint32_t bigEndian32At(const uint8_t* data, size_t size, size_t at)
{
    return ByteCursor(data, size, at).u32be();
}
