/*
 * Adapts the core's loading and the PNG and QOI encoders to calls that choose QOI per load and
 * encode to memory. Loads go through the core first and have their result adjusted afterwards.
 * Encodes check the sides, obtain RGBA bytes through byteForm and pass a malloc'd buffer to the
 * caller, whose outputs stay untouched on failure.
 */
#include "core_bridge.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <qoi.h>
#include <stb_image_write.h>

#include "image_format.h"

namespace {

// The core is built with its QOI row; a load that does not read QOI answers
// for a QOI file what the core without that row answers: no known signature.
LoadResult withoutQoiUnlessAsked(LoadResult opening, const LibraryLoadOptions& options, const OpenedImage& opened)
{
    // The format is looked at only after a successful opening; other results pass through
    // unchanged.
    if (opening == LoadResult::loaded && !options.readQoi && strcmp(opened.format->name, "QOI") == 0)
        return LoadResult::notAnImage;
    return opening;
}

// readQoi is not passed on here, since withoutQoiUnlessAsked applies it to the result.
LoadOptions coreOptions(const LibraryLoadOptions& options)
{
    LoadOptions core;
    core.refuseAnimation = options.refuseAnimation;
    return core;
}

struct EncodedPng {
    MallocBytes bytes;
    size_t size = 0;
};

// stb_image_write hands over the whole encoded file at once.
void keepEncodedPng(void* context, void* data, int size)
{
    EncodedPng* encoded = static_cast<EncodedPng*>(context);
    if (size <= 0)
        return;
    // stb frees `data` after this callback, so the bytes must be copied. The callback cannot
    // report a failed malloc; `bytes` then stays null, which encodePng tests.
    encoded->bytes.reset(static_cast<uint8_t*>(malloc(size_t(size))));
    if (encoded->bytes) {
        memcpy(encoded->bytes.get(), data, size_t(size));
        encoded->size = size_t(size);
    }
}

// The result points into `image` or into `copy`, so both must outlive its use. It is null when the
// copy could not be allocated.
const uint8_t* byteForm(const RgbaImage& image, MallocBytes& copy)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    (void)copy;
    return reinterpret_cast<const uint8_t*>(image.pixels.data());
#else
    copy.reset(toRgbaBytes(image));
    return copy.get();
#endif
}

}  // namespace

LoadResult openFileForLibrary(const char* path, const LibraryLoadOptions& options, OpenedImage& opened)
{
    return withoutQoiUnlessAsked(openImage(path, coreOptions(options), opened), options, opened);
}

// The caller puts the file's bytes in opened.file beforehand.
LoadResult openMemoryForLibrary(const LibraryLoadOptions& options, OpenedImage& opened)
{
    return withoutQoiUnlessAsked(openImageInMemory(coreOptions(options), opened), options, opened);
}

// Each row takes 4 * width + 1 bytes, the extra one for its filter type, and the total must fit an
// int. At width 16384 a row is 65537 bytes, so height 32767 passes and 32768 does not. Zero sides
// are refused before the division.
bool pngEncoderTakes(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= (INT_MAX - 1) / 4 && (4 * width + 1) <= INT_MAX / height;
}

// Dividing avoids overflow in width * height, and the comparison is strict: a quotient of 10
// admits heights up to 9.
bool qoiEncoderTakes(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= UINT32_MAX && height < kQoiPixelsMax / width;
}

bool encodePng(const RgbaImage& image, MallocBytes& bytes, size_t& size)
{
    if (!pngEncoderTakes(image.width, image.height))
        return false;
    MallocBytes copy;
    const uint8_t* rgba = byteForm(image, copy);
    if (!rgba)
        return false;
    EncodedPng encoded;
    // The final 0 is the stride, which stb takes as rows back to back.
    if (!stbi_write_png_to_func(keepEncodedPng, &encoded, int(image.width), int(image.height), 4, rgba, 0) ||
        !encoded.bytes)
        return false;
    bytes = std::move(encoded.bytes);
    size = encoded.size;
    return true;
}

bool encodeQoi(const RgbaImage& image, MallocBytes& bytes, size_t& size)
{
    if (!qoiEncoderTakes(image.width, image.height))
        return false;
    qoi_desc desc;
    desc.width = static_cast<unsigned int>(image.width);
    desc.height = static_cast<unsigned int>(image.height);
    desc.channels = 4;
    // The colour space is only a header tag and does not alter the encoded pixels.
    desc.colorspace = QOI_LINEAR;
    MallocBytes copy;
    const uint8_t* rgba = byteForm(image, copy);
    if (!rgba)
        return false;
    int length = 0;
    MallocBytes encoded(static_cast<uint8_t*>(qoi_encode(rgba, &desc, &length)));
    if (!encoded || length <= 0)
        return false;
    bytes = std::move(encoded);
    size = size_t(length);
    return true;
}
