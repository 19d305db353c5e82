// rgba_image.h - the packed RGBA image record shared by maskforge and edgefill,
// and its operations. Loading is load_image.h's, saving save_image.h's.
//
// An RgbaImage holds width x height pixels, row-major, rows back to back:
// pixel (x, y) is pixels[y * width + x]. A pixel packs red in bits 0-7,
// green in 8-15, blue in 16-23 and alpha in 24-31 (alpha 0 = transparent).
//
// Sizing an image (setSize, setFromRgbaBytes) may throw std::bad_alloc when
// memory runs out and std::length_error when width * height entries cannot be
// addressed; nothing here catches either.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// QOI images are read and written only while height < kQoiPixelsMax / width:
// the QOI codec's own limit, which keeps its int byte counts (at worst 5 bytes
// a pixel) below 2 GiB.
const uint64_t kQoiPixelsMax = 400000000;

struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    std::vector<uint32_t> pixels;  // exactly width * height entries once loaded or sized
};

// Sets the sides and resizes `pixels` to w * h entries. Entries keep their
// values by index (not by coordinates); added entries are 0. Throws
// std::length_error when w * h overflows size_t, std::bad_alloc when the
// entries cannot be allocated; the image is then as it was.
void setSize(RgbaImage& image, uint64_t w, uint64_t h);

// Stores `value` into every pixel.
void fillPixels(RgbaImage& image, uint32_t value);

// Owns a buffer from malloc (toRgbaBytes' result, a codec's output) and frees it.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using MallocBytes = std::unique_ptr<uint8_t, FreeDeleter>;

// Returns a malloc'd buffer of 4 * width * height bytes, R, G, B, A per pixel,
// top row first; the caller frees it. Returns nullptr when it cannot be
// allocated. An image without pixels gives a valid zero-length buffer.
uint8_t* toRgbaBytes(const RgbaImage& image);

// Replaces the image by w x h pixels packed from `rgba`, 4 * w * h bytes in
// the byte form above (a decoder's result). Throws as setSize.
void setFromRgbaBytes(RgbaImage& image, const uint8_t* rgba, uint64_t w, uint64_t h);

// Packs `count` pixels from the byte form at `rgba` (4 * count bytes) into
// `pixels`; the two must not overlap.
void packRgbaPixels(const uint8_t* rgba, size_t count, uint32_t* pixels);

// The byte form of `count` packed pixels into 4 * count bytes at `rgba`; the
// two may be the same buffer (each pixel is read before its bytes are written).
void unpackRgbaPixels(const uint32_t* pixels, size_t count, uint8_t* rgba);
