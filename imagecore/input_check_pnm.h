// input_check_pnm.h - reading a binary PNM (P5/P6) header the way stb_image does,
// before stb_image sees the file.
//
// stb's PNM reader accumulates header numbers in an int without a bound
// (signed overflow), ignores a short read so a truncated file decodes to
// uninitialised pixels, and with 16-bit samples both keeps their low byte and
// converts them to RGBA as if they were 8-bit, reading past the end of its
// buffer. The core refuses the first two kinds of file and unpacks 16-bit
// samples itself; 8-bit files with a sound header go to stb.
#pragma once

#include <cstddef>
#include <cstdint>

struct PnmHeader {
    uint64_t width = 0;
    uint64_t height = 0;
    int channels = 0;          // 1 (P5, grey) or 3 (P6, RGB)
    int bytesPerSample = 0;    // 1, or 2 (big-endian) when the maximum value is above 255
    size_t samplesOffset = 0;  // where the samples start, row by row from the top
};

// True when `data` starts like a file stb's PNM reader takes ("P5" or "P6").
bool isPnmSignature(const uint8_t* data, size_t size);

// True when the header's numbers are in range (sides 1 to 2^24, maximum value
// at most 65535) and the file holds every sample they declare; fills `header`.
// Call only for data with the PNM signature.
bool readPnmHeader(const uint8_t* data, size_t size, PnmHeader& header);
