// rgba_image.h - the packed RGBA image record shared by maskforge and edgefill,
// and its file codecs.
//
// An RgbaImage holds width x height pixels, row-major, rows back to back:
// pixel (x, y) is pixels[y * width + x]. A pixel packs red in bits 0-7,
// green in 8-15, blue in 16-23 and alpha in 24-31 (alpha 0 = transparent).
//
// File operations answer true or false and print nothing; callers report.
// Sizing an image (setSize, and loadImage through it) may throw
// std::bad_alloc when memory runs out and std::length_error when width *
// height entries cannot be addressed; nothing here catches either, and both
// drivers report them.
//
// QOI support is a build option: define IMAGECORE_WITH_QOI to get the QOI
// fallback in loadImage and saveQoi (maskforge); without it (edgefill) a file
// that stb_image cannot decode fails to load.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

// The longest file loadImage reads: the decoders take a file's length as an int.
const uint64_t kMaxLoadFileBytes = INT_MAX;
// The longest side loadImage accepts from any format but QOI, stb_image's own
// limit (STBI_MAX_DIMENSIONS), against which it checks every header it reads.
const uint64_t kMaxLoadSide = uint64_t(1) << 24;
// QOI images are read and written only while height < kQoiPixelsMax / width:
// the QOI codec's own limit, which keeps its int byte counts (at worst 5 bytes
// a pixel) below 2 GiB.
const uint64_t kQoiPixelsMax = 400000000;
// The colour loadImage gives a PNG or BMP pixel whose palette index lies past
// the file's palette, which stb_image would read from memory it never wrote.
const uint32_t kMissingPaletteEntry = 0xFF000000u;  // opaque black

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
// into `image` as 8-bit RGBA: exactly the pixels the file holds, or false. On
// false the image is left exactly as it was. Refused:
// - files longer than kMaxLoadFileBytes, empty or not regular (a FIFO, device
//   or directory is refused without blocking), and files whose first bytes
//   are not the signature of a format the core decodes (checked before the
//   file is read whole);
// - with options.refuseAnimation, an APNG or a GIF of more than one frame;
// - a decode that asks for any byte past the end of the file (a file cut
//   short; bytes after a complete image are never asked for, so they are
//   ignored), and a file that decodes to a zero width or height;
// - sides above kMaxLoadSide (QOI: height of kQoiPixelsMax / width or more, the
//   QOI decoder's limit);
// and, checked before decoding (input_check_*.h): a PNG with a chunk whose
// CRC does not match (its zlib Adler-32 is not checked), or with more tRNS
// entries than PLTE entries; a palette BMP whose pixel data offset lies inside
// its header (no palette at all); a JPEG whose Huffman table declares more
// than 256 codes, with a scan using a table never defined, or with a
// component that no scan decodes; a PNM whose header numbers are out of range
// or whose samples are not all there; a QOI whose chunks end before its
// declared pixels. A palette index past a PNG's or BMP's palette gives
// kMissingPaletteEntry; a PSD is read by psd_composite.h, not by stb_image.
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
// side or with height >= kQoiPixelsMax / width.
bool saveQoi(const RgbaImage& image, const char* path);
#endif
