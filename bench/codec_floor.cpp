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
// reading RAW from the page cache. Loading goes through the same loadImage as
// the tools; saving encodes with stb_image_write (stbi_write_png_to_func, its
// zlib step miniz's mz_compress2, floor_png.h) and replaces the file as savePng
// does: the encoder as the tools first used it, so that figures measured
// against the floor stay comparable from one version of the tools to the next.
// For the same reason a format the core now decodes in part itself (PNG's
// 8-bit RGB and RGBA images) is decoded by stb alone, as it was before.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "floor_png.h"
#include "image_format.h"
#include "load_image.h"
#include "memory_budget.h"
#include "platform.h"
#include "rgba_image.h"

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

// loadImage, but with every row that stb can decode decoded by stb alone.
LoadResult loadAsBefore(RgbaImage& image, const char* path)
{
    OpenedImage opened;
    const LoadResult opening = openImage(path, LoadOptions(), opened);
    if (opening != LoadResult::loaded)
        return opening;
    if (!fitsMemoryBudget(loadPeakBytes(opened, 0)))
        return LoadResult::overBudget;
    const ImageFormat& format = *opened.format;
    if (format.decode && !format.stbStream)
        return decodeImage(opened, image);
    return decodeByStb(format, opened.file, image) ? LoadResult::loaded : LoadResult::damaged;
}

struct PngTarget {
    const char* path;
    bool written;
};

void writeEncodedPng(void* context, void* data, int size)
{
    PngTarget* target = static_cast<PngTarget*>(context);
    target->written = size > 0 && replaceFileSafely(target->path, data, static_cast<size_t>(size));
}

// The PNG save through stb_image_write, on the pixels' bytes in place where
// the host is little-endian, as savePng did.
bool saveWithStb(const RgbaImage& image, const char* path)
{
    if (image.width == 0 || image.height == 0 || image.width > (INT_MAX - 1) / 4 ||
        (4 * image.width + 1) > INT_MAX / image.height)
        return false;
    MallocBytes copy;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(image.pixels.data());
#else
    copy.reset(toRgbaBytes(image));
    const uint8_t* rgba = copy.get();
    if (!rgba)
        return false;
#endif
    PngTarget target = {path, false};
    int encoded =
        floorWritePng(writeEncodedPng, &target, static_cast<int>(image.width), static_cast<int>(image.height), rgba);
    return encoded && target.written;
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
        if (loadAsBefore(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        return saveWithStb(image, argv[2]) ? 0 : fail("Failed to write", argv[2]);
    }
    if (strcmp(mode, "replay") == 0 && argc == 7) {
        if (loadAsBefore(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        if (!readRaw(image, argv[3], strtoull(argv[5], nullptr, 10), strtoull(argv[6], nullptr, 10)))
            return fail("Cannot read raw pixels", argv[3]);
        return saveWithStb(image, argv[4]) ? 0 : fail("Failed to write", argv[4]);
    }
    if (strcmp(mode, "raw") == 0 && argc == 4) {
        if (loadAsBefore(image, argv[2]) != LoadResult::loaded)
            return fail("File not processed", argv[2]);
        if (!writeRaw(image, argv[3]))
            return fail("Cannot write raw pixels", argv[3]);
        printf("%llu %llu\n", (unsigned long long)image.width, (unsigned long long)image.height);
        return 0;
    }
    printf("Usage: %s fill FILE | replay IN RAW OUT W H | raw PNG RAW\n", argv[0]);
    return 2;
}
