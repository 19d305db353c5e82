// codec_floor - the codec work a tool run cannot avoid, as a process of its
// own, so that a tool's whole-process time and memory read as ratios to it.
//
//   codec_floor fill FILE                load FILE, save it back over FILE
//   codec_floor replay IN RAW OUT W H    load IN, save the W x H pixels of RAW to OUT
//   codec_floor raw PNG RAW              write the pixels of PNG to RAW (preparation)
//
// The deflate step costs very different times on different pixels (a filled
// atlas takes several times longer than the same atlas with zeros where it is
// transparent), so `replay` saves exactly the pixels a tool wrote in an earlier
// run: the floor then differs from the tool only by the tool's own work, plus
// reading RAW from the page cache. Loading and saving go through the same
// loadImage and savePng (encode in memory, safe replacement) as the tools.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "load_image.h"
#include "rgba_image.h"
#include "save_image.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Pixels are stored as the native 32-bit words of RgbaImage.
bool writeRaw(const RgbaImage& image, const char* path)
{
    File f(fopen(path, "wb"));
    return f && fwrite(image.pixels.data(), 4, image.pixels.size(), f.get()) == image.pixels.size();
}

bool readRaw(RgbaImage& image, const char* path, uint64_t w, uint64_t h)
{
    setSize(image, w, h);
    File f(fopen(path, "rb"));
    return f && fread(image.pixels.data(), 4, image.pixels.size(), f.get()) == image.pixels.size();
}

int fail(const char* what, const char* path)
{
    printf("%s: %s\n", what, path);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    RgbaImage image;
    if (strcmp(mode, "fill") == 0 && argc == 3) {
        if (loadImage(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        return savePng(image, argv[2]) == SaveResult::saved ? 0 : fail("Failed to write", argv[2]);
    }
    if (strcmp(mode, "replay") == 0 && argc == 7) {
        if (loadImage(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        if (!readRaw(image, argv[3], strtoull(argv[5], nullptr, 10), strtoull(argv[6], nullptr, 10)))
            return fail("Cannot read raw pixels", argv[3]);
        return savePng(image, argv[4]) == SaveResult::saved ? 0 : fail("Failed to write", argv[4]);
    }
    if (strcmp(mode, "raw") == 0 && argc == 4) {
        if (loadImage(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        if (!writeRaw(image, argv[3]))
            return fail("Cannot write raw pixels", argv[3]);
        printf("%llu %llu\n", (unsigned long long)image.width, (unsigned long long)image.height);
        return 0;
    }
    printf("Usage: %s fill FILE | replay IN RAW OUT W H | raw PNG RAW\n", argv[0]);
    return 2;
}
