// The C interface (include/maskforge_tools.h) over the image core, the mask
// pipeline and the fills: argument checks, the caller's strided RGBA bytes to
// and from RgbaImage, and core results and exceptions to one status. No
// state outlives a call.
#include "maskforge_tools.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "fill.h"
#include "fill_file.h"
#include "load_image.h"
#include "mask.h"
#include "memory_budget.h"
#include "rgba_image.h"
#include "save_image.h"

namespace {

// The version the library was built as, whatever header a caller compiled with.
const char kVersion[] = MFT_VERSION_STRING;

const unsigned kKnownLoadFlags = MFT_LOAD_READ_QOI | MFT_LOAD_REFUSE_ANIMATION;

mft_status statusOf(LoadResult result)
{
    switch (result) {
    case LoadResult::loaded:
        return MFT_OK;
    case LoadResult::cannotOpen:
        return MFT_CANNOT_OPEN;
    case LoadResult::notAnImage:
        return MFT_NOT_AN_IMAGE;
    case LoadResult::damaged:
        return MFT_DAMAGED;
    case LoadResult::animated:
        return MFT_ANIMATED;
    case LoadResult::overBudget:
        return MFT_OVER_BUDGET;
    case LoadResult::outOfMemory:
        return MFT_OUT_OF_MEMORY;
    }
    return MFT_DAMAGED;
}

// True when `image` describes pixels the library can address: sides of 1 to
// MFT_MAX_SIDE, a stride of at least a row, and every byte within size_t.
bool isValidImage(const mft_image* image)
{
    if (!image || !image->pixels || image->width == 0 || image->height == 0 || image->width > MFT_MAX_SIDE ||
        image->height > MFT_MAX_SIDE)
        return false;
    const uint64_t rowBytes = uint64_t(image->width) * 4;
    if (image->stride < rowBytes)
        return false;
    // The last row ends at (height - 1) * stride + rowBytes.
    const uint64_t rows = uint64_t(image->height) - 1;
    return rows == 0 || image->stride <= (SIZE_MAX - rowBytes) / rows;
}

bool isLittleEndian()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return true;
#else
    return false;
#endif
}

// The caller's pixels as the core's packed ones where their bytes already are
// that form (a little-endian host, rows back to back, 4-byte aligned), so the
// work runs on them in place; nullptr where they must be copied first.
uint32_t* packedView(const mft_image& image)
{
    if (!isLittleEndian() || image.stride != size_t(image.width) * 4 ||
        reinterpret_cast<uintptr_t>(image.pixels) % alignof(uint32_t) != 0)
        return nullptr;
    return reinterpret_cast<uint32_t*>(image.pixels);
}

// The caller's bytes as the core's packed pixels. May throw std::bad_alloc.
void readPixels(const mft_image& from, RgbaImage& to)
{
    setSize(to, from.width, from.height);
    for (size_t y = 0; y < from.height; ++y)
        packRgbaPixels(from.pixels + y * from.stride, from.width, to.pixels.data() + y * from.width);
}

// The core's pixels into the caller's rows; the bytes between rows are left alone.
void writePixels(const RgbaImage& from, const mft_image& to)
{
    for (size_t y = 0; y < to.height; ++y)
        unpackRgbaPixels(from.pixels.data() + y * to.width, to.width, to.pixels + y * to.stride);
}

// Hands `image` (sides within uint32_t) out as a new library image.
mft_status handOut(const RgbaImage& image, mft_image* out)
{
    MallocBytes bytes(toRgbaBytes(image));
    if (!bytes)
        return MFT_OUT_OF_MEMORY;
    out->pixels = bytes.release();
    out->width = uint32_t(image.width);
    out->height = uint32_t(image.height);
    out->stride = size_t(image.width) * 4;
    return MFT_OK;
}

mft_status load(OpenedImage& opened, LoadResult opening, mft_image* image)
{
    if (opening != LoadResult::loaded)
        return statusOf(opening);
    RgbaImage decoded;
    const LoadResult decoding = decodeWithinBudget(opened, 0, decoded);
    if (decoding != LoadResult::loaded)
        return statusOf(decoding);
    return handOut(decoded, image);
}

LoadOptions loadOptionsOf(unsigned flags)
{
    LoadOptions options;
    options.readQoi = (flags & MFT_LOAD_READ_QOI) != 0;
    options.refuseAnimation = (flags & MFT_LOAD_REFUSE_ANIMATION) != 0;
    return options;
}

mft_status statusOf(SaveResult result)
{
    switch (result) {
    case SaveResult::saved:
        return MFT_OK;
    case SaveResult::invalidImage:
    case SaveResult::tooLarge:
        return MFT_INVALID_ARGUMENT;
    case SaveResult::outOfMemory:
        return MFT_OUT_OF_MEMORY;
    case SaveResult::writeFailed:
        return MFT_WRITE_FAILED;
    }
    return MFT_WRITE_FAILED;
}

// Encodes the caller's image after the checks every encode and save share;
// the encoders read the caller's rows as they lie.
mft_status encode(const mft_image* image, mft_format format, EncodedFile& encoded)
{
    if (!isValidImage(image) || (format != MFT_FORMAT_PNG && format != MFT_FORMAT_QOI))
        return MFT_INVALID_ARGUMENT;
    return statusOf(format == MFT_FORMAT_PNG
                        ? encodePngRows(image->pixels, image->stride, image->width, image->height, encoded)
                        : encodeQoiRows(image->pixels, image->stride, image->width, image->height, encoded));
}

}  // namespace

