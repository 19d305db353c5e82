// GIF: stb_image decodes its first frame. An animation's other frames would be
// lost if the image were written back, so the loader can refuse animations.
//
// stb's GIF reader stops where the LZW data stops (at an end code, or at the
// end of the data sub-blocks) and keeps whatever the frame held before for the
// pixels it never got: transparent black, then the background colour, pixels
// the file does not hold. So the first image's codes are counted before it
// decodes, and a file whose data gives fewer pixels than the image has is
// refused.
#include <vector>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

const size_t kHeaderBytes = 13;  // signature and logical screen descriptor
const uint32_t kMaxCodeBits = 12;
const uint32_t kMaxCodes = 8192;  // the size of stb's code table
// Peak bytes per pixel of a decode: the result, a background and the history.
const uint64_t kBytesPerPixel = 12;

bool isGif(const uint8_t* data, size_t size)
{
    return startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6);
}

// A colour table of 2^(bits + 1) RGB entries follows when bit 7 of `flags` is set.
void skipColourTable(ByteCursor& in, uint8_t flags)
{
    if (flags & 0x80)
        in.skip(3 * (size_t(2) << (flags & 7)));
}

void skipSubBlocks(ByteCursor& in)
{
    for (uint8_t length = in.u8(); length != 0 && !in.atEnd(); length = in.u8())
        in.skip(length);
}

// Skips the extension after its 0x21 tag as stb's reader does: a graphic
// control block of another length than 4 is skipped alone, and the reader
// goes on at the next tag.
void skipExtension(ByteCursor& in)
{
    if (in.u8() == 0xF9) {
        const uint8_t length = in.u8();
        in.skip(length);
        if (length != 4)
            return;
    }
    skipSubBlocks(in);
}

// True when a second image descriptor follows the first, found by walking the
// blocks the way stb's GIF reader does. A truncated or malformed file, where
// the walk runs out, is not animated.
bool hasSecondImage(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return false;
    ByteCursor in(data, size, kHeaderBytes);
    skipColourTable(in, data[10]);
    int images = 0;
    while (!in.atEnd()) {
        const uint8_t tag = in.u8();
        if (tag == 0x2C) {  // image descriptor
            if (++images > 1)
                return true;
            in.skip(8);  // position and sides
            skipColourTable(in, in.u8());
            in.u8();  // LZW minimum code size
            skipSubBlocks(in);
        } else if (tag == 0x21) {
            skipExtension(in);
        } else {
            return false;  // the trailer, or a code that ends the reader's walk
        }
    }
    return false;
}

// Whether the LZW data at the cursor gives `pixels` pixels before it ends,
// its codes taken as stb takes them (stbi__process_gif_raster).
bool lzwGivesPixels(ByteCursor& in, uint64_t pixels)
{
    const uint32_t minimumBits = in.u8();
    if (in.overrun || minimumBits > kMaxCodeBits)
        return false;
    if (pixels == 0)
        return true;
    const uint32_t clear = 1u << minimumBits;
    std::vector<uint32_t> length(kMaxCodes, 1);  // pixels each code stands for
    uint32_t codeBits = minimumBits + 1, codeMask = (1u << codeBits) - 1;
    uint32_t available = clear + 2, bits = 0, validBits = 0, blockLeft = 0;
    int64_t previous = -1;
    bool cleared = false;
    uint64_t given = 0;
    for (;;) {
        if (validBits < codeBits) {
            if (blockLeft == 0) {
                blockLeft = in.u8();
                if (blockLeft == 0 || in.overrun)
                    return false;  // the data ends here
            }
            --blockLeft;
            bits |= uint32_t(in.u8()) << validBits;
            validBits += 8;
            if (in.overrun)
                return false;
            continue;
        }
        const uint32_t code = bits & codeMask;
        bits >>= codeBits;
        validBits -= codeBits;
        if (code == clear) {
            codeBits = minimumBits + 1;
            codeMask = (1u << codeBits) - 1;
            available = clear + 2;
            previous = -1;
            cleared = true;
        } else if (code == clear + 1 || code > available || !cleared) {
            return false;  // the end code, or one stb refuses
        } else {
            if (previous >= 0) {
                if (available + 1 > kMaxCodes)
                    return false;
                length[available] = length[size_t(previous)] + 1;
                ++available;
            } else if (code == available) {
                return false;
            }
            given += length[code];
            if (given >= pixels)
                return true;
            if ((available & codeMask) == 0 && available <= 0x0FFF) {
                ++codeBits;
                codeMask = (1u << codeBits) - 1;
            }
            previous = code;
        }
    }
}

// True when the LZW data of the first image gives at least width * height
// pixels of that image's descriptor, its blocks and codes read the way stb
// reads them (codes past the last pixel are ignored, as stb ignores them).
// False when it gives fewer, and for every file stb refuses before or while
// decoding that image (no image, an image outside the screen, no colour
// table, a code stb takes for corrupt, data cut short).
bool firstImageGivesEveryPixel(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return false;
    ByteCursor in(data, size, 6);
    const uint32_t screenWidth = in.u16le(), screenHeight = in.u16le();
    const uint8_t screenFlags = in.u8();
    in.skip(2);  // background colour index, aspect ratio
    skipColourTable(in, screenFlags);
    while (!in.overrun) {
        const uint8_t tag = in.u8();
        if (tag == 0x2C) {  // image descriptor
            const uint32_t x = in.u16le(), y = in.u16le(), w = in.u16le(), h = in.u16le();
            const uint8_t flags = in.u8();
            if (x + w > screenWidth || y + h > screenHeight || !((flags | screenFlags) & 0x80))
                return false;  // stb refuses an image outside the screen, or without colours
            skipColourTable(in, flags);
            return !in.overrun && lzwGivesPixels(in, uint64_t(w) * h);
        }
        if (tag != 0x21)
            return false;  // the trailer before any image, or a code stb refuses
        skipExtension(in);
    }
    return false;
}

bool declareGif(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, 1, declared);
}

}  // namespace

extern const ImageFormat kGifFormat = {"GIF",      isGif,   hasSecondImage, firstImageGivesEveryPixel,
                                       declareGif, nullptr, nullptr,        nullptr};
