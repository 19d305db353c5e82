// core_bridge.h - what the C interface needs of the image core in the shape
// it needs it: loading with QOI chosen per call, and encoding to memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "load_image.h"
#include "rgba_image.h"

// What a load reads and refuses.
struct LibraryLoadOptions {
    bool readQoi = false;          // QOI files load (maskforge) or are not an image (edgefill)
    bool refuseAnimation = false;  // as LoadOptions::refuseAnimation
};

// openImage and openImageInMemory (load_image.h) with `options`.
LoadResult openFileForLibrary(const char* path, const LibraryLoadOptions& options, OpenedImage& opened);
LoadResult openMemoryForLibrary(const LibraryLoadOptions& options, OpenedImage& opened);

// True when the PNG (QOI) encoder can count these sides, as savePng (saveQoi) checks them.
bool pngEncoderTakes(uint64_t width, uint64_t height);
bool qoiEncoderTakes(uint64_t width, uint64_t height);

// The bytes savePng (saveQoi) writes for `image`, in a malloc'd buffer; false
// when the encoder refused the sides or memory ran out.
bool encodePng(const RgbaImage& image, MallocBytes& bytes, size_t& size);
bool encodeQoi(const RgbaImage& image, MallocBytes& bytes, size_t& size);
