// edgefill - gives the fully transparent pixels of images the colour of their
// surroundings, rewriting each named file in place as an 8-bit RGBA PNG.
#include <cstdio>
#include <cstring>

#include "fill_file.h"
#include "platform.h"
#include "save_image.h"

// One file, one line: load, fill and write back, each step announced as it starts.
static void processFile(const char* path, FillMode mode)
{
    RgbaImage image;
    const LoadResult loading = loadForFill(image, path);
    if (loading != LoadResult::loaded) {
        printf("%s%s\n", loadRefusalText(loading), path);
        return;
    }
    printf("Processing %s ... ", path);
    fflush(stdout);
    if (!fillTransparentPixels(image, mode)) {
        // This ends the "Processing" line; a half-filled image is never saved.
        printf("Out of memory, file not processed: %s\n", path);
        return;
    }
    printf("saving ... ");
    fflush(stdout);
    printf(savePng(image, path) == SaveResult::saved ? "OK\n" : "Failed to write!\n");
}

int main(int argc, char** argv)
{
    prepareConsole(argc, argv);
    if (argc < 2) {
        printf("Usage: ./edgefill [--fast] file1.png [fileX.png ...]\n");
        printf("Warning: Modifies files in place!\n");
        return 2;
    }
    // The option counts only as the exact first argument; anywhere else it is a path.
    int first = 1;
    FillMode mode = FillMode::wavefront;
    if (strcmp(argv[1], "--fast") == 0) {
        mode = FillMode::distance;
        first = 2;
    }
    for (int i = first; i < argc; ++i)
        processFile(argv[i], mode);
    return 0;
}
