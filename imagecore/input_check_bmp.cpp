#include "input_check_bmp.h"

#include <climits>
#include <cstring>

#include "rgba_image.h"

namespace {

const size_t kFileHeaderBytes = 14;
const uint32_t kCoreHeaderBytes = 12;  // OS/2's header: 16-bit sides, 3-byte palette entries
const int kMaxPaletteEntries = 256;

uint32_t readLittleEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

bool isBmpSignature(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool bmpDecoderInput(const uint8_t* data, size_t size, DecoderInput& input)
{
    input.pieces = {{data, size}};
    input.replacements.clear();
    if (size < kFileHeaderBytes + 16)
        return true;
    const uint32_t offset = readLittleEndian(data + 10, 4);
    const uint32_t headerBytes = readLittleEndian(data + 14, 4);
    const bool core = headerBytes == kCoreHeaderBytes;
    const uint32_t bitsPerPixel = readLittleEndian(data + (core ? 24 : 28), 2);
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)
        return true;
    // The entry count as stb works it out from the pixel data offset (with its
    // own reckoning of where an OS/2 palette starts).
    const int64_t entryBytes = core ? 3 : 4;
    const int64_t paletteStart = int64_t(kFileHeaderBytes) + headerBytes;
    const int64_t entries = core ? (int64_t(offset) - int64_t(kFileHeaderBytes) - 24) / 3
                                 : (int64_t(offset) - paletteStart) >> 2;
    if (entries < 0)
        return false;  // stb would read no entry at all, and use the whole array
    if (entries == 0 || entries >= (int64_t(1) << bitsPerPixel) || offset > uint32_t(INT_MAX) - 1024)
        return true;  // refused by stb (no palette, or an offset it cannot hold), or nothing to add
    const int64_t insertAt = paletteStart + entries * entryBytes;
    if (insertAt > int64_t(size))
        return true;  // the palette itself is cut short; stb refuses the file when it reads on

    std::vector<uint8_t> header(data, data + kFileHeaderBytes);
    const uint32_t added = uint32_t((kMaxPaletteEntries - entries) * entryBytes);
    const uint32_t movedOffset = offset + added;
    for (int i = 0; i < 4; ++i)
        header[10 + size_t(i)] = uint8_t(movedOffset >> (8 * i));
    std::vector<uint8_t> padding(added, 0);
    for (size_t at = 0; at < padding.size(); at += size_t(entryBytes))  // blue, green, red (, unused)
        for (int c = 0; c < 3; ++c)
            padding[at + size_t(c)] = uint8_t(kMissingPaletteEntry >> (8 * (2 - c)));
    input.replacements.push_back(std::move(header));
    input.replacements.push_back(std::move(padding));
    input.pieces = {{input.replacements[0].data(), kFileHeaderBytes},
                    {data + kFileHeaderBytes, size_t(insertAt) - kFileHeaderBytes},
                    {input.replacements[1].data(), added},
                    {data + insertAt, size - size_t(insertAt)}};
    return true;
}
