// The C interface on arbitrary bytes. Input: a file, whose last byte also
// chooses the load's flags (bit 0 QOI, bit 1 animations refused), the row
// padding (bits 2-3: 0, 1, 4 or 13 bytes between rows, the unaligned and
// strided paths) and the fill (bit 4); the loaders never read the bytes after
// a complete image, so the load corpus's files serve as they are. Whatever
// mft_load_memory decodes is masked, filled and encoded through the interface.
//
// Checked: every call answers a status and hands out nothing on failure; the
// fill keeps alpha, every pixel of non-zero alpha and the padding between
// rows, and gives the same pixels on padded rows as on packed ones; the PNG
// and the QOI encoding decode back to the pixels encoded.
#include <cstdint>
#include <cstring>
#include <vector>

#include "declared_pixels.h"
#include "fuzz_support.h"
#include "maskforge_tools.h"

namespace {

const size_t kPaddings[] = {0, 1, 4, 13};
const uint8_t kPadByte = 0xA7;

std::vector<uint8_t> encodedOf(const mft_image& image, mft_format format)
{
    uint8_t* data = nullptr;
    size_t size = 0;
    FUZZ_CHECK(mft_encode(&image, format, &data, &size) == MFT_OK && data && size > 0);
    std::vector<uint8_t> bytes(data, data + size);
    mft_free(data);
    return bytes;
}

void checkRoundTrip(const mft_image& image, mft_format format)
{
    const std::vector<uint8_t> file = encodedOf(image, format);
    mft_image decoded = {};
    FUZZ_CHECK(mft_load_memory(file.data(), file.size(), MFT_LOAD_READ_QOI, &decoded) == MFT_OK);
    FUZZ_CHECK(decoded.width == image.width && decoded.height == image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        FUZZ_CHECK(memcmp(decoded.pixels + y * decoded.stride, image.pixels + y * image.stride,
                          size_t(image.width) * 4) == 0);
    mft_free(decoded.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[size - 1];
    const unsigned flags = choice & 3u;
    const size_t padding = kPaddings[choice >> 2 & 3];
    const mft_fill_mode mode = choice & 16 ? MFT_FILL_DISTANCE : MFT_FILL_WAVEFRONT;
    // As in the load target, sides beyond the fuzzer's scale are not decoded
    // (read as maskforge would, QOI included, which covers every flag).
    LoadOptions declaring;
    declaring.readQoi = true;
    if (declaresTooManyPixels(data, size, declaring))
        return 0;
    mft_image image = {};
    const mft_status loading = mft_load_memory(data, size, flags, &image);
    FUZZ_CHECK(mft_status_name(loading)[0] != 'u');  // a listed status
    if (loading != MFT_OK) {
        FUZZ_CHECK(image.pixels == nullptr);
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0 && image.stride == size_t(image.width) * 4);
    // A file may decode to more pixels than it declared only through a fault
    // the load target reports; here such an image is not worked on.
    if (uint64_t(image.width) * image.height > kMaxFuzzPixels) {
        mft_free(image.pixels);
        return 0;
    }

    mft_image mask = {};
    const mft_status masking = mft_mask(&image, 0.5f, 2, 0.0f, &mask);
    FUZZ_CHECK(masking == MFT_OK || (masking == MFT_INVALID_ARGUMENT && mask.pixels == nullptr));
    if (masking == MFT_OK) {
        checkRoundTrip(mask, MFT_FORMAT_QOI);
        mft_free(mask.pixels);
    }

    // The same fill on the packed image and on a padded copy (offset by one
    // byte, so never 4-byte aligned).
    const size_t rowBytes = size_t(image.width) * 4, stride = rowBytes + padding;
    std::vector<uint8_t> paddedStore(1 + stride * image.height, kPadByte);
    mft_image padded = {paddedStore.data() + 1, image.width, image.height, stride};
    for (uint32_t y = 0; y < image.height; ++y)
        memcpy(padded.pixels + y * stride, image.pixels + y * rowBytes, rowBytes);
    const std::vector<uint8_t> before(image.pixels, image.pixels + rowBytes * image.height);
    FUZZ_CHECK(mft_fill(&image, mode) == MFT_OK);
    FUZZ_CHECK(mft_fill(&padded, mode) == MFT_OK);
    for (size_t i = 0; i < before.size(); i += 4) {
        FUZZ_CHECK(image.pixels[i + 3] == before[i + 3]);
        if (before[i + 3] != 0)
            FUZZ_CHECK(memcmp(image.pixels + i, &before[i], 4) == 0);
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        FUZZ_CHECK(memcmp(padded.pixels + y * stride, image.pixels + y * rowBytes, rowBytes) == 0);
        for (size_t p = 0; p < padding; ++p)
            FUZZ_CHECK(padded.pixels[y * stride + rowBytes + p] == kPadByte);
    }
    checkRoundTrip(image, MFT_FORMAT_PNG);
    checkRoundTrip(padded, MFT_FORMAT_PNG);
    checkRoundTrip(padded, MFT_FORMAT_QOI);
    mft_free(image.pixels);
    return 0;
}
