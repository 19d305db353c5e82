/*
 * Gives the format rows their shared steps: declareByStb passes the header's sides through
 * declareStbSides before anything is decoded, and decodeByStb decodes only once stbInputOf has
 * accepted the file.
 */
#include "image_format.h"

#include <climits>
#include <cstring>

#include <stb_image.h>

bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && memcmp(data, magic, length) == 0;
}

bool stbHeaderSides(const uint8_t* data, size_t size, int& width, int& height)
{
    int channels = 0;
    // stb takes the length as an int, so a larger size must be refused before the cast.
    return size <= size_t(INT_MAX) && stbi_info_from_memory(data, int(size), &width, &height, &channels);
}

bool declareStbSides(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t bytesPerSample,
                     DeclaredImage& declared)
{
    // Height may be 2^31, one more than INT_MAX: the magnitude of INT_MIN.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > -int64_t(INT_MIN))
        return false;
    // With 1-byte samples the limit is 536870911 pixels: 23170 x 23170 passes, 23171 x 23171 fails
    // with `declared` already filled.
    declared = {uint64_t(width), uint64_t(height), bytesPerPixel};
    // Sides of at most 2^31 keep the product in range.
    return declared.width * declared.height <= uint64_t(INT_MAX) / (4 * bytesPerSample);
}

bool declareByStb(const uint8_t* data, size_t size, uint64_t bytesPerPixel, uint64_t bytesPerSample,
                  DeclaredImage& declared)
{
    // The height's sign is kept, so a negative one is refused.
    int w = 0, h = 0;
    return stbHeaderSides(data, size, w, h) && declareStbSides(w, h, bytesPerPixel, bytesPerSample, declared);
}

bool stbInputOf(const ImageFormat& format, const uint8_t* data, size_t size, DecoderInput& input)
{
    if (format.checkImageData && !format.checkImageData(data, size))
        return false;
    if (!format.stbStream) {
        input.pieces = {{data, size}};
        return true;
    }
    return format.stbStream(data, size, input);
}

bool decodeByStb(const ImageFormat& format, std::vector<uint8_t>& file, RgbaImage& image)
{
    DecoderInput input;
    // The pieces may point into `file`, so it must stay unchanged between these two calls.
    return stbInputOf(format, file.data(), file.size(), input) &&
           decodeWithStb(input.pieces, file, image, &input.readOnce);
}
