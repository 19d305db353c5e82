// make_atlas - writes the benchmark images as PNG.
//
//   make_atlas sheet|atlas OUT.png [SIDE]   one image of SIDE x SIDE (default
//                                           4096, a power of two); prints, one
//                                           "name value" pair a line, its sides
//                                           and transparent pixels
//   make_atlas sprites DIR COUNT            COUNT small atlas sprites of
//                                           kSpriteSide x kSpriteSide, DIR/sprite-N.png
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "atlas.h"
#include "save_image.h"

// Per-file cost is measured on sprites of this side, as a pipeline over many
// small files meets them.
const uint64_t kSpriteSide = 32;

int writeSprites(const char* directory, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i) {
        RgbaImage sprite = makeSpriteImage(SpriteStyle::atlas, kSpriteSide, kBenchSeed + i);
        char path[4096];
        snprintf(path, sizeof path, "%s/sprite-%04lu.png", directory, i);
        if (savePng(sprite, path) != SaveResult::saved) {
            printf("Failed to write %s\n", path);
            return 1;
        }
    }
    return 0;
}

bool isPowerOfTwo(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "sprites") == 0)
        return writeSprites(argv[2], strtoul(argv[3], nullptr, 10));
    const uint64_t side = argc == 4 ? strtoull(argv[3], nullptr, 10) : kBenchSide;
    if ((argc != 3 && argc != 4) || (strcmp(argv[1], "sheet") != 0 && strcmp(argv[1], "atlas") != 0) ||
        !isPowerOfTwo(side) || side < 64) {
        printf("Usage: %s sheet|atlas OUT.png [SIDE, a power of two >= 64] | sprites DIR COUNT\n", argv[0]);
        return 2;
    }
    SpriteStyle style = strcmp(argv[1], "sheet") == 0 ? SpriteStyle::sheet : SpriteStyle::atlas;
    RgbaImage image = makeSpriteImage(style, side, kBenchSeed);
    if (savePng(image, argv[2]) != SaveResult::saved) {
        printf("Failed to write %s\n", argv[2]);
        return 1;
    }
    uint64_t transparent = transparentCount(image);
    printf("width %llu\nheight %llu\n", (unsigned long long)image.width, (unsigned long long)image.height);
    printf("transparent_pixels %llu\n", (unsigned long long)transparent);
    printf("transparent_fraction %.4f\n", double(transparent) / double(image.pixels.size()));
    return 0;
}
