#include "fill_file.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "fill.h"
#include "rgba_image.h"

namespace {

// True when the file was loaded and filled; false when it did not load.
// Throws std::bad_alloc or std::length_error when memory runs out.
bool loadAndFill(RgbaImage& image, const char* path, FillMode mode)
{
    if (!loadImage(image, path)) {
        printf("File not processed: %s\n", path);
        return false;
    }
    printf("Processing %s ... ", path);
    fflush(stdout);
    if (mode == FillMode::distance)
        fillByDistance(image);
    else
        fillByWavefront(image);
    return true;
}

}  // namespace

void processFile(const char* path, FillMode mode)
{
    RgbaImage image;
    try {
        if (!loadAndFill(image, path, mode))
            return;
    } catch (const std::bad_alloc&) {
        // After "Processing ... " this ends that line; a half-filled image is never saved.
        printf("Out of memory, file not processed: %s\n", path);
        return;
    } catch (const std::length_error&) {
        printf("Out of memory, file not processed: %s\n", path);
        return;
    }
    printf("saving ... ");
    fflush(stdout);
    bool saved;
    try {
        saved = savePng(image, path);
    } catch (const std::bad_alloc&) {
        saved = false;  // the core replaces the file only after a complete write
    }
    printf(saved ? "OK\n" : "Failed to write!\n");
}
