// load_image.h - reading an image file into an RgbaImage: exactly the pixels
// the file holds, or a reason why not.
//
// Two phases, so that a caller can weigh the memory its own work will need
// before anything is decoded:
//   openImage    reads the file, recognises its format (by content, never by
//                name), runs the format's checks and reads the sides its header
//                declares;
//   decodeImage  decodes the opened file into an image.
// loadImage does both, with the decode's own memory as the only need. The
// formats are the rows of format_table.cpp (see image_format.h); what each
// refuses is in the README ("Reading input files").
//
// A load refuses:
// - files that cannot be opened or read, are not regular (a FIFO, device or
//   directory is refused without blocking), or are longer than
//   kMaxLoadFileBytes;
// - files whose first bytes are the signature of no format the core loads
//   (checked before the file is read whole), empty files included; QOI is
//   one of them only with LoadOptions::readQoi;
// - with LoadOptions::refuseAnimation, an APNG or a GIF of more than one frame;
// - files a format's checks refuse, a decode that asks for any byte past the
//   end of the file (a file cut short; bytes after a complete image are never
//   asked for, so they are ignored), and a decode to a zero side;
// - sides above kMaxLoadSide (QOI: a height of kQoiPixelsMax / width or more).
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "rgba_image.h"

struct ImageFormat;  // a row of the format table (image_format.h)

// The longest file a load reads: the decoders take a file's length as an int.
const uint64_t kMaxLoadFileBytes = INT_MAX;

// Why a load ended; only `loaded` gives pixels.
enum class LoadResult {
    loaded,       // (openImage: every check passed, and decodeImage may follow)
    cannotOpen,   // missing, unreadable, not a regular file, or too long
    notAnImage,   // no signature of a format the core loads
    damaged,      // a format's check or its decoder refused the data, or it is cut short
    animated,     // more than one frame, with LoadOptions::refuseAnimation
    overBudget,   // the caller found the memory it needs is not there (memory_budget.h)
    outOfMemory,  // an allocation failed while decoding
};

// A stable short name per value, the enumerator's own ("loaded",
// "cannotOpen", ...): what tests and the load outcomes table write. "?" for a
// value outside the enumeration.
const char* loadResultName(LoadResult result);

// True when an image was refused for want of memory rather than for its bytes.
inline bool refusedForMemory(LoadResult result)
{
    return result == LoadResult::overBudget || result == LoadResult::outOfMemory;
}

// The text both tools print before the path of a file whose load answered
// `result` (anything but loaded), the line ending after the path:
// "Out of memory, file not processed: " when refusedForMemory, else
// "File not processed: ".
const char* loadRefusalText(LoadResult result);

struct LoadOptions {
    // Refuse an APNG or a GIF of more than one frame: only its first frame
    // decodes, so a caller that writes the image back would lose the others.
    bool refuseAnimation = false;
    // Read QOI files (maskforge). Without it a QOI file is notAnImage, refused
    // by its first bytes like any file of no format the core loads.
    bool readQoi = false;
};

// A file through openImage: its bytes, its format, and the image its header declares.
struct OpenedImage {
    std::vector<uint8_t> file;
    const ImageFormat* format = nullptr;
    uint64_t width = 0;   // as declared; 0 when the header declares no image the
    uint64_t height = 0;  // decoder would allocate for (the decode then fails)
    // The most memory the decode will hold at once: the file, the decoder's
    // buffers and the pixel array. 0 with the sides.
    uint64_t decodePeakBytes = 0;
};

// Reads the file at `path` and runs the header phase on it. Answers loaded
// when it passed (then `opened` is filled), or why not; outOfMemory when the
// file's bytes cannot be allocated.
LoadResult openImage(const char* path, const LoadOptions& options, OpenedImage& opened);

// The header phase on a file already in memory (`opened.file`); never
// answers cannotOpen or outOfMemory.
LoadResult openImageInMemory(const LoadOptions& options, OpenedImage& opened);

// The most memory loading `opened` and then the caller's work, holding
// `workBytes` at its peak for the declared sides, will hold at once, with the
// heap's slack: what to hand fitsMemoryBudget (memory_budget.h). 0 when no
// image is declared.
uint64_t loadPeakBytes(const OpenedImage& opened, uint64_t workBytes);

// Decodes a file openImage answered loaded for into `image`, releasing the
// file's bytes on the way. Answers loaded, damaged or outOfMemory; on anything
// but loaded `image` is left exactly as it was.
LoadResult decodeImage(OpenedImage& opened, RgbaImage& image);

// decodeImage when loadPeakBytes(opened, workBytes) fits the memory the
// process can get (memory_budget.h); else overBudget, nothing decoded.
LoadResult decodeWithinBudget(OpenedImage& opened, uint64_t workBytes, RgbaImage& image);

// openImage, then decodeImage when the decode's own peak fits the memory the
// process can get (else overBudget, nothing decoded).
LoadResult loadImage(RgbaImage& image, const char* path, const LoadOptions& options = {});
