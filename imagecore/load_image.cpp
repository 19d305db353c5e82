#include "load_image.h"

#include <algorithm>
#include <new>

#include "format_table.h"
#include "image_format.h"
#include "memory_budget.h"
#include "platform.h"

namespace {

// The heap keeps freed blocks below its mmap threshold (up to 32 MiB) for
// reuse, so the address space in use runs somewhat above the live bytes: an
// eighth on top of the estimate covers what was measured.
const uint64_t kHeapSlackDivisor = 8;

// readWholeFile's prefix checks, with and without the QOI row.
bool prefixHasSignature(const uint8_t* data, size_t size)
{
    return findImageFormat(data, size, false) != nullptr;
}

bool prefixHasSignatureOrQoi(const uint8_t* data, size_t size)
{
    return findImageFormat(data, size, true) != nullptr;
}

// The decode phase of a row (image_format.h); may throw std::bad_alloc.
bool decodeFile(const ImageFormat& format, std::vector<uint8_t>& file, RgbaImage& image)
{
    if (format.decode)
        return (!format.checkImageData || format.checkImageData(file.data(), file.size())) &&
               format.decode(file, image);
    return decodeByStb(format, file, image);
}

}  // namespace

const char* loadResultName(LoadResult result)
{
    switch (result) {
    case LoadResult::loaded:
        return "loaded";
    case LoadResult::cannotOpen:
        return "cannotOpen";
    case LoadResult::notAnImage:
        return "notAnImage";
    case LoadResult::damaged:
        return "damaged";
    case LoadResult::animated:
        return "animated";
    case LoadResult::overBudget:
        return "overBudget";
    case LoadResult::outOfMemory:
        return "outOfMemory";
    }
    return "?";
}

const char* loadRefusalText(LoadResult result)
{
    return refusedForMemory(result) ? "Out of memory, file not processed: " : "File not processed: ";
}

LoadResult openImage(const char* path, const LoadOptions& options, OpenedImage& opened)
{
    try {
        const PrefixCheck prefixCheck = options.readQoi ? prefixHasSignatureOrQoi : prefixHasSignature;
        switch (readWholeFile(path, opened.file, kMaxLoadFileBytes, prefixCheck, &opened.identity)) {
        case ReadResult::read:
            break;
        case ReadResult::refusedByPrefix:
            return LoadResult::notAnImage;
        case ReadResult::cannotRead:
            return LoadResult::cannotOpen;
        }
    } catch (const std::bad_alloc&) {
        return LoadResult::outOfMemory;
    }
    return openImageInMemory(options, opened);
}

LoadResult openImageInMemory(const LoadOptions& options, OpenedImage& opened)
{
    const uint8_t* data = opened.file.data();
    const size_t size = opened.file.size();
    opened.format = size == 0 ? nullptr : findImageFormat(data, size, options.readQoi);
    opened.width = opened.height = opened.decodePeakBytes = 0;
    if (!opened.format)
        return LoadResult::notAnImage;
    const ImageFormat& format = *opened.format;
    if (options.refuseAnimation && format.animated && format.animated(data, size))
        return LoadResult::animated;
    // The header reader and the decoder only ever see a file its checks passed.
    if (format.check && !format.check(data, size))
        return LoadResult::damaged;
    DeclaredImage declared;
    if (format.declare(data, size, declared)) {
        opened.width = declared.width;
        opened.height = declared.height;
        // Declared images have fewer than 2^31 pixels (PNM: sides of at most
        // 2^24), so the product stays in range.
        opened.decodePeakBytes = uint64_t(size) + declared.decodeBytesPerPixel * declared.width * declared.height;
    }
    return LoadResult::loaded;
}

uint64_t loadPeakBytes(const OpenedImage& opened, uint64_t workBytes)
{
    if (opened.decodePeakBytes == 0)
        return 0;
    const uint64_t peak = std::max(opened.decodePeakBytes, workBytes);
    return peak + peak / kHeapSlackDivisor;
}

LoadResult decodeImage(OpenedImage& opened, RgbaImage& image)
{
    try {
        const bool decoded = decodeFile(*opened.format, opened.file, image);
        std::vector<uint8_t>().swap(opened.file);  // not held through the caller's work
        return decoded ? LoadResult::loaded : LoadResult::damaged;
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(opened.file);
        return LoadResult::outOfMemory;
    }
}

LoadResult decodeWithinBudget(OpenedImage& opened, uint64_t workBytes, RgbaImage& image)
{
    if (!fitsMemoryBudget(loadPeakBytes(opened, workBytes)))
        return LoadResult::overBudget;
    return decodeImage(opened, image);
}

LoadResult loadImage(RgbaImage& image, const char* path, const LoadOptions& options)
{
    OpenedImage opened;
    const LoadResult opening = openImage(path, options, opened);
    return opening == LoadResult::loaded ? decodeWithinBudget(opened, 0, image) : opening;
}
