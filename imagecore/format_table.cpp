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
    &kQoiFormat,  // only with LoadOptions::readQoi
    &kTgaFormat,
};

}  // namespace

const ImageFormat* findImageFormat(const uint8_t* data, size_t size, bool readQoi)
{
    for (const ImageFormat* format : kFormats)
        if ((readQoi || format != &kQoiFormat) && format->signature(data, size))
            return format;
    return nullptr;
}
