// loadImage on arbitrary file contents, in the build it is linked with (with or
// without QOI). A file that loads has exactly width * height pixels and saves
// as a PNG that loads back to the same pixels; a file that does not load
// leaves the image as it was.
//
// Decoded pixels must come from the file alone: the file loads to the same
// pixels when the memory a decoder is given fresh (heap blocks, and the stack
// below the caller) holds another pattern, so a pixel the decoder never wrote
// shows; and it loads to the same pixels with bytes appended, so a decode
// that read past the end (where it would see zeros) shows.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image.h>

#include "fuzz_support.h"
#include "input_check_jpeg.h"
#include "input_check_pnm.h"
#include "rgba_image.h"

namespace {

// Images above this many pixels are skipped before decoding: a few bytes can
// declare gigabytes, which only measures the allocator. The CLI tests cover
// declared sizes beyond memory.
const uint64_t kMaxFuzzPixels = uint64_t(1) << 16;

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool declaresTooManyPixels(const uint8_t* data, size_t size)
{
    // stbi_info has the header faults that the core guards loadImage against
    // (input_check_pnm.h, input_check_jpeg.h): such files go to loadImage unmeasured. A
    // PNM that loads holds all its samples, so the input's size bounds it.
    if (isPnmSignature(data, size) || (isJpegSignature(data, size) && !jpegHuffmanTablesFit(data, size)))
        return false;
    int w = 0, h = 0, channels = 0;
    if (size <= INT32_MAX && stbi_info_from_memory(data, int(size), &w, &h, &channels) &&
        uint64_t(w) * uint64_t(h) > kMaxFuzzPixels)
        return true;
    return size >= 12 && data[0] == 'q' && data[1] == 'o' && data[2] == 'i' && data[3] == 'f' &&
           uint64_t(bigEndian32(data + 4)) * bigEndian32(data + 8) > kMaxFuzzPixels;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

struct Load {
    bool loaded;
    RgbaImage image;
};

// Loads with fresh memory holding `pattern` (see fuzz_support.h).
Load loadWithFreshMemory(const std::string& path, uint8_t pattern)
{
    setFreshMemoryPattern(pattern);
    fillStackBelow(pattern);
    Load load;
    load.loaded = loadImage(load.image, path.c_str());
    setFreshMemoryPattern(0);
    return load;
}

bool samePixels(const RgbaImage& a, const RgbaImage& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (declaresTooManyPixels(data, size))
        return 0;
    const std::string input = scratchDirectory() + "/input";
    const std::string output = scratchDirectory() + "/output.png";
    FUZZ_CHECK(writeFile(input, data, size));

    RgbaImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0x04030201u};
    if (!loadImage(image, input.c_str())) {
        FUZZ_CHECK(image.width == 1 && image.height == 1);
        FUZZ_CHECK(image.pixels.size() == 1 && image.pixels[0] == 0x04030201u);
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.width * image.height == image.pixels.size());

    const Load other = loadWithFreshMemory(input, 0x5A);
    const Load again = loadWithFreshMemory(input, 0xA5);
    FUZZ_CHECK(other.loaded && again.loaded);
    FUZZ_CHECK(samePixels(other.image, image) && samePixels(again.image, image));

    std::vector<uint8_t> longer(data, data + size);
    for (int i = 0; i < 64; ++i)
        longer.push_back(uint8_t(0x9B + 37 * i));
    const std::string withTrailer = scratchDirectory() + "/with-trailer";
    FUZZ_CHECK(writeFile(withTrailer, longer.data(), longer.size()));
    RgbaImage trailed;
    FUZZ_CHECK(loadImage(trailed, withTrailer.c_str()));
    FUZZ_CHECK(samePixels(trailed, image));

    FUZZ_CHECK(savePng(image, output.c_str()));
    RgbaImage back;
    FUZZ_CHECK(loadImage(back, output.c_str()));
    FUZZ_CHECK(back.width == image.width && back.height == image.height);
    FUZZ_CHECK(back.pixels == image.pixels);
    return 0;
}
