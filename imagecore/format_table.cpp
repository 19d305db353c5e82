#include "format_table.h"

// One row per format, each defined in formats/<name>.cpp (a new format is its
// file there and its row here). No two signatures match the same file; TGA,
// which has none (only a plausible header), comes last all the same.
extern const ImageFormat kJpegFormat, kPngFormat, kBmpFormat, kGifFormat, kPsdFormat, kPicFormat, kPnmFormat,
    kHdrFormat, kQoiFormat, kTgaFormat;

namespace {

const ImageFormat* const kFormats[] = {
    &kJpegFormat,
    &kPngFormat,
    &kBmpFormat,
    &kGifFormat,
    &kPsdFormat,
    &kPicFormat,
    &kPnmFormat,
    &kHdrFormat,
#ifdef IMAGECORE_WITH_QOI  // maskforge's core: formats/qoi.cpp is built into it
    &kQoiFormat,
#endif
    &kTgaFormat,
};

}  // namespace

const ImageFormat* findImageFormat(const uint8_t* data, size_t size)
{
    for (const ImageFormat* format : kFormats)
        if (format->signature(data, size))
            return format;
    return nullptr;
}
