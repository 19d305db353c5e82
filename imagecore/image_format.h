// image_format.h - what the loader knows of one input format: one row of the
// table in format_table.cpp, defined in formats/<format>.cpp.
//
// Loading walks a row's steps in order, and each step may rely on the ones
// before it having passed:
//   1. signature       the file is this format (the first row that says so owns it)
//   2. animated        (with LoadOptions::refuseAnimation) it holds more frames
//   3. check           it is sound enough for the header reader and the decoder
//   4. declare         the sides its header declares, and the decode's peak memory
//   -- the caller weighs that peak, and its own work, against the memory budget --
//   5. checkImageData  its image data holds every pixel (memory may grow with the sides)
//   6. stbStream, decode or both: its pixels, from stb, from the project's own
//      reader, or from that reader for the kinds it reads and stb for the rest
// Steps 1 to 4 are openImage's, 5 and 6 decodeImage's (load_image.h).
// Each takes the whole file and reads it with ByteCursor (byte_cursor.h).
// Internal to the image core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgba_image.h"
#include "stb_decode.h"

// The longest side any format but QOI loads with: stb_image's own limit
// (STBI_MAX_DIMENSIONS), against which it checks every header it reads.
const uint64_t kMaxLoadSide = uint64_t(1) << 24;
// The colour a PNG or BMP pixel gets whose palette index lies past the file's
// palette, which stb_image would read from memory it never wrote.
const uint32_t kMissingPaletteEntry = 0xFF000000u;  // opaque black

// The image a header declares, before anything is decoded.
struct DeclaredImage {
    uint64_t width = 0;
    uint64_t height = 0;
    // Peak bytes per declared pixel inside the decode, the pixel array that
    // takes its result included.
    uint64_t decodeBytesPerPixel = 0;
};

// A row, written in this order: {name, signature, animated, check, declare,
// checkImageData, stbStream, decode}.
struct ImageFormat {
    const char* name;
    // True when `data` starts like this format. Called on the file's first
    // kPrefixBytes (platform.h) before the file is read whole, then on the
    // whole file: it may look at no more than that, and reads past `size` as 0.
    bool (*signature)(const uint8_t* data, size_t size);
    // True when the file holds more than one image, of which only the first
    // would decode. nullptr: never.
    bool (*animated)(const uint8_t* data, size_t size);
    // False when the file must not reach the header reader or the decoder
    // (it would read memory nobody wrote, or decode to pixels the file does
    // not hold). Needs little memory whatever the header declares. nullptr:
    // no check.
    bool (*check)(const uint8_t* data, size_t size);
    // Fills `declared`; false when the header declares no image the decoder
    // would go on to allocate for (the decode then fails unallocated).
    bool (*declare)(const uint8_t* data, size_t size, DeclaredImage& declared);
    // False when the image data does not give exactly the pixels declared:
    // checks whose memory grows with the declared sides, so made only once
    // the budget allowed them. nullptr: no such check.
    bool (*checkImageData)(const uint8_t* data, size_t size);
    // Fills `input` with the stream stb decodes in place of the file's own
    // bytes (it may point into them); false when the file is refused while
    // building it. Made after the budget, so its memory may grow with the
    // declared sides. nullptr: the file as it is. With `decode`, the stream
    // of the files decode leaves to stb, through decodeByStb.
    bool (*stbStream)(const uint8_t* data, size_t size, DecoderInput& input);
    // The project's own decoder, which may release `file` once it no longer
    // needs it; false when the file does not decode (damaged, cut short, or a
    // variant it does not read), with `image` as it was. nullptr: stb
    // decodes stbStream's bytes. With stbStream too, it reads some kinds of
    // file itself and hands the rest to decodeByStb, and for every file gives
    // exactly what decodeByStb gives: the same pixels, or a refusal. May
    // throw std::bad_alloc.
    bool (*decode)(std::vector<uint8_t>& file, RgbaImage& image);
};

// The helpers the rows share.

// True when `data` starts with the `length` bytes of `magic`.
bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length);

// The sides stb's own header reader (stbi_info) finds, as it answers them
// (a top-down BMP's height is negative); false when it finds none.
bool stbHeaderSides(const uint8_t* data, size_t size, int& width, int& height);

// Fills `declared` with sides of 1 to 2^31 at `bytesPerPixel` of decode;
// false for other sides, and when stb's result buffer for them
// (`bytesPerSample` bytes for each of 4 channels, counted in an int) could
// not be allocated, so that the decode fails without allocating.
bool declareStbSides(int64_t width, int64_t height, uint64_t bytesPerPixel, uint64_t bytesPerSample,
                     DeclaredImage& declared);

// Steps 5 and 6 for a row that stb decodes (no `decode`): the image-data
// check, then the stream stb reads into `input` (the file itself without
// stbStream). False when either refuses the file. May throw std::bad_alloc.
bool stbInputOf(const ImageFormat& format, const uint8_t* data, size_t size, DecoderInput& input);

// Steps 5 and 6 by stb alone: stbInputOf, then decodeWithStb (stb_decode.h).
// How a row without `decode` loads, and the reference a row with both
// `decode` and stbStream must match. May throw std::bad_alloc.
bool decodeByStb(const ImageFormat& format, std::vector<uint8_t>& file, RgbaImage& image);

// stbHeaderSides, then declareStbSides.
bool declareByStb(const uint8_t* data, size_t size, uint64_t bytesPerPixel, uint64_t bytesPerSample,
                  DeclaredImage& declared);
