// PNG: stb_image decodes it, from a stream that keeps its palette reads within
// what the file wrote and holds its image data already inflated, and checked;
// or, for the commonest kinds, the rows inflated as below are unfiltered here.
//
// stb_image ignores chunk CRCs, so a flipped bit would decode to damaged
// pixels that edgefill would then write over the original: such a file is
// refused.
//
// stb keeps a palette in a stack array that only the PLTE chunk fills, so a
// pixel index past the palette's last entry would read memory nobody wrote;
// and an empty IDAT chunk before any image data makes it copy zero bytes to a
// null pointer. The stream stb reads has neither.
//
// stb inflates the IDAT data into a buffer that grows for as long as the data
// goes on, so a 2 MB file declaring 1 x 1 pixels takes 2000 MiB, and it never
// checks the zlib stream's Adler-32, so data with a flipped bit (and chunk
// CRCs made to match) decodes to other pixels. Here stb's own inflater (the
// fastest at hand, stb_inflate.h) writes into a buffer of the bytes the
// header's rows need and a little more (kMaxSurplusBytes), which it may not
// grow, so a stream that gives more is refused as soon as it does. stb is
// then handed the rows as stored
// deflate blocks, which it copies instead of inflating (the inflate is
// replaced, not repeated), and the Adler-32 is checked as it copies them
// (stb_decode.h). That buffer grows with the declared sides, so it is built
// only once the budget allowed them.
//
// A file whose first chunk is not IHDR is refused, as the chunk walk finds
// it. stb refuses every such file but Apple's CgBI variant (a CgBI chunk
// first; raw deflate data, BGRA order, premultiplied alpha), which it reads
// with red and blue swapped and the premultiplied colours taken as straight.
// Converting it instead would not be exact: the colours of its transparent
// pixels are gone and those of its partly transparent ones rounded, so a file
// edgefill rewrote would lose them.
//
// An 8-bit RGB or RGBA image, not interlaced, never reaches stb: its rows are
// unfiltered in place and packed straight into the pixels, which skips stb's
// byte-at-a-time unfilter (most of its decode) and its three copies of the
// rows. It gives stb's pixels and refuses what stb refuses: a filter type
// above 4 and rows that do not sum to the Adler-32 here; a tRNS chunk stb
// refuses and a file without IEND are left to stb, which refuses them.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <miniz.h>

#include "adler32.h"
#include "byte_cursor.h"
#include "image_format.h"
#include "stb_allocation.h"
#include "stb_inflate.h"

extern const ImageFormat kPngFormat;

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const size_t kChunkFrameBytes = 12;           // length, type and CRC
const uint32_t kMaxChunkLength = 0x7FFFFFFFu;  // PNG's own limit, 2^31 - 1
const uint8_t kRgbColourType = 2;
const uint8_t kPaletteColourType = 3;
const uint8_t kRgbaColourType = 6;
const uint32_t kMaxPaletteEntries = 256;
// Peak bytes per pixel of a decode: inflated scanlines and the RGBA result
// (8-bit; the core's own unfilter holds no more: the rows, then the pixels),
// or 16-bit scanlines and result, then 8-bit.
const uint64_t kBytesPerPixel8 = 8;
const uint64_t kBytesPerPixel16 = 20;
const size_t kStoredBlockBytes = 65535;  // the most one stored deflate block holds
const size_t kStoredBlockHeaderBytes = 5;
const size_t kZlibHeaderBytes = 2;
const size_t kAdlerBytes = 4;
// No deflate stream gives more than 1032 bytes a byte: a match of 258 bytes
// costs at least two bits.
const uint64_t kMaxInflateRatio = 1032;
// Some encoders leave a few bytes (zeros) after the last row inside the zlib
// stream, and stb always took such files: up to this many more than the rows
// may come out, are checked with the rest, and are dropped.
const size_t kMaxSurplusBytes = size_t(64) << 10;

// One whole chunk: its length, type, body and CRC are all in the file.
struct Chunk {
    size_t start, end;  // where its length field starts, and just past its CRC
    uint32_t length;
    const uint8_t* type;
    const uint8_t* body;  // `length` bytes, then the CRC
    bool is(const char* name) const { return memcmp(type, name, 4) == 0; }
};

