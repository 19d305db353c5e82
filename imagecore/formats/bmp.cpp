// BMP: stb_image decodes it, from a stream whose palette holds an entry for
// every index the bit depth allows.
//
// stb reads a palette BMP's colours into a stack array of 256 entries and
// fills only as many as the file has, so a pixel index past them would read
// memory nobody wrote.
//
// stb counts an OS/2 palette (12-byte header, 3-byte entries) from 12 bytes
// past where it starts, so it drops the last four entries, and finds a
// negative count in a 2-colour file. Such a file reaches stb rewritten with
// the Windows header and 4-byte entries, whose palette stb counts right.
#include <climits>
#include <utility>

#include "byte_cursor.h"
#include "image_format.h"

namespace {

const size_t kFileHeaderBytes = 14;
const uint32_t kCoreHeaderBytes = 12;  // OS/2's header: 16-bit sides, 3-byte palette entries
const uint32_t kInfoHeaderBytes = 40;  // Windows' header: 32-bit sides, 4-byte palette entries
const int64_t kMaxPaletteEntries = 256;
// Peak bytes per pixel of a decode: the RGBA result and the pixel array, with room to spare.
const uint64_t kBytesPerPixel = 12;

// "BM", and a header size stb's BMP reader knows.
bool isBmp(const uint8_t* data, size_t size)
{
    if (!startsWith(data, size, "BM", 2))
        return false;
    const uint32_t headerSize = ByteCursor(data, size, kFileHeaderBytes).u32le();
    return headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

// A palette image's layout.
struct Palette {
    bool used = false;      // a 1-, 4- or 8-bit image whose header is all there
    bool os2 = false;       // with OS/2's header
    uint32_t offset = 0;    // of the pixel data
    int64_t start = 0;      // of the palette
    // Windows: as stb counts them from the pixel data offset. OS/2: every
    // whole entry between the header and the pixel data.
    int64_t entries = 0;
    uint32_t bitsPerPixel = 0;
};

Palette paletteOf(const uint8_t* data, size_t size)
{
    Palette palette;
    if (size < kFileHeaderBytes + 16)
        return palette;
    ByteCursor in(data, size, 10);
    palette.offset = in.u32le();
    const uint32_t headerBytes = in.u32le();
    palette.os2 = headerBytes == kCoreHeaderBytes;
    palette.bitsPerPixel = ByteCursor(data, size, palette.os2 ? 24 : 28).u16le();
    if (palette.bitsPerPixel != 1 && palette.bitsPerPixel != 4 && palette.bitsPerPixel != 8)
        return palette;
    palette.used = true;
    palette.start = int64_t(kFileHeaderBytes) + headerBytes;
    const int64_t between = int64_t(palette.offset) - palette.start;
    palette.entries = palette.os2 ? (between < 0 ? 0 : between / 3) : between >> 2;
    return palette;
}

// False for a palette image whose pixel data offset lies before the end of its
// header: stb would read no entry at all, and use the whole array. And for an
// OS/2 palette image with no entry, more than stb takes in any BMP, or whose
// pixel data offset lies past the end of the file.
bool bmpSound(const uint8_t* data, size_t size)
{
    const Palette palette = paletteOf(data, size);
    if (!palette.used)
        return true;
    if (palette.os2)
        return palette.entries > 0 && palette.entries <= kMaxPaletteEntries && palette.offset <= size;
    return palette.entries >= 0;
}

// stb's header reader gives a top-down image (rows stored from the top) its
// negative height; the decode allocates for the height's magnitude.
bool declareBmp(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    int w = 0, h = 0;
    return stbHeaderSides(data, size, w, h) &&
           declareStbSides(w, h < 0 ? -int64_t(h) : h, kBytesPerPixel, 1, declared);
}

// An OS/2 palette image as stb reads a Windows one: the file header and a
// 40-byte header for the same image, then its palette as 4-byte entries
// (entries of kMissingPaletteEntry after the file's own up to 256, when they
// are fewer than its indices can name), then the file's pixel data unchanged.
void os2AsWindowsStream(const uint8_t* data, size_t size, const Palette& palette, DecoderInput& input)
{
    const uint32_t entries = uint32_t(palette.entries);
    const uint32_t written = entries < (1u << palette.bitsPerPixel) ? uint32_t(kMaxPaletteEntries) : entries;
    std::vector<uint8_t> header(data, data + 10);
    auto append = [&header](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.push_back(uint8_t(v >> (8 * i)));
    };
    ByteCursor core(data, size, kFileHeaderBytes + 4);
    append(uint32_t(kFileHeaderBytes + kInfoHeaderBytes + 4 * written), 4);
    append(kInfoHeaderBytes, 4);
    append(core.u16le(), 4);  // width
    append(core.u16le(), 4);  // height, rows bottom up
    append(core.u16le(), 2);  // planes
    append(palette.bitsPerPixel, 2);
    header.resize(header.size() + 24, 0);  // no compression; sizes, resolutions and counts 0
    const uint8_t* entry = data + palette.start;  // blue, green, red
    for (uint32_t i = 0; i < written; ++i, entry += 3) {
        for (size_t c = 0; c < 3; ++c)
            header.push_back(i < entries ? entry[c] : uint8_t(kMissingPaletteEntry >> (8 * (2 - c))));
        header.push_back(0);
    }
    input.replacements.push_back(std::move(header));
    input.pieces = {{input.replacements[0].data(), input.replacements[0].size()},
                    {data + palette.offset, size - palette.offset}};
}

// The file's bytes, except that a palette image whose palette has fewer
// entries than its indices can name gets entries of kMissingPaletteEntry after
// its own, up to 256, with the pixel data offset moved past them, and that an
// OS/2 palette image is read as os2AsWindowsStream makes it. Pixels of a file
// whose indices all lie within its palette are unchanged.
bool bmpStream(const uint8_t* data, size_t size, DecoderInput& input)
{
    input.pieces = {{data, size}};
    input.replacements.clear();
    const Palette palette = paletteOf(data, size);
    if (palette.used && palette.os2) {
        os2AsWindowsStream(data, size, palette, input);
        return true;
    }
    if (!palette.used || palette.entries <= 0 || palette.entries >= (int64_t(1) << palette.bitsPerPixel) ||
        palette.offset > uint32_t(INT_MAX) - 1024)
        return true;  // refused by stb (no palette, or an offset it cannot hold), or nothing to add
    const int64_t insertAt = palette.start + palette.entries * 4;
    if (insertAt > int64_t(size))
        return true;  // the palette itself is cut short; stb refuses the file when it reads on

    std::vector<uint8_t> header(data, data + kFileHeaderBytes);
    const uint32_t added = uint32_t((kMaxPaletteEntries - palette.entries) * 4);
    const uint32_t movedOffset = palette.offset + added;
    for (size_t i = 0; i < 4; ++i)
        header[10 + i] = uint8_t(movedOffset >> (8 * i));
    std::vector<uint8_t> padding(added, 0);
    for (size_t at = 0; at < padding.size(); at += 4)  // blue, green, red, unused
        for (size_t c = 0; c < 3; ++c)
            padding[at + c] = uint8_t(kMissingPaletteEntry >> (8 * (2 - c)));
    input.replacements.push_back(std::move(header));
    input.replacements.push_back(std::move(padding));
    input.pieces = {{input.replacements[0].data(), kFileHeaderBytes},
                    {data + kFileHeaderBytes, size_t(insertAt) - kFileHeaderBytes},
                    {input.replacements[1].data(), added},
                    {data + insertAt, size - size_t(insertAt)}};
    return true;
}

}  // namespace

extern const ImageFormat kBmpFormat = {"BMP", isBmp, nullptr, bmpSound, declareBmp, nullptr, bmpStream, nullptr};
