// declared_pixels.h - the sides a file declares, read before anything is
// decoded, for the targets that load arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "load_image.h"

// Images above this many pixels are skipped before decoding: a few bytes can
// declare gigabytes, which only measures the allocator. The CLI tests cover
// declared sizes beyond memory.
const uint64_t kMaxFuzzPixels = uint64_t(1) << 16;

// The header phase's answer for the file: the sides its format row declares.
// A file refused before then is not measured, and goes on to be refused.
inline bool openInMemory(const uint8_t* data, size_t size, const LoadOptions& options, OpenedImage& opened)
{
    opened.file.assign(data, data + size);
    return openImageInMemory(options, opened) == LoadResult::loaded;
}

// True when the file declares more than kMaxFuzzPixels pixels.
inline bool declaresTooManyPixels(const uint8_t* data, size_t size, const LoadOptions& options)
{
    OpenedImage opened;
    return openInMemory(data, size, options, opened) && opened.width * opened.height > kMaxFuzzPixels;
}