// The one walk over a PNG's chunks, which every step of the row follows: calls
// visit(chunk) for each chunk after the signature, in order, up to and
// including IEND (bytes after it are never looked at). True when it reached
// IEND, or the end of the data just after a chunk; false as soon as visit
// answers false, where the data ends inside a chunk, and at a first chunk
// other than IHDR (not visited).
template <typename Visit>
bool walkChunks(const uint8_t* data, size_t size, Visit visit)
{
    ByteCursor in(data, size, sizeof kSignature);
    for (bool first = true; !in.atEnd(); first = false) {
        const size_t start = in.pos;
        const uint32_t length = in.u32be();
        const uint8_t* type = in.here();
        if (!in.has(uint64_t(length) + 8))  // its type, body and CRC
            return false;
        in.skip(uint64_t(length) + 8);
        const Chunk chunk = {start, in.pos, length, type, type + 4};
        if ((first && !chunk.is("IHDR")) || !visit(chunk))
            return false;
        if (chunk.is("IEND"))
            return true;
    }
    return true;
}

bool isPng(const uint8_t* data, size_t size)
{
    return startsWith(data, size, reinterpret_cast<const char*>(kSignature), sizeof kSignature);
}

// An acTL chunk before the first IDAT makes an APNG, whatever frame count it
// declares; the walk's chunks are whole and end at IEND.
bool isApng(const uint8_t* data, size_t size)
{
    bool apng = false;
    walkChunks(data, size, [&](const Chunk& chunk) {
        apng = chunk.is("acTL");
        return !apng && !chunk.is("IDAT");
    });
    return apng;
}

void putBigEndian32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// True when every chunk after the signature, up to and including IEND (or to
// the end of the data), is complete and its CRC matches, the first being
// IHDR; bytes after IEND are not examined. And, for a palette image, no tRNS
// chunk holds more entries than the palette before it: stb refuses that file,
// and must not be made to accept it by the longer palette of the stream below.
bool pngSound(const uint8_t* data, size_t size)
{
    bool paletteImage = false;
    uint32_t paletteEntries = 0;
    return walkChunks(data, size, [&](const Chunk& chunk) {
        if (chunk.length > kMaxChunkLength)
            return false;
        const uint32_t stored = bigEndian32At(chunk.body, chunk.length + 4, chunk.length);
        if (mz_crc32(MZ_CRC32_INIT, chunk.type, chunk.length + 4) != stored)
            return false;
        if (chunk.is("IHDR") && chunk.length >= 10)
            paletteImage = chunk.body[9] == kPaletteColourType;
        else if (chunk.is("PLTE"))
            paletteEntries = chunk.length / 3;
        else if (chunk.is("tRNS") && paletteImage && chunk.length > paletteEntries)
            return false;
        return true;
    });
}

bool declarePng(const uint8_t* data, size_t size, DeclaredImage& declared)
{
    const bool sixteenBit = size > 24 && data[24] == 16;
    return declareByStb(data, size, sixteenBit ? kBytesPerPixel16 : kBytesPerPixel8, 1, declared);
}

