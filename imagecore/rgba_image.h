// rgba_image.h - the packed RGBA image record shared by maskforge and edgefill,
// and its file codecs.
//
// An RgbaImage holds width x height pixels, row-major, rows back to back:
// pixel (x, y) is pixels[y * width + x]. A pixel packs red in bits 0-7,
// green in 8-15, blue in 16-23 and alpha in 24-31 (alpha 0 = transparent).
//
// File operations answer true or false and print nothing; callers report.
// Growing `pixels` may throw std::bad_alloc; nothing here catches it.
//
// QOI support is a build option: define IMAGECORE_WITH_QOI to get the QOI
// fallback in loadImage and saveQoi (maskforge); without it (edgefill) a file
// that stb_image cannot decode fails to load.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct RgbaImage {
    uint64_t width = 0;
    uint64_t height = 0;
    std::vector<uint32_t> pixels;  // exactly width * height entries once loaded or sized
};

// Sets the sides and resizes `pixels` to w * h entries. Entries keep their
// values by index (not by coordinates); added entries are 0.
void setSize(RgbaImage& image, uint64_t w, uint64_t h);

// Stores `value` into every pixel.
void fillPixels(RgbaImage& image, uint32_t value);

// Returns a malloc'd buffer of 4 * width * height bytes, R, G, B, A per pixel,
// top row first; the caller frees it. Returns nullptr when it cannot be
// allocated. An image without pixels gives a valid zero-length buffer.
uint8_t* toRgbaBytes(const RgbaImage& image);

// What a caller asks of loadImage beyond decoding.
struct LoadOptions {
    // Refuse an APNG or a GIF of more than one frame: only its first frame
    // decodes, so a caller that writes the image back would lose the others.
    bool refuseAnimation = false;
    // Bytes the caller's work will hold at its peak for an image of these
    // sides, the pixel array included; empty when it needs nothing more than
    // the loaded image.
    std::function<uint64_t(uint64_t width, uint64_t height)> peakWorkBytes;
};

// Decodes the file at `path` (format recognised by content, never by name)
// into `image` as 8-bit RGBA. Only a regular file is read (a FIFO, device or
// directory is refused without blocking), and only once its first bytes are
// a signature the core decodes. A PNG whose chunk CRCs do not match is corrupt
// and is refused, as is a file that decodes to a zero width or height. On false
// the image is left exactly as it was.
// Before decoding, the peak memory of the decode and of options.peakWorkBytes
// for the header's declared sides is compared with what the process can get
// (see memory_budget.h): when it is more, std::bad_alloc is thrown and
// nothing is decoded.
bool loadImage(RgbaImage& image, const char* path, const LoadOptions& options = {});

// Writes `image` to `path` as an 8-bit RGBA PNG. The file is encoded in memory
// and replaces the target only once completely written (see safe_file.h): on
// false any file already at `path` is byte for byte as it was. Refuses images
// with a zero side, or whose raw PNG stream ((4 * width + 1) * height bytes)
// does not fit the encoder's signed 32-bit arithmetic.
bool savePng(const RgbaImage& image, const char* path);

#ifdef IMAGECORE_WITH_QOI
// Writes `image` to `path` as QOI (4 channels, colour space 1 = linear), with
// the same all-or-nothing replacement as savePng. Refuses images with a zero
// side or with height >= 400,000,000 / width (the QOI encoder's limit).
bool saveQoi(const RgbaImage& image, const char* path);
#endif
