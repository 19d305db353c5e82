// save_image.h - writing an RgbaImage as a PNG or QOI file, or encoding it to
// bytes in memory.
//
// Every call answers a SaveResult, prints nothing and throws nothing: running
// out of memory is an answer like any other. The saves encode the whole file
// in memory first and then replace the target all or nothing
// (replaceFileSafely, platform.h): on anything but `saved`, a file already at
// the path is byte for byte as it was and nothing is left beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rgba_image.h"

struct FileIdentity;  // platform.h

// Why a save or an encode ended; only `saved` wrote (or encoded) the image.
enum class SaveResult {
    saved,
    invalidImage,  // a side is 0, or `pixels` does not hold width * height entries
    tooLarge,      // the format's encoder cannot count sides this large (below)
    outOfMemory,   // an allocation failed while encoding
    writeFailed,   // the target could not be replaced (see replaceFileSafely), for want of memory too
};

// A stable short name per value ("saved", "invalidImage", ...), the
// enumerator's own; "?" for a value outside the enumeration.
const char* saveResultName(SaveResult result);

// A whole encoded file, owned: `bytes` comes from malloc (MallocBytes frees it).
struct EncodedFile {
    MallocBytes bytes;
    size_t size = 0;
};

// Encodes `image` as an 8-bit RGBA PNG (IHDR, one IDAT, IEND) into `encoded`.
// tooLarge when its raw stream, (4 * width + 1) * height bytes, does not fit
// the encoder's signed 32-bit counts; outOfMemory also when the compressed
// stream would outgrow them. On anything but saved `encoded` is empty.
SaveResult encodePng(const RgbaImage& image, EncodedFile& encoded);

// encodePng, then the encoded file replaces the file at `path`. With
// `expected`, the identity of the file `image` was read from (OpenedImage),
// writeFailed when the file at `path` is no longer that one: another program
// replaced, rewrote or removed it meanwhile, and its file is left as it is.
SaveResult savePng(const RgbaImage& image, const char* path, const FileIdentity* expected = nullptr);

// Encodes `image` as QOI (4 channels, colour space 1 = linear) into
// `encoded`. tooLarge when width > 2^32 - 1 or height >= kQoiPixelsMax /
// width. On anything but saved `encoded` is empty.
SaveResult encodeQoi(const RgbaImage& image, EncodedFile& encoded);

// encodePng and encodeQoi on pixels held elsewhere than an RgbaImage (a
// caller's buffer): `height` rows of `width` pixels of 4 bytes, R, G, B, A, at
// `rgba`, row y starting at rgba + y * stride (stride at least 4 * width; for
// PNG below 2^31). The same bytes as for an image of those pixels;
// invalidImage for a side of 0 or a stride below the row.
SaveResult encodePngRows(const uint8_t* rgba, size_t stride, uint64_t width, uint64_t height, EncodedFile& encoded);
SaveResult encodeQoiRows(const uint8_t* rgba, size_t stride, uint64_t width, uint64_t height, EncodedFile& encoded);

// Replaces the file at `path` by an encoded file, as the saves do (with
// `expected` as savePng's): saved or writeFailed.
SaveResult saveEncoded(const EncodedFile& encoded, const char* path, const FileIdentity* expected = nullptr);

// encodeQoi, then the encoded file replaces the file at `path`.
SaveResult saveQoi(const RgbaImage& image, const char* path);
