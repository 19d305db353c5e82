// Softimage PIC: stb_image decodes it.
#include "image_format.h"

namespace {

// Peak bytes per pixel of a decode: the RGBA result and the pixel array, with room to spare.
const uint64_t kBytesPerPixel = 12;

bool isPic(const uint8_t* data, size_t size)
{
    return startsWith(data, size, "\x53\x80\xF6\x34", 4);
}

bool declarePic(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, 1, declared);
}

}  // namespace

extern const ImageFormat kPicFormat = {"PIC", isPic, nullptr, nullptr, declarePic, nullptr, nullptr, nullptr};
