// loadImage on arbitrary file contents, with QOI read (FUZZ_READ_QOI, as
// maskforge loads) or not (as edgefill's format table is). A file that loads has exactly width * height pixels, the
// sides its header declared (which the memory budget weighed), and saves as a
// PNG that loads back to the same pixels; a file that does not load leaves
// the image as it was.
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

#include "declared_pixels.h"
#include "fuzz_support.h"
#include "load_image.h"
#include "rgba_image.h"
#include "save_image.h"

namespace {

LoadOptions fuzzedOptions()
{
    LoadOptions options;
#ifdef FUZZ_READ_QOI
    options.readQoi = true;
#endif
    return options;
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
    load.loaded = loadImage(load.image, path.c_str(), fuzzedOptions()) == LoadResult::loaded;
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
    OpenedImage opened;
    const bool opens = openInMemory(data, size, fuzzedOptions(), opened);
    if (opens && opened.width * opened.height > kMaxFuzzPixels)
        return 0;
    const std::string input = scratchDirectory() + "/input";
    const std::string output = scratchDirectory() + "/output.png";
    FUZZ_CHECK(writeFile(input, data, size));

    RgbaImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0x04030201u};
    if (loadImage(image, input.c_str(), fuzzedOptions()) != LoadResult::loaded) {
        FUZZ_CHECK(image.width == 1 && image.height == 1);
        FUZZ_CHECK(image.pixels.size() == 1 && image.pixels[0] == 0x04030201u);
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.width * image.height == image.pixels.size());
    // The memory budget is only as good as the declared sides: a file that
    // loads declared exactly the sides it decoded to.
    FUZZ_CHECK(opens && opened.width == image.width && opened.height == image.height);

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
    FUZZ_CHECK(loadImage(trailed, withTrailer.c_str(), fuzzedOptions()) == LoadResult::loaded);
    FUZZ_CHECK(samePixels(trailed, image));

    FUZZ_CHECK(savePng(image, output.c_str()) == SaveResult::saved);
    RgbaImage back;
    FUZZ_CHECK(loadImage(back, output.c_str(), fuzzedOptions()) == LoadResult::loaded);
    FUZZ_CHECK(back.width == image.width && back.height == image.height);
    FUZZ_CHECK(back.pixels == image.pixels);
    return 0;
}
