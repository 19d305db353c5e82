#include "png_write.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "png_deflate.h"
#include "rgba_image.h"

namespace {

const size_t kChannels = 4;  // and so a pixel's left neighbour is 4 bytes back
const uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
const uint8_t kColourTypeRgba = 6;
const size_t kChunkFrameBytes = 12;  // length, type and CRC
const size_t kHeaderBytes = 13;
// Bytes summed into 16-bit costs before they are added to the row's: each
// adds at most 128, so 256 of them stay below 2^16.
const size_t kCostBlock = 256;

// |b| for b read as a signed byte: 128 for 0x80, as stb's abs((signed char) b).
inline uint8_t magnitude(uint8_t b)
{
    const uint8_t negated = uint8_t(-b);
    return b < negated ? b : negated;
}

// (a + b) >> 1 without leaving 8 bits.
inline uint8_t average(uint8_t a, uint8_t b)
{
    return uint8_t((a & b) + ((a ^ b) >> 1));
}

// The Paeth predictor with PNG's tie order (left, above, upper left), as stb
// computes it, in byte arithmetic: with p = a + b - c, |p - a| = |b - c|,
// |p - b| = |a - c|, and |p - c| is their sum when b - c and a - c have the
// same sign, else their difference (only its order against the other two
// matters, so the sum may saturate).
inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    const uint8_t pa = uint8_t(b > c ? b - c : c - b), pb = uint8_t(a > c ? a - c : c - a);
    const uint8_t sum = uint8_t(pa + pb), apart = uint8_t(pa > pb ? pa - pb : pb - pa);
    const uint8_t pc = (b >= c) == (a >= c) ? (sum < pa ? uint8_t(255) : sum) : apart;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Adds a row's five filter costs in stb's arithmetic (see filterPngRows) to
// `costs`, and writes the row filtered by Paeth, the filter dearest to
// compute again, to `paethOut`. The first pixel has no left neighbour: a and
// c are 0 there. kFirstRow: the row above is zeros, `above` unused.
template <bool kFirstRow>
void addCosts(const uint8_t* row, const uint8_t* above, size_t n, uint32_t costs[5], uint8_t* paethOut)
{
    for (size_t i = 0; i < kChannels; ++i) {
        const uint8_t x = row[i], b = kFirstRow ? 0 : above[i];
        costs[0] += magnitude(x);
        costs[1] += magnitude(x);
        costs[2] += magnitude(uint8_t(x - b));
        costs[3] += magnitude(uint8_t(x - (b >> 1)));
        costs[4] += magnitude(uint8_t(x - b));
        paethOut[i] = uint8_t(x - b);
    }
    for (size_t start = kChannels; start < n; start += kCostBlock) {
        const size_t end = n - start < kCostBlock ? n : start + kCostBlock;
        uint16_t none = 0, sub = 0, up = 0, avg = 0, pth = 0;
        for (size_t i = start; i < end; ++i) {
            const uint8_t x = row[i], a = row[i - kChannels];
            const uint8_t b = kFirstRow ? 0 : above[i], c = kFirstRow ? 0 : above[i - kChannels];
            const uint8_t byPaeth = uint8_t(x - paeth(a, b, c));
            paethOut[i] = byPaeth;
            none = uint16_t(none + magnitude(x));
            sub = uint16_t(sub + magnitude(uint8_t(x - a)));
            up = uint16_t(up + magnitude(uint8_t(x - b)));
            avg = uint16_t(avg + magnitude(uint8_t(x - average(a, b))));
            pth = uint16_t(pth + magnitude(byPaeth));
        }
        costs[0] += none;
        costs[1] += sub;
        costs[2] += up;
        costs[3] += avg;
        costs[4] += pth;
    }
}

// Writes the row filtered by `type`, one of None to Average, to `out`.
template <bool kFirstRow>
void writeFiltered(int type, const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out)
{
    if (type == 0 || (kFirstRow && type == 2)) {
        memcpy(out, row, n);
        return;
    }
    for (size_t i = 0; i < kChannels; ++i) {
        const uint8_t x = row[i], b = kFirstRow ? 0 : above[i];
        out[i] = type == 1 ? x : type == 3 ? uint8_t(x - (b >> 1)) : uint8_t(x - b);
    }
    switch (type) {
    case 1:
        for (size_t i = kChannels; i < n; ++i)
            out[i] = uint8_t(row[i] - row[i - kChannels]);
        break;
    case 2:
        for (size_t i = kChannels; i < n; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        break;
    default:
        for (size_t i = kChannels; i < n; ++i)
            out[i] = uint8_t(row[i] - average(row[i - kChannels], kFirstRow ? 0 : above[i]));
        break;
    }
}

template <bool kFirstRow>
void filterRow(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out)
{
    uint32_t costs[5] = {};
    addCosts<kFirstRow>(row, above, n, costs, out + 1);
    // stb compares int sums, starting from INT_MAX: a sum past 2^31 wraps negative.
    int best = 0;
    int32_t bestCost = INT32_MAX;
    for (int type = 0; type < 5; ++type) {
        const int32_t cost = int32_t(costs[type]);
        if (cost < bestCost) {
            bestCost = cost;
            best = type;
        }
    }
    out[0] = uint8_t(best);
    if (best != 4)
        writeFiltered<kFirstRow>(best, row, above, n, out + 1);
}

// CRC-32 (PNG's, zlib's) eight bytes a step with eight tables ("slicing by
// 8"), five times as fast as a table lookup per byte on the IDAT chunk. The
// tables are constants, made by the compiler.
struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables makeCrcTables()
{
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t v = n;
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
        tables.t[0][n] = v;
    }
    for (int s = 1; s < 8; ++s)
        for (uint32_t n = 0; n < 256; ++n)
            tables.t[s][n] = (tables.t[s - 1][n] >> 8) ^ tables.t[0][tables.t[s - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

uint32_t crc32(const uint8_t* p, size_t n)
{
    const auto& t = kCrcTables.t;
    uint32_t crc = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t low = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        const uint32_t high = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; n > 0; --n)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return ~crc;
}

uint8_t* putBigEndian32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
    return p + 4;
}

// Writes the chunk's length and type; its `length` bytes of data follow them.
uint8_t* putChunkStart(uint8_t* p, uint32_t length, const char* type)
{
    p = putBigEndian32(p, length);
    memcpy(p, type, 4);
    return p + 4;
}

// Writes the CRC of the chunk whose data ends at `p` (type and data, `length` bytes of data).
uint8_t* putChunkCrc(uint8_t* p, size_t length)
{
    return putBigEndian32(p, crc32(p - length - 4, length + 4));
}

}  // namespace

bool pngEncodable(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= (INT_MAX - 1) / kChannels &&
           kChannels * width + 1 <= INT_MAX / height;
}

void filterPngRows(const uint8_t* rgba, uint64_t width, uint64_t height, size_t stride, uint8_t* out)
{
    const size_t n = size_t(width) * kChannels;
    filterRow<true>(rgba, nullptr, n, out);
    for (size_t y = 1; y < height; ++y)
        filterRow<false>(rgba + y * stride, rgba + (y - 1) * stride, n, out + y * (n + 1));
}

uint8_t* encodeRgbaPng(const uint8_t* rgba, uint64_t width, uint64_t height, size_t stride, size_t& length)
{
    if (!pngEncodable(width, height))
        return nullptr;
    const size_t rawBytes = (size_t(width) * kChannels + 1) * size_t(height);
    MallocBytes raw(static_cast<uint8_t*>(malloc(rawBytes)));
    if (!raw)
        return nullptr;
    filterPngRows(rgba, width, height, stride, raw.get());
    int streamBytes = 0;
    MallocBytes stream(pngDeflate(raw.get(), int(rawBytes), &streamBytes, kPngCompressionLevel));
    raw.reset();
    if (!stream || streamBytes < 0)
        return nullptr;
    const size_t idat = size_t(streamBytes);
    const size_t total = sizeof kSignature + kChunkFrameBytes + kHeaderBytes + kChunkFrameBytes + idat +
                         kChunkFrameBytes;
    uint8_t* file = static_cast<uint8_t*>(malloc(total));
    if (!file)
        return nullptr;
    uint8_t* p = file;
    memcpy(p, kSignature, sizeof kSignature);
    p = putChunkStart(p + sizeof kSignature, uint32_t(kHeaderBytes), "IHDR");
    p = putBigEndian32(p, uint32_t(width));
    p = putBigEndian32(p, uint32_t(height));
    const uint8_t header[5] = {8, kColourTypeRgba, 0, 0, 0};  // depth, colour, compression, filter, interlace
    memcpy(p, header, sizeof header);
    p = putChunkCrc(p + sizeof header, kHeaderBytes);
    p = putChunkStart(p, uint32_t(idat), "IDAT");
    memcpy(p, stream.get(), idat);
    stream.reset();
    p = putChunkCrc(p + idat, idat);
    p = putChunkStart(p, 0, "IEND");
    putChunkCrc(p, 0);
    length = total;
    return file;
}