extern "C" {

const char* mft_status_name(mft_status status)
{
    switch (status) {
    case MFT_OK:
        return "ok";
    case MFT_CANNOT_OPEN:
        return "cannot open";
    case MFT_NOT_AN_IMAGE:
        return "not an image";
    case MFT_DAMAGED:
        return "damaged";
    case MFT_ANIMATED:
        return "animated";
    case MFT_OVER_BUDGET:
        return "over budget";
    case MFT_OUT_OF_MEMORY:
        return "out of memory";
    case MFT_INVALID_ARGUMENT:
        return "invalid argument";
    case MFT_WRITE_FAILED:
        return "write failed";
    }
    return "unknown status";
}

const char* mft_version(void)
{
    return kVersion;
}

void mft_free(void* buffer)
{
    free(buffer);
}

mft_status mft_load_file(const char* path, unsigned flags, mft_image* image)
{
    if (!path || !image || (flags & ~kKnownLoadFlags) != 0)
        return MFT_INVALID_ARGUMENT;
    try {
        OpenedImage opened;
        const LoadResult opening = openImage(path, loadOptionsOf(flags), opened);
        return load(opened, opening, image);
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    }
}

mft_status mft_load_memory(const void* data, size_t size, unsigned flags, mft_image* image)
{
    if ((!data && size != 0) || !image || (flags & ~kKnownLoadFlags) != 0)
        return MFT_INVALID_ARGUMENT;
    if (uint64_t(size) > kMaxLoadFileBytes)
        return MFT_CANNOT_OPEN;
    try {
        OpenedImage opened;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        opened.file.assign(bytes, bytes + size);
        const LoadResult opening = openImageInMemory(loadOptionsOf(flags), opened);
        return load(opened, opening, image);
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    }
}

mft_status mft_mask(const mft_image* source, float scale, int32_t radius, float sigma, mft_image* mask)
{
    if (!isValidImage(source) || !mask || !(scale >= 0.0f) || !std::isfinite(scale) || radius < 0 ||
        !std::isfinite(sigma))
        return MFT_INVALID_ARGUMENT;
    try {
        if (!fitsMemoryBudget(maskPeakBytes(source->width, source->height, radius, scale)))
            return MFT_OVER_BUDGET;
        RgbaImage copy;
        const uint32_t* pixels = packedView(*source);
        if (!pixels) {
            readPixels(*source, copy);
            pixels = copy.pixels.data();
        }
        const FloatPlane working = maskPlane(pixels, source->width, source->height, radius, sigma, scale);
        copy = RgbaImage();
        const uint64_t width = maskCanvasSide(working.width), height = maskCanvasSide(working.height);
        if (width == 0 || height == 0)
            return MFT_INVALID_ARGUMENT;  // the scale left no pixel: the tool then fails to write
        // The canvas is drawn straight into the buffer handed out.
        MallocBytes canvas(static_cast<uint8_t*>(malloc(size_t(width * height) * 4)));
        if (!canvas)
            return MFT_OUT_OF_MEMORY;
        uint32_t* packed = reinterpret_cast<uint32_t*>(canvas.get());
        drawMaskCanvas(working, packed);
        if (!isLittleEndian())
            unpackRgbaPixels(packed, size_t(width * height), canvas.get());
        mask->pixels = canvas.release();
        mask->width = uint32_t(width);
        mask->height = uint32_t(height);
        mask->stride = size_t(width) * 4;
        return MFT_OK;
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return MFT_INVALID_ARGUMENT;  // a scaled side of 2^29 or more
    }
}

mft_status mft_fill(mft_image* image, mft_fill_mode mode)
{
    if (!isValidImage(image) || (mode != MFT_FILL_WAVEFRONT && mode != MFT_FILL_DISTANCE))
        return MFT_INVALID_ARGUMENT;
    try {
        if (!fitsMemoryBudget(fillPeakBytes(image->width, image->height)))
            return MFT_OVER_BUDGET;
        RgbaImage copy;
        uint32_t* pixels = packedView(*image);
        if (!pixels) {
            readPixels(*image, copy);
            pixels = copy.pixels.data();
        }
        if (mode == MFT_FILL_DISTANCE)
            fillByDistance(pixels, image->width, image->height);
        else
            fillByWavefront(pixels, image->width, image->height);
        if (!copy.pixels.empty())
            writePixels(copy, *image);
        return MFT_OK;
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    }
}

mft_status mft_encode(const mft_image* image, mft_format format, uint8_t** data, size_t* size)
{
    if (!data || !size)
        return MFT_INVALID_ARGUMENT;
    try {
        EncodedFile encoded;
        const mft_status status = encode(image, format, encoded);
        if (status != MFT_OK)
            return status;
        *size = encoded.size;
        *data = encoded.bytes.release();
        return MFT_OK;
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    }
}

mft_status mft_save(const mft_image* image, mft_format format, const char* path)
{
    if (!path)
        return MFT_INVALID_ARGUMENT;
    try {
        // As savePng and saveQoi: the encode, then the replacement.
        EncodedFile encoded;
        const mft_status status = encode(image, format, encoded);
        return status == MFT_OK ? statusOf(saveEncoded(encoded, path)) : status;
    } catch (const std::bad_alloc&) {
        return MFT_OUT_OF_MEMORY;
    }
}

}  // extern "C"
