/*
 * Walks a PNG's chunks twice, independently: once to verify lengths and checksums, once to build
 * the stream stb decodes. That stream copies only a replacement palette and otherwise points into
 * the file's bytes, so both `data` and `input.replacements` must stay alive while it is read.
 */
#include "input_check_png.h"

#include <cstring>

#include <miniz.h>

#include "input_bytes.h"

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG limits a chunk length to 2^31 - 1.
const uint32_t kMaxChunkLength = 0x7FFFFFFFu;

void putBigEndian32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

const int kPaletteColourTypeValue = 3;
const uint32_t kMaxPaletteEntries = 256;

// A PLTE chunk of 256 entries: `entries` from the file, then opaque black.
std::vector<uint8_t> paddedPaletteChunk(const uint8_t* entries, uint32_t entryBytes)
{
    // Length, type, data and CRC take 4 + 4 + 768 + 4 = 780 bytes. The caller passes whole
    // entries, fewer than 256, so the copy fits.
    std::vector<uint8_t> chunk(12 + 3 * kMaxPaletteEntries, 0);
    putBigEndian32(chunk.data(), 3 * kMaxPaletteEntries);
    memcpy(chunk.data() + 4, "PLTE", 4);
    memcpy(chunk.data() + 8, entries, entryBytes);
    for (uint32_t i = entryBytes / 3; i < kMaxPaletteEntries; ++i)
        for (int c = 0; c < 3; ++c)
            chunk[8 + 3 * i + c] = uint8_t(kMissingPaletteEntry >> (8 * c));
    putBigEndian32(chunk.data() + 8 + 3 * kMaxPaletteEntries,
                   uint32_t(mz_crc32(MZ_CRC32_INIT, chunk.data() + 4, 4 + 3 * kMaxPaletteEntries)));
    return chunk;
}

}  // namespace

bool isPngSignature(const uint8_t* data, size_t size)
{
    return size >= sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool pngChunksIntact(const uint8_t* data, size_t size)
{
    size_t pos = sizeof kPngSignature;
    while (pos < size) {
        if (size - pos < 12)
            return false;
        uint32_t length = readBigEndian32(data + pos);
        // The 12 bytes were just found present, so this subtraction cannot wrap.
        if (length > kMaxChunkLength || size - pos - 12 < length)
            return false;
        const uint8_t* typeAndData = data + pos + 4;
        uint32_t stored = readBigEndian32(typeAndData + 4 + length);
        if (mz_crc32(MZ_CRC32_INIT, typeAndData, length + 4) != stored)
            return false;
        // Bytes after IEND are not examined. Data that ends exactly on a chunk boundary without an
        // IEND passes too.
        if (memcmp(typeAndData, "IEND", 4) == 0)
            return true;
        pos += 12 + size_t(length);
    }
    return true;
}

bool pngDecoderInput(const uint8_t* data, size_t size, DecoderInput& input)
{
    input.pieces.clear();
    input.replacements.clear();
    // Needs the signature to be present: with fewer than 8 bytes the unsigned size - pos would
    // wrap.
    size_t pos = sizeof kPngSignature, pieceStart = 0;
    bool paletteImage = false, anyImageData = false;
    uint32_t paletteEntries = 0;
    // Ends the current piece before the chunk at `pos`; the next starts after it.
    auto leaveOut = [&](size_t chunkEnd) {
        input.pieces.push_back({data + pieceStart, pos - pieceStart});
        pieceStart = chunkEnd;
    };
    while (size - pos >= 12) {
        uint32_t length = readBigEndian32(data + pos);
        if (size - pos - 12 < length)
            break;
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = type + 4;
        const size_t chunkEnd = pos + 12 + size_t(length);
        if (memcmp(type, "IHDR", 4) == 0 && length >= 10) {
            paletteImage = body[9] == kPaletteColourTypeValue;
        } else if (memcmp(type, "PLTE", 4) == 0) {
            paletteEntries = length / 3;
            // A palette stb refuses anyway (empty, too long, not whole entries) is left to it.
            if (paletteImage && length > 0 && length % 3 == 0 && paletteEntries < kMaxPaletteEntries) {
                // A 6-byte PLTE at offset 33 ends at 51, so the stream becomes bytes 0 to 32, the
                // 780-byte chunk, then the file from 51 on.
                leaveOut(chunkEnd);
                input.replacements.push_back(paddedPaletteChunk(body, length));
                const std::vector<uint8_t>& padded = input.replacements.back();
                input.pieces.push_back({padded.data(), padded.size()});
            }
        } else if (memcmp(type, "tRNS", 4) == 0) {
            // Compared with the file's own entry count, since stb will see 256 after padding. With
            // 4 entries a 5-byte tRNS is refused, as is any non-empty one that precedes PLTE,
            // while the count is still 0.
            if (paletteImage && length > paletteEntries)
                return false;
        } else if (memcmp(type, "IDAT", 4) == 0) {
            // Only empty IDATs ahead of the first non-empty one are dropped; later ones stay in
            // the stream.
            if (length == 0 && !anyImageData)
                leaveOut(chunkEnd);
            anyImageData |= length > 0;
        } else if (memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos = chunkEnd;
    }
    // The rest goes through unchanged, including IEND or a cut-off chunk that ended the loop.
    input.pieces.push_back({data + pieceStart, size - pieceStart});
    return true;
}
