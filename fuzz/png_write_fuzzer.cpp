// The saves' PNG encoder (encodeRgbaPng) against stb_image_write's
// stbi_write_png_to_mem, which it replaces, on arbitrary rows. Input: the
// width less one (a byte, 0 to 63 read modulo 64), the padding after each
// row's pixels (a byte, 0 to 15 read modulo 16), then the rows, pixels and
// padding, as many whole rows as the input holds.
//
// Checked: both give the same file, byte for byte (so the same filter choice
// and filtered bytes, which the IDAT inflates to), and it decodes back to the
// pixels.
#include <cstdint>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "fuzz_support.h"
#include "png_write.h"
#include "rgba_image.h"

// stb_image_write defines it, for its own PNG functions, without declaring it in its header.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int strideBytes, int x, int y, int n,
                                                int* outLength);

namespace {
struct StbImageFree {
    void operator()(uint8_t* pixels) const { stbi_image_free(pixels); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t width = size_t(data[0] % 64) + 1, padding = data[1] % 16;
    const size_t stride = 4 * width + padding;
    const size_t height = (size - 2) / stride;
    if (height == 0)
        return 0;
    const uint8_t* rows = data + 2;

    size_t length = 0;
    MallocBytes ours(encodeRgbaPng(rows, width, height, stride, length));
    int stbLength = 0;
    MallocBytes stb(stbi_write_png_to_mem(rows, int(stride), int(width), int(height), 4, &stbLength));
    FUZZ_CHECK(ours && stb);
    FUZZ_CHECK(length == size_t(stbLength) && memcmp(ours.get(), stb.get(), length) == 0);

    int w = 0, h = 0, channels = 0;
    std::unique_ptr<uint8_t, StbImageFree> pixels(stbi_load_from_memory(ours.get(), int(length), &w, &h, &channels, 4));
    FUZZ_CHECK(pixels && size_t(w) == width && size_t(h) == height);
    for (size_t y = 0; y < height; ++y)
        FUZZ_CHECK(memcmp(pixels.get() + 4 * width * y, rows + stride * y, 4 * width) == 0);
    return 0;
}
