#include "input_check_animation.h"

#include <cstring>

#include "input_bytes.h"
#include "input_check_png.h"

namespace {

const size_t kPngSignatureBytes = 8;
const size_t kGifHeaderBytes = 13;  // signature and logical screen descriptor

bool isApng(const uint8_t* data, size_t size)
{
    size_t pos = kPngSignatureBytes;
    while (size - pos >= 8) {
        const uint8_t* type = data + pos + 4;
        if (memcmp(type, "acTL", 4) == 0)
            return true;
        if (memcmp(type, "IDAT", 4) == 0)
            return false;
        uint64_t next = uint64_t(pos) + 12 + readBigEndian32(data + pos);
        if (next > size)
            return false;
        pos = size_t(next);
    }
    return false;
}

// A walk over GIF blocks; running past the end stops it.
struct GifCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool atEnd() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : (pos = size, 0); }
    void skip(size_t n) { pos = n < size - pos ? pos + n : size; }
    // A colour table of 2^(bits + 1) RGB entries follows when bit 7 of `flags` is set.
    void skipColourTable(uint8_t flags)
    {
        if (flags & 0x80)
            skip(3 * (size_t(2) << (flags & 7)));
    }
    void skipSubBlocks()
    {
        for (uint8_t length = next(); length != 0 && !atEnd(); length = next())
            skip(length);
    }
};

bool hasSecondGifImage(const uint8_t* data, size_t size)
{
    if (size < kGifHeaderBytes)
        return false;
    GifCursor in = {data, size, kGifHeaderBytes};
    in.skipColourTable(data[10]);
    int images = 0;
    while (!in.atEnd()) {
        uint8_t tag = in.next();
        if (tag == 0x2C) {  // image descriptor
            if (++images > 1)
                return true;
            in.skip(8);  // position and sides
            in.skipColourTable(in.next());
            in.next();  // LZW minimum code size
            in.skipSubBlocks();
        } else if (tag == 0x21) {  // extension
            uint8_t label = in.next();
            if (label == 0xF9) {
                // A graphic control block of another length than 4 is skipped
                // alone, and the reader goes on at the next tag.
                uint8_t length = in.next();
                in.skip(length);
                if (length != 4)
                    continue;
            }
            in.skipSubBlocks();
        } else {
            return false;  // the trailer, or a code that ends the reader's walk
        }
    }
    return false;
}

}  // namespace

bool isGifSignature(const uint8_t* data, size_t size)
{
    return size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0);
}

bool isAnimated(const uint8_t* data, size_t size)
{
    if (isPngSignature(data, size))
        return isApng(data, size);
    return isGifSignature(data, size) && hasSecondGifImage(data, size);
}