// A PLTE chunk of 256 entries: `entries` from the file, then kMissingPaletteEntry.
std::vector<uint8_t> paddedPaletteChunk(const uint8_t* entries, uint32_t entryBytes)
{
    std::vector<uint8_t> chunk(kChunkFrameBytes + 3 * kMaxPaletteEntries, 0);
    putBigEndian32(chunk.data(), 3 * kMaxPaletteEntries);
    memcpy(chunk.data() + 4, "PLTE", 4);
    memcpy(chunk.data() + 8, entries, entryBytes);
    for (uint32_t i = entryBytes / 3; i < kMaxPaletteEntries; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            chunk[8 + 3 * i + c] = uint8_t(kMissingPaletteEntry >> (8 * c));
    putBigEndian32(chunk.data() + 8 + 3 * kMaxPaletteEntries,
                   uint32_t(mz_crc32(MZ_CRC32_INIT, chunk.data() + 4, 4 + 3 * kMaxPaletteEntries)));
    return chunk;
}

struct PngHeader {
    uint64_t width = 0, height = 0;
    unsigned depth = 0, colourType = 0, interlace = 0;
};

unsigned channelsOf(unsigned colourType)
{
    static const unsigned channels[7] = {1, 0, 3, 1, 2, 0, 4};
    return colourType < 7 ? channels[colourType] : 0;
}

// The IHDR chunk as stb takes it; false for every one it refuses.
bool readHeader(const Chunk& chunk, PngHeader& header)
{
    if (chunk.length != 13)
        return false;
    ByteCursor in(chunk.body, chunk.length);
    header.width = in.u32be();
    header.height = in.u32be();
    header.depth = in.u8();
    header.colourType = in.u8();
    const unsigned compression = in.u8(), filter = in.u8();
    header.interlace = in.u8();
    const unsigned depth = header.depth, colour = header.colourType;
    const uint64_t w = header.width, h = header.height;
    if (w == 0 || h == 0 || w > kMaxLoadSide || h > kMaxLoadSide || channelsOf(colour) == 0 ||
        (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || (colour == 3 && depth == 16) ||
        compression != 0 || filter != 0 || header.interlace > 1)
        return false;
    // stb's own limits: the unpacked samples below 2^30 bytes, the RGBA result below 2^31.
    const uint64_t samples = colour == kPaletteColourType ? 4 : channelsOf(colour);
    return (uint64_t(1) << 30) / w / samples >= h && w * h <= uint64_t(INT_MAX) / 4;
}

uint64_t rowBytes(const PngHeader& header, uint64_t columns)
{
    return 1 + (columns * channelsOf(header.colourType) * header.depth + 7) / 8;
}

// Each row's filter byte and bytes, for each pass of the Adam7 interlace.
uint64_t rawBytes(const PngHeader& header)
{
    if (!header.interlace)
        return header.height * rowBytes(header, header.width);
    static const uint64_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint64_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const uint64_t columns = (header.width + dx[pass] - 1 - x0[pass]) / dx[pass];
        const uint64_t rows = (header.height + dy[pass] - 1 - y0[pass]) / dy[pass];
        if (columns && rows)
            total += rows * rowBytes(header, columns);
    }
    return total;
}

uint64_t storedBlocks(uint64_t rawSize)
{
    return (rawSize + kStoredBlockBytes - 1) / kStoredBlockBytes;
}

uint64_t storedStreamBytes(uint64_t rawSize)
{
    return kZlibHeaderBytes + storedBlocks(rawSize) * kStoredBlockHeaderBytes + rawSize + kAdlerBytes;
}

// Inflates the IDAT chunks before IEND as one stream into `rows`: each row's
// filter byte and bytes, pass after pass when interlaced, with the Adler-32
// the file's stream carries for them. True when the stream ends, is followed
// by its Adler-32 (which stb checks as it reads the rows, stb_decode.h), and
// gives the bytes the IHDR declares, each row's filter byte and its bytes for
// each of the seven passes of an interlaced image, and at most
// kMaxSurplusBytes more. Also false, before allocating anything, for every
// file stb refuses before it would inflate (a header stb does not take, a
// palette image without PLTE before its data, an unknown critical chunk) or
// the walk refuses, and when the data cannot inflate to that size. Throws
// std::bad_alloc when the rows cannot be allocated.
bool inflatePngImageData(const uint8_t* data, size_t size, ReadOnceBytes& rows)
{
    PngHeader header;
    bool haveHeader = false, palette = false;
    std::vector<ByteRange> idat;
    uint64_t idatBytes = 0;
    const bool walked = walkChunks(data, size, [&](const Chunk& chunk) {
        if (chunk.is("IEND"))
            return true;
        if (!haveHeader) {  // the first chunk, IHDR
            if (!readHeader(chunk, header))
                return false;
            haveHeader = true;
        } else if (chunk.is("PLTE")) {
            if (chunk.length > 3 * kMaxPaletteEntries || chunk.length % 3 != 0)
                return false;
            palette = chunk.length > 0;  // stb keeps the last one
        } else if (chunk.is("IDAT")) {
            if (header.colourType == kPaletteColourType && !palette)
                return false;
            if (chunk.length > 0)
                idat.push_back({chunk.body, chunk.length});
            idatBytes += chunk.length;
        } else if ((chunk.type[0] & 0x20) == 0) {
            return false;  // a critical chunk: a second IHDR, CgBI, or one stb does not know
        }
        return true;
    });
    if (!walked || !haveHeader)
        return false;
    const uint64_t raw = rawBytes(header);
    if (idat.empty() || raw > kMaxInflateRatio * idatBytes || storedStreamBytes(raw) > kMaxChunkLength)
        return false;

    // The chunks' data as one stream; most files have it in one chunk already.
    std::vector<uint8_t> joined;
    const uint8_t* stream = idat[0].data;
    size_t streamBytes = idat[0].size;
    if (idat.size() > 1) {
        joined.reserve(size_t(idatBytes));
        for (const ByteRange& range : idat)
            joined.insert(joined.end(), range.data, range.data + range.size);
        stream = joined.data();
        streamBytes = joined.size();
    }
    // The inflater stops, refusing, at the first byte past the room for the surplus.
    ReadOnceBytes inflated;
    inflated.size = size_t(raw);
    const size_t room = size_t(std::min<uint64_t>(raw + kMaxSurplusBytes, INT_MAX));
    inflated.block.reset(static_cast<uint8_t*>(stbAllocationMalloc(room)));
    if (!inflated.block)
        throw std::bad_alloc();
    size_t produced = 0, consumed = 0;
    if (!stbInflateBounded(stream, streamBytes, inflated.block.get(), room, produced, consumed) ||
        produced < raw || streamBytes - consumed < kAdlerBytes)
        return false;
    inflated.checkAdler32 = true;
    inflated.adler32 = bigEndian32At(stream, streamBytes, consumed);
    inflated.surplus = produced - size_t(raw);
    rows = std::move(inflated);
    return true;
}

// Appends to `pieces` one IDAT chunk that holds `inflated` as stored deflate
// blocks in a zlib stream, with pieces pointing into its block and into
// `framing` (the chunk's own bytes), which must both outlive them. Its CRC is
// 0: stb skips chunk CRCs.
void appendStoredIdatChunk(const ReadOnceBytes& inflated, std::vector<uint8_t>& framing,
                           std::vector<ByteRange>& pieces)
{
    const uint8_t* rows = inflated.block.get();
    const size_t raw = inflated.size;
    const size_t blocks = size_t(storedBlocks(raw));
    const size_t headBytes = 8 + kZlibHeaderBytes;
    framing.assign(headBytes + blocks * kStoredBlockHeaderBytes + kAdlerBytes + 4, 0);
    uint8_t* p = framing.data();
    putBigEndian32(p, uint32_t(storedStreamBytes(raw)));
    memcpy(p + 4, "IDAT", 4);
    p[8] = 0x78;  // deflate, 32 KiB window; 0x7801 is a multiple of 31
    p[9] = 0x01;
    pieces.push_back({p, headBytes});
    p += headBytes;
    for (size_t block = 0; block < blocks; ++block, p += kStoredBlockHeaderBytes) {
        const size_t start = block * kStoredBlockBytes;
        const size_t length = raw - start < kStoredBlockBytes ? raw - start : kStoredBlockBytes;
        p[0] = uint8_t(block + 1 == blocks ? 1 : 0);  // final bit, type 0 (stored)
        p[1] = uint8_t(length);
        p[2] = uint8_t(length >> 8);
        p[3] = uint8_t(~length);
        p[4] = uint8_t(~length >> 8);
        pieces.push_back({p, kStoredBlockHeaderBytes});
        pieces.push_back({rows + start, length});
    }
    putBigEndian32(p, inflated.adler32);
    pieces.push_back({p, kAdlerBytes});
    pieces.push_back({p + kAdlerBytes, 4});  // the CRC
}

// The file's bytes, except that every PLTE chunk of a palette image is read as
// 256 entries, the ones past the file's own being kMissingPaletteEntry, and
// that the IDAT chunks are read as one, at the first with data, holding the
// image data inflated by inflatePngImageData as stored blocks (in
// input.readOnce). Pixels of a file whose indices all lie within its palette
// are unchanged. False when inflatePngImageData is.
bool pngStream(const uint8_t* data, size_t size, DecoderInput& input)
{
    input.pieces.clear();
    input.replacements.clear();
    ReadOnceBytes rows;
    if (!inflatePngImageData(data, size, rows))
        return false;
    size_t pieceStart = 0;
    bool paletteImage = false, anyImageData = false;
    // Ends the current piece before `chunk`; the next starts after it.
    auto leaveOut = [&](const Chunk& chunk) {
        input.pieces.push_back({data + pieceStart, chunk.start - pieceStart});
        pieceStart = chunk.end;
    };
    const bool walked = walkChunks(data, size, [&](const Chunk& chunk) {
        if (chunk.is("IHDR") && chunk.length >= 10) {
            paletteImage = chunk.body[9] == kPaletteColourType;
        } else if (chunk.is("PLTE")) {
            // A palette stb refuses anyway (empty, too long, not whole entries) is left to it.
            if (paletteImage && chunk.length > 0 && chunk.length % 3 == 0 && chunk.length / 3 < kMaxPaletteEntries) {
                leaveOut(chunk);
                input.replacements.push_back(paddedPaletteChunk(chunk.body, chunk.length));
                const std::vector<uint8_t>& padded = input.replacements.back();
                input.pieces.push_back({padded.data(), padded.size()});
            }
        } else if (chunk.is("IDAT")) {
            // Every IDAT chunk is left out; the first with data is replaced by the inflated data.
            leaveOut(chunk);
            if (chunk.length > 0 && !anyImageData) {
                input.replacements.emplace_back();
                appendStoredIdatChunk(rows, input.replacements.back(), input.pieces);
                input.readOnce = std::move(rows);
            }
            anyImageData |= chunk.length > 0;
        }
        return true;
    });
    input.pieces.push_back({data + pieceStart, size - pieceStart});
    return walked;
}

// An 8-bit RGB or RGBA image, not interlaced, as decodePng unfilters it.
struct PlainPng {
    PngHeader header;
    size_t channels = 0;  // 3 or 4
    uint32_t key = ~0u;   // an RGB pixel's red, green and blue that tRNS makes transparent; ~0u: none
};

// True, filling `plain`, when the file is one of the kinds decodePng
// unfilters itself: an 8-bit RGB or RGBA image, not interlaced, whose chunk
// walk reaches IEND, and whose tRNS chunks, if any, are RGB colour keys of 6
// bytes before the first IDAT chunk with data (stb's tRNS after IDAT is after
// that one: the stream it reads has no empty IDAT chunks). stb refuses every
// other tRNS, and a file without IEND (it reads past the end looking for
// one); those, and every other kind (a header stb refuses among them), are
// left to it.
bool readPlainPng(const uint8_t* data, size_t size, PlainPng& plain)
{
    bool plainSoFar = true, first = true, imageData = false, ended = false;
    walkChunks(data, size, [&](const Chunk& chunk) {
        if (first) {  // IHDR
            first = false;
            const PngHeader& header = plain.header;
            plainSoFar = readHeader(chunk, plain.header) && header.depth == 8 && header.interlace == 0 &&
                         (header.colourType == kRgbColourType || header.colourType == kRgbaColourType);
            plain.channels = channelsOf(header.colourType);
        } else if (chunk.is("tRNS")) {
            plainSoFar = plain.channels == 3 && chunk.length == 6 && !imageData;
            // stb keeps the low byte of each 16-bit sample, and the last tRNS.
            if (plainSoFar)
                plain.key = uint32_t(chunk.body[1]) | uint32_t(chunk.body[3]) << 8 | uint32_t(chunk.body[5]) << 16;
        } else if (chunk.is("IDAT")) {
            imageData |= chunk.length > 0;
        }
        ended = chunk.is("IEND");
        return plainSoFar;
    });
    return plainSoFar && ended;
}

int paeth(int left, int up, int upLeft)
{
    const int p = left + up - upLeft;
    const int pa = abs(p - left), pb = abs(p - up), pc = abs(p - upLeft);
    if (pa <= pb && pa <= pc)
        return left;
    return pb <= pc ? up : upLeft;
}

// The filter types, and Average on the first row, whose row above is zeros:
// there Up is None and Paeth is Sub (its predictor of (left, 0, 0) is left).
enum Filter : unsigned { kNone, kSub, kUp, kAverage, kPaeth, kAverageFirstRow };

// Unfilters one row of `bytes` in place (`Channels` bytes a pixel, `row`
// bytes), `prior` the row above unfiltered (unread on the first row, with
// its filter types mapped as above). Sub, Average and Paeth depend on the
// pixel to the left, so they go a pixel at a time; Up goes over the whole
// row.
template <size_t Channels>
void unfilterRow(unsigned filter, uint8_t* bytes, const uint8_t* prior, size_t row)
{
    switch (filter) {
    case kNone:
        return;
    case kAverageFirstRow:
        for (size_t i = Channels; i < row; i += Channels)
            for (size_t c = 0; c < Channels; ++c)
                bytes[i + c] = uint8_t(bytes[i + c] + (bytes[i + c - Channels] >> 1));
        return;
    case kSub:
        for (size_t i = Channels; i < row; i += Channels)
            for (size_t c = 0; c < Channels; ++c)
                bytes[i + c] = uint8_t(bytes[i + c] + bytes[i + c - Channels]);
        return;
    case kUp:
        for (size_t i = 0; i < row; ++i)
            bytes[i] = uint8_t(bytes[i] + prior[i]);
        return;
    case kAverage:
        for (size_t c = 0; c < Channels; ++c)
            bytes[c] = uint8_t(bytes[c] + (prior[c] >> 1));
        for (size_t i = Channels; i < row; i += Channels)
            for (size_t c = 0; c < Channels; ++c)
                bytes[i + c] = uint8_t(bytes[i + c] + ((prior[i + c] + bytes[i + c - Channels]) >> 1));
        return;
    case kPaeth:
        for (size_t c = 0; c < Channels; ++c)
            bytes[c] = uint8_t(bytes[c] + prior[c]);  // the Paeth predictor of (0, up, 0) is up
        for (size_t i = Channels; i < row; i += Channels)
            for (size_t c = 0; c < Channels; ++c)
                bytes[i + c] =
                    uint8_t(bytes[i + c] + paeth(bytes[i + c - Channels], prior[i + c], prior[i + c - Channels]));
        return;
    }
}

// The RGB pixels of a row, alpha 255 but 0 where the colour is `key`, as
// stb's colour-key transparency sets it.
void packRgbPixels(const uint8_t* rgb, size_t count, uint32_t key, uint32_t* pixels)
{
    for (size_t x = 0; x < count; ++x, rgb += 3) {
        const uint32_t colour = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
        pixels[x] = colour | (colour == key ? 0u : 0xFF000000u);
    }
}

// The pixels of `rows` (inflatePngImageData's, of a file readPlainPng took),
// their Adler-32 summed a row at a time before the row is unfiltered in place,
// while it is in the cache. False, with `image` as it was, for a filter type
// above 4 and for rows that do not sum to the stream's Adler-32.
template <size_t Channels>
bool unfilterPng(const PlainPng& plain, ReadOnceBytes& rows, RgbaImage& image)
{
    static const unsigned kFirstRowFilter[5] = {kNone, kSub, kNone, kAverageFirstRow, kSub};
    const size_t width = size_t(plain.header.width), row = width * Channels;
    RgbaImage decoded;
    setSize(decoded, plain.header.width, plain.header.height);
    uint8_t* line = rows.block.get();
    const uint8_t* prior = nullptr;
    Adler32 sum;
    for (size_t y = 0; y < plain.header.height; ++y, prior = line + 1, line += 1 + row) {
        sum.add(line, 1 + row);
        if (line[0] > kPaeth)
            return false;  // as stb refuses it
        unfilterRow<Channels>(y == 0 ? kFirstRowFilter[line[0]] : line[0], line + 1, prior, row);
        uint32_t* pixels = decoded.pixels.data() + y * width;
        if (Channels == 4)
            packRgbaPixels(line + 1, width, pixels);
        else
            packRgbPixels(line + 1, width, plain.key, pixels);
    }
    sum.add(line, rows.surplus);
    if (sum.value() != rows.adler32)
        return false;
    image = std::move(decoded);
    return true;
}

// Step 6: an 8-bit RGB or RGBA image, not interlaced, is unfiltered here
// straight into the pixels (stb's unfilter took most of the decode, and
// copied the rows three times on the way); every other file goes to stb through
// pngStream. Both give the same pixels, and refuse the same files.
bool decodePng(std::vector<uint8_t>& file, RgbaImage& image)
{
    PlainPng plain;
    if (!readPlainPng(file.data(), file.size(), plain))
        return decodeByStb(kPngFormat, file, image);
    ReadOnceBytes rows;
    if (!inflatePngImageData(file.data(), file.size(), rows))
        return false;
    std::vector<uint8_t>().swap(file);  // not held beside the pixels
    return plain.channels == 4 ? unfilterPng<4>(plain, rows, image) : unfilterPng<3>(plain, rows, image);
}

}  // namespace

extern const ImageFormat kPngFormat = {"PNG", isPng, isApng, pngSound, declarePng, nullptr, pngStream, decodePng};
