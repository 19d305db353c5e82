// Radiance HDR: stb_image decodes it to 8 bits with its default gamma and scale.
#include "image_format.h"

namespace {

// Peak bytes per pixel of a decode: float RGBA, then 8-bit.
const uint64_t kBytesPerPixel = 20;
// stb counts the float result's bytes in an int too.
const uint64_t kBytesPerSample = 4;

bool isHdr(const uint8_t* data, size_t size)
{
    return startsWith(data, size, "#?RADIANCE\n", 11) || startsWith(data, size, "#?RGBE\n", 7);
}

bool declareHdr(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    return declareByStb(data, size, kBytesPerPixel, kBytesPerSample, declared);
}

}  // namespace

extern const ImageFormat kHdrFormat = {"HDR", isHdr, nullptr, nullptr, declareHdr, nullptr, nullptr, nullptr};
