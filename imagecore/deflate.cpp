// deflate.cpp - miniz's tdefl at its lazy and greedy levels, on the input in place.
//
// Ported from miniz 3.1.0 (MIT; its notice is in THIRD-PARTY-NOTICES):
// tdefl_compress_normal, tdefl_find_match, tdefl_flush_block, the Huffman code
// builders and the zlib framing, with the state of one mz_compress2 call.
// Every decision that shapes the output is miniz's; what changed is how the
// work is done:
// - miniz copies its input through a 32 KiB ring (with a 257-byte mirror) and
//   reads matches there. The input is in memory already, and a ring slot
//   within the window always holds the input byte at the same distance, so
//   everything here reads the input in place.
// - miniz's chains are a 16-bit link per ring slot, one dependent load per
//   candidate. Here each position keeps the links of its next seven chain
//   positions (see `kLinks`), so one load gives seven candidates; the links
//   are miniz's own 16-bit values, so its distances, including those of links
//   that wrap around 64 KiB, come out the same.
// - match lengths are compared 8 bytes at a time.
#include "deflate.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "adler32.h"

namespace {

// miniz's limits (tdefl_compressor without TDEFL_LESS_MEMORY).
const unsigned kWindow = 32768;  // TDEFL_LZ_DICT_SIZE
const unsigned kWindowMask = kWindow - 1;
const unsigned kMinMatch = 3;
const unsigned kMaxMatch = 258;
const unsigned kHashSize = 1u << 15;  // TDEFL_LZ_HASH_SIZE
const unsigned kHashShift = 5;        // TDEFL_LZ_HASH_SHIFT
const unsigned kCodeBufSize = 64 * 1024;                // TDEFL_LZ_CODE_BUF_SIZE
const unsigned kBlockOutSize = kCodeBufSize * 13 / 10;  // TDEFL_OUT_BUF_SIZE
const unsigned kLitLenSymbols = 288, kDistSymbols = 32, kCodeLengthSymbols = 19;
const unsigned kMaxSymbols = 288;
const int kMaxSupportedCodeSize = 32;

// Each position's chain ahead: miniz's links (16-bit positions) of its next
// positions along its chain, up to seven, in lanes 0 to 6 of two 64-bit words
// (lane k in bits 16k to 16k + 15 of word k / 4), and in lane 7 how many
// there are. Fewer than seven: the chain ends after them. A walk that has
// probed all seven goes on along the last one's own lanes.
//
// A chain ends at a link of 0 (miniz stops there), and here also at a link to
// a position 32 KiB or more back, past every window. miniz follows that link
// as a 16-bit distance, which may wrap around 64 KiB to a nearer position (or
// to this one) and walk on along other chains; but no position of the window
// older than the last candidate has this position's hash (the link would have
// named it), and a longer match needs the first three bytes, and so the hash,
// to agree: nothing it probes from there can change the match it found.
const unsigned kLinks = 7;
const uint64_t kLanes = 0x0001000100010001u;
const uint64_t kLaneTops = kLanes * 0x8000;

// The probe counts of miniz's levels 0 to 10 (s_tdefl_num_probes).
const unsigned kProbesOfLevel[11] = {0, 1, 6, 32, 16, 32, 128, 256, 512, 768, 1500};

const uint16_t kLenSym[256] = {
    257, 258, 259, 260, 261, 262, 263, 264, 265, 265, 266, 266, 267, 267, 268, 268, 269, 269, 269, 269, 270, 270, 270,
    270, 271, 271, 271, 271, 272, 272, 272, 272, 273, 273, 273, 273, 273, 273, 273, 273, 274, 274, 274, 274, 274, 274,
    274, 274, 275, 275, 275, 275, 275, 275, 275, 275, 276, 276, 276, 276, 276, 276, 276, 276, 277, 277, 277, 277, 277,
    277, 277, 277, 277, 277, 277, 277, 277, 277, 277, 277, 278, 278, 278, 278, 278, 278, 278, 278, 278, 278, 278, 278,
    278, 278, 278, 278, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 279, 280, 280, 280,
    280, 280, 280, 280, 280, 280, 280, 280, 280, 280, 280, 280, 280, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281,
    281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 281, 282,
    282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282, 282,
    282, 282, 282, 282, 282, 282, 282, 282, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283,
    283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 283, 284, 284, 284, 284, 284, 284,
    284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284, 284,
    284, 284, 285};

// The extra bits of a length code by (length - 3), and the symbol and extra
// bits of a distance code by (distance - 1), as miniz's tables
// (s_tdefl_len_extra, s_tdefl_small_dist_*, s_tdefl_large_dist_*) hold them.
constexpr unsigned floorLog2(unsigned v)
{
    unsigned bits = 0;
    while (v >>= 1)
        ++bits;
    return bits;
}

constexpr uint8_t lenExtraOf(unsigned lenMinus3)
{
    return uint8_t(lenMinus3 < 8 || lenMinus3 == 255 ? 0 : floorLog2(lenMinus3) - 2);
}

constexpr uint8_t distSymbolOf(unsigned distMinus1)
{
    return uint8_t(distMinus1 < 4 ? distMinus1
                                  : 2 * floorLog2(distMinus1) + ((distMinus1 >> (floorLog2(distMinus1) - 1)) & 1));
}

constexpr uint8_t distExtraOf(unsigned distMinus1)
{
    return uint8_t(distMinus1 < 4 ? 0 : floorLog2(distMinus1) - 1);
}

struct Tables {
    uint8_t lenExtra[256];
    uint8_t smallDistSym[512], smallDistExtra[512];  // by distance - 1 below 512
    uint8_t largeDistSym[128], largeDistExtra[128];  // by (distance - 1) >> 8 from 2 on
};

constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i)
        t.lenExtra[i] = lenExtraOf(i);
    for (unsigned i = 0; i < 512; ++i) {
        t.smallDistSym[i] = distSymbolOf(i);
        t.smallDistExtra[i] = distExtraOf(i);
    }
    for (unsigned i = 2; i < 128; ++i) {
        t.largeDistSym[i] = distSymbolOf(i << 8);
        t.largeDistExtra[i] = distExtraOf(i << 8);
    }
    return t;
}

constexpr Tables kTables = makeTables();

const unsigned kBitMasks[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

inline uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// 8 bytes in little-endian order, whatever the host's (a single load where
// the host is little-endian).
inline uint64_t load64le(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

inline void store64le(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The length of the common prefix of a and b, at most `limit` bytes.
inline unsigned commonPrefix(const uint8_t* a, const uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n + 8 <= limit) {
        const uint64_t x = load64le(a + n) ^ load64le(b + n);
        if (x)
            return n + unsigned(__builtin_ctzll(x)) / 8;  // the lowest differing byte
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

struct SymFreq {
    uint16_t key, symIndex;
};

// The whole state of one compression (tdefl_compressor's fields that matter).
struct Deflater {
    const uint8_t* src;
    size_t srcLength;
    unsigned maxProbes[2];
    bool greedy;
    unsigned flags;  // the probe count in the low 12 bits, as miniz keeps it for the zlib header

    // Parsing state; positions are 32-bit, as in miniz.
    unsigned lookaheadPos, dictSize;
    unsigned totalLzBytes, blockDictPos;
    unsigned savedMatchDist, savedMatchLen, savedLit;
    unsigned insertPos;  // the next position to enter into the hash chains
    unsigned blockIndex;

    // The LZ codes of the block being gathered, in miniz's layout: a flag byte
    // before every eight codes, a literal as one byte, a match as three.
    uint8_t* codePtr;
    uint8_t* flagPtr;
    unsigned flagsLeft;

    // Output of the block being written: into the caller's buffer when it has
    // room for a whole block, else into `spill` and copied.
    uint8_t* out;
    size_t capacity, outPos;
    uint8_t* outputPtr;
    uint8_t* outputEnd;
    unsigned bitBuffer, bitsIn;

    uint16_t huffCount[3][kMaxSymbols];
    uint16_t huffCodes[3][kMaxSymbols];
    uint8_t huffCodeSizes[3][kMaxSymbols];
    // The chains: for each hash, its latest position (in full, where miniz
    // keeps 16 bits); for each ring slot, its position's chain ahead.
    uint32_t head[kHashSize];
    uint64_t chains[kWindow][2];
    uint8_t codeBuf[kCodeBufSize];
    uint8_t spill[kBlockOutSize];
};

// ---- Huffman codes (tdefl_radix_sort_syms, tdefl_calculate_minimum_redundancy,
// tdefl_huffman_enforce_max_code_size, tdefl_optimize_huffman_table) ----

SymFreq* radixSortSyms(unsigned numSyms, SymFreq* syms0, SymFreq* syms1)
{
    uint32_t totalPasses = 2, passShift, pass, i, hist[256 * 2];
    SymFreq *cur = syms0, *fresh = syms1;
    memset(hist, 0, sizeof hist);
    for (i = 0; i < numSyms; i++) {
        unsigned freq = syms0[i].key;
        hist[freq & 0xFF]++;
        hist[256 + ((freq >> 8) & 0xFF)]++;
    }
    while ((totalPasses > 1) && (numSyms == hist[(totalPasses - 1) * 256]))
        totalPasses--;
    for (passShift = 0, pass = 0; pass < totalPasses; pass++, passShift += 8) {
        const uint32_t* pHist = &hist[pass << 8];
        unsigned offsets[256], curOfs = 0;
        for (i = 0; i < 256; i++) {
            offsets[i] = curOfs;
            curOfs += pHist[i];
        }
        for (i = 0; i < numSyms; i++)
            fresh[offsets[(cur[i].key >> passShift) & 0xFF]++] = cur[i];
        SymFreq* t = cur;
        cur = fresh;
        fresh = t;
    }
    return cur;
}

// By Alistair Moffat and Jyrki Katajainen (1996), as miniz has it.
void calculateMinimumRedundancy(SymFreq* A, int n)
{
    int root, leaf, next, avbl, used, dpth;
    if (n == 0)
        return;
    if (n == 1) {
        A[0].key = 1;
        return;
    }
    A[0].key = uint16_t(A[0].key + A[1].key);
    root = 0;
    leaf = 2;
    for (next = 1; next < n - 1; next++) {
        if (leaf >= n || A[root].key < A[leaf].key) {
            A[next].key = A[root].key;
            A[root++].key = uint16_t(next);
        } else
            A[next].key = A[leaf++].key;
        if (leaf >= n || (root < next && A[root].key < A[leaf].key)) {
            A[next].key = uint16_t(A[next].key + A[root].key);
            A[root++].key = uint16_t(next);
        } else
            A[next].key = uint16_t(A[next].key + A[leaf++].key);
    }
    A[n - 2].key = 0;
    for (next = n - 3; next >= 0; next--)
        A[next].key = uint16_t(A[A[next].key].key + 1);
    avbl = 1;
    used = dpth = 0;
    root = n - 2;
    next = n - 1;
    while (avbl > 0) {
        while (root >= 0 && int(A[root].key) == dpth) {
            used++;
            root--;
        }
        while (avbl > used) {
            A[next--].key = uint16_t(dpth);
            avbl--;
        }
        avbl = 2 * used;
        dpth++;
        used = 0;
    }
}

void enforceMaxCodeSize(int* numCodes, int codeListLen, int maxCodeSize)
{
    if (codeListLen <= 1)
        return;
    for (int i = maxCodeSize + 1; i <= kMaxSupportedCodeSize; i++)
        numCodes[maxCodeSize] += numCodes[i];
    uint32_t total = 0;
    for (int i = maxCodeSize; i > 0; i--)
        total += uint32_t(numCodes[i]) << (maxCodeSize - i);
    while (total != (1UL << maxCodeSize)) {
        numCodes[maxCodeSize]--;
        for (int i = maxCodeSize - 1; i > 0; i--)
            if (numCodes[i]) {
                numCodes[i]--;
                numCodes[i + 1] += 2;
                break;
            }
        total--;
    }
}

void optimizeHuffmanTable(Deflater& d, int tableNum, int tableLen, int codeSizeLimit, bool staticTable)
{
    int i, j, l, numCodes[1 + kMaxSupportedCodeSize];
    unsigned nextCode[kMaxSupportedCodeSize + 1];
    memset(numCodes, 0, sizeof numCodes);
    if (staticTable) {
        for (i = 0; i < tableLen; i++)
            numCodes[d.huffCodeSizes[tableNum][i]]++;
    } else {
        SymFreq syms0[kMaxSymbols], syms1[kMaxSymbols];
        int numUsedSyms = 0;
        const uint16_t* symCount = &d.huffCount[tableNum][0];
        for (i = 0; i < tableLen; i++)
            if (symCount[i]) {
                syms0[numUsedSyms].key = symCount[i];
                syms0[numUsedSyms++].symIndex = uint16_t(i);
            }
        SymFreq* syms = radixSortSyms(unsigned(numUsedSyms), syms0, syms1);
        calculateMinimumRedundancy(syms, numUsedSyms);
        for (i = 0; i < numUsedSyms; i++)
            numCodes[syms[i].key]++;
        enforceMaxCodeSize(numCodes, numUsedSyms, codeSizeLimit);
        memset(d.huffCodeSizes[tableNum], 0, sizeof d.huffCodeSizes[tableNum]);
        memset(d.huffCodes[tableNum], 0, sizeof d.huffCodes[tableNum]);
        for (i = 1, j = numUsedSyms; i <= codeSizeLimit; i++)
            for (l = numCodes[i]; l > 0; l--)
                d.huffCodeSizes[tableNum][syms[--j].symIndex] = uint8_t(i);
    }
    nextCode[1] = 0;
    for (j = 0, i = 2; i <= codeSizeLimit; i++)
        nextCode[i] = unsigned(j = ((j + numCodes[i - 1]) << 1));
    for (i = 0; i < tableLen; i++) {
        unsigned revCode = 0, code, codeSize;
        if ((codeSize = d.huffCodeSizes[tableNum][i]) == 0)
            continue;
        code = nextCode[codeSize]++;
        for (l = int(codeSize); l > 0; l--, code >>= 1)
            revCode = (revCode << 1) | (code & 1);
        d.huffCodes[tableNum][i] = uint16_t(revCode);
    }
}

// ---- Bit output (TDEFL_PUT_BITS: a byte past the block's end is dropped) ----

inline void putBits(Deflater& d, unsigned bits, unsigned len)
{
    d.bitBuffer |= bits << d.bitsIn;
    d.bitsIn += len;
    while (d.bitsIn >= 8) {
        if (d.outputPtr < d.outputEnd)
            *d.outputPtr++ = uint8_t(d.bitBuffer);
        d.bitBuffer >>= 8;
        d.bitsIn -= 8;
    }
}

const uint8_t kCodeSizeSwizzle[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

void startDynamicBlock(Deflater& d)
{
    int numLitCodes, numDistCodes, numBitLengths;
    unsigned i, totalCodeSizesToPack, numPackedCodeSizes, rleZCount, rleRepeatCount, packedIndex;
    uint8_t codeSizesToPack[kLitLenSymbols + kDistSymbols], packedCodeSizes[kLitLenSymbols + kDistSymbols];
    uint8_t prevCodeSize = 0xFF;

    d.huffCount[0][256] = 1;
    optimizeHuffmanTable(d, 0, kLitLenSymbols, 15, false);
    optimizeHuffmanTable(d, 1, kDistSymbols, 15, false);

    for (numLitCodes = 286; numLitCodes > 257; numLitCodes--)
        if (d.huffCodeSizes[0][numLitCodes - 1])
            break;
    for (numDistCodes = 30; numDistCodes > 1; numDistCodes--)
        if (d.huffCodeSizes[1][numDistCodes - 1])
            break;

    memcpy(codeSizesToPack, &d.huffCodeSizes[0][0], size_t(numLitCodes));
    memcpy(codeSizesToPack + numLitCodes, &d.huffCodeSizes[1][0], size_t(numDistCodes));
    totalCodeSizesToPack = unsigned(numLitCodes + numDistCodes);
    numPackedCodeSizes = 0;
    rleZCount = 0;
    rleRepeatCount = 0;

    uint16_t* count2 = d.huffCount[2];
    memset(count2, 0, sizeof(count2[0]) * kCodeLengthSymbols);
    auto rlePrevCodeSize = [&] {
        if (rleRepeatCount) {
            if (rleRepeatCount < 3) {
                count2[prevCodeSize] = uint16_t(count2[prevCodeSize] + rleRepeatCount);
                while (rleRepeatCount--)
                    packedCodeSizes[numPackedCodeSizes++] = prevCodeSize;
            } else {
                count2[16] = uint16_t(count2[16] + 1);
                packedCodeSizes[numPackedCodeSizes++] = 16;
                packedCodeSizes[numPackedCodeSizes++] = uint8_t(rleRepeatCount - 3);
            }
            rleRepeatCount = 0;
        }
    };
    auto rleZeroCodeSize = [&] {
        if (rleZCount) {
            if (rleZCount < 3) {
                count2[0] = uint16_t(count2[0] + rleZCount);
                while (rleZCount--)
                    packedCodeSizes[numPackedCodeSizes++] = 0;
            } else if (rleZCount <= 10) {
                count2[17] = uint16_t(count2[17] + 1);
                packedCodeSizes[numPackedCodeSizes++] = 17;
                packedCodeSizes[numPackedCodeSizes++] = uint8_t(rleZCount - 3);
            } else {
                count2[18] = uint16_t(count2[18] + 1);
                packedCodeSizes[numPackedCodeSizes++] = 18;
                packedCodeSizes[numPackedCodeSizes++] = uint8_t(rleZCount - 11);
            }
            rleZCount = 0;
        }
    };
    for (i = 0; i < totalCodeSizesToPack; i++) {
        uint8_t codeSize = codeSizesToPack[i];
        if (!codeSize) {
            rlePrevCodeSize();
            if (++rleZCount == 138)
                rleZeroCodeSize();
        } else {
            rleZeroCodeSize();
            if (codeSize != prevCodeSize) {
                rlePrevCodeSize();
                count2[codeSize] = uint16_t(count2[codeSize] + 1);
                packedCodeSizes[numPackedCodeSizes++] = codeSize;
            } else if (++rleRepeatCount == 6) {
                rlePrevCodeSize();
            }
        }
        prevCodeSize = codeSize;
    }
    if (rleRepeatCount)
        rlePrevCodeSize();
    else
        rleZeroCodeSize();

    optimizeHuffmanTable(d, 2, kCodeLengthSymbols, 7, false);

    putBits(d, 2, 2);
    putBits(d, unsigned(numLitCodes - 257), 5);
    putBits(d, unsigned(numDistCodes - 1), 5);

    for (numBitLengths = 18; numBitLengths >= 0; numBitLengths--)
        if (d.huffCodeSizes[2][kCodeSizeSwizzle[numBitLengths]])
            break;
    numBitLengths = numBitLengths + 1 > 4 ? numBitLengths + 1 : 4;
    putBits(d, unsigned(numBitLengths - 4), 4);
    for (i = 0; int(i) < numBitLengths; i++)
        putBits(d, d.huffCodeSizes[2][kCodeSizeSwizzle[i]], 3);

    for (packedIndex = 0; packedIndex < numPackedCodeSizes;) {
        unsigned code = packedCodeSizes[packedIndex++];
        putBits(d, d.huffCodes[2][code], d.huffCodeSizes[2][code]);
        if (code >= 16)
            putBits(d, packedCodeSizes[packedIndex++], unsigned("\02\03\07"[code - 16]));
    }
}

void startStaticBlock(Deflater& d)
{
    uint8_t* p = &d.huffCodeSizes[0][0];
    unsigned i;
    for (i = 0; i <= 143; ++i)
        *p++ = 8;
    for (; i <= 255; ++i)
        *p++ = 9;
    for (; i <= 279; ++i)
        *p++ = 7;
    for (; i <= 287; ++i)
        *p++ = 8;
    memset(d.huffCodeSizes[1], 5, 32);
    optimizeHuffmanTable(d, 0, 288, 15, true);
    optimizeHuffmanTable(d, 1, 32, 15, true);
    putBits(d, 1, 2);
}

// The block's codes, 64 bits of output at a time (miniz's unaligned, 64-bit
// tdefl_compress_lz_codes, whose failure when the block's room runs out this
// keeps: the caller then writes a stored or a static block instead).
bool compressLzCodes(Deflater& d)
{
    const Tables& t = kTables;
    uint8_t* outputPtr = d.outputPtr;
    const uint8_t* codesEnd = d.codePtr;
    uint64_t bitBuffer = d.bitBuffer;
    unsigned bitsIn = d.bitsIn;
    unsigned flags = 1;
    const uint16_t* codes0 = d.huffCodes[0];
    const uint8_t* sizes0 = d.huffCodeSizes[0];
    const uint16_t* codes1 = d.huffCodes[1];
    const uint8_t* sizes1 = d.huffCodeSizes[1];
#define PUT_BITS_FAST(b, l)                          \
    do {                                             \
        bitBuffer |= uint64_t(b) << bitsIn;          \
        bitsIn += (l);                               \
    } while (0)
    for (const uint8_t* p = d.codeBuf; p < codesEnd; flags >>= 1) {
        if (flags == 1)
            flags = *p++ | 0x100u;
        if (flags & 1) {
            unsigned matchLen = p[0];
            unsigned matchDist = unsigned(p[1]) | unsigned(p[2]) << 8;
            p += 3;
            unsigned lenSym = kLenSym[matchLen];
            PUT_BITS_FAST(codes0[lenSym], sizes0[lenSym]);
            PUT_BITS_FAST(matchLen & kBitMasks[t.lenExtra[matchLen]], t.lenExtra[matchLen]);
            unsigned sym, numExtraBits;
            if (matchDist < 512) {
                sym = t.smallDistSym[matchDist];
                numExtraBits = t.smallDistExtra[matchDist];
            } else {
                sym = t.largeDistSym[matchDist >> 8];
                numExtraBits = t.largeDistExtra[matchDist >> 8];
            }
            PUT_BITS_FAST(codes1[sym], sizes1[sym]);
            PUT_BITS_FAST(matchDist & kBitMasks[numExtraBits], numExtraBits);
        } else {
            unsigned lit = *p++;
            PUT_BITS_FAST(codes0[lit], sizes0[lit]);
            if (((flags & 2) == 0) && (p < codesEnd)) {
                flags >>= 1;
                lit = *p++;
                PUT_BITS_FAST(codes0[lit], sizes0[lit]);
                if (((flags & 2) == 0) && (p < codesEnd)) {
                    flags >>= 1;
                    lit = *p++;
                    PUT_BITS_FAST(codes0[lit], sizes0[lit]);
                }
            }
        }
        if (outputPtr >= d.outputEnd)
            return false;
        store64le(outputPtr, bitBuffer);
        outputPtr += bitsIn >> 3;
        bitBuffer >>= (bitsIn & ~7u);
        bitsIn &= 7;
    }
#undef PUT_BITS_FAST
    d.outputPtr = outputPtr;
    d.bitsIn = 0;
    d.bitBuffer = 0;
    while (bitsIn) {
        unsigned n = bitsIn < 16 ? bitsIn : 16;
        putBits(d, unsigned(bitBuffer) & kBitMasks[n], n);
        bitBuffer >>= n;
        bitsIn -= n;
    }
    putBits(d, d.huffCodes[0][256], d.huffCodeSizes[0][256]);
    return d.outputPtr < d.outputEnd;
}

bool compressBlock(Deflater& d, bool staticBlock)
{
    if (staticBlock)
        startStaticBlock(d);
    else
        startDynamicBlock(d);
    return compressLzCodes(d);
}

// tdefl_flush_block: writes the gathered codes as one block (the last when
// `finish`), then the stream's end. False when the stream does not fit.
bool flushBlock(Deflater& d, bool finish)
{
    uint8_t* blockStart = d.capacity - d.outPos >= kBlockOutSize ? d.out + d.outPos : d.spill;
    d.outputPtr = blockStart;
    d.outputEnd = blockStart + kBlockOutSize - 16;

    *d.flagPtr = uint8_t(*d.flagPtr >> d.flagsLeft);
    d.codePtr -= (d.flagsLeft == 8);

    if (d.blockIndex == 0) {
        const unsigned cmf = 0x78;
        unsigned flevel = 3, i;
        for (i = 0; i < 11; i++)
            if (kProbesOfLevel[i] == (d.flags & 0xFFF))
                break;
        if (i < 2)
            flevel = 0;
        else if (i < 6)
            flevel = 1;
        else if (i == 6)
            flevel = 2;
        unsigned header = cmf << 8 | (flevel << 6);
        header += 31 - (header % 31);
        putBits(d, cmf, 8);
        putBits(d, header & 0xFF, 8);
    }

    putBits(d, finish ? 1 : 0, 1);

    uint8_t* savedOutputPtr = d.outputPtr;
    unsigned savedBitBuffer = d.bitBuffer, savedBitsIn = d.bitsIn;

    bool compressed = compressBlock(d, d.totalLzBytes < 48);

    // A block that came out no smaller than its bytes is stored instead, while
    // they all are still within the window.
    if ((d.totalLzBytes && size_t(d.outputPtr - savedOutputPtr + 1) >= d.totalLzBytes) &&
        (d.lookaheadPos - d.blockDictPos) <= d.dictSize) {
        d.outputPtr = savedOutputPtr;
        d.bitBuffer = savedBitBuffer;
        d.bitsIn = savedBitsIn;
        putBits(d, 0, 2);
        if (d.bitsIn)
            putBits(d, 0, 8 - d.bitsIn);
        putBits(d, d.totalLzBytes & 0xFFFF, 16);
        putBits(d, (d.totalLzBytes ^ 0xFFFF) & 0xFFFF, 16);
        // Byte-aligned now: the stored bytes go as they are, as far as the
        // block's room reaches.
        size_t room = size_t(d.outputEnd - d.outputPtr);
        size_t count = d.totalLzBytes < room ? d.totalLzBytes : room;
        memcpy(d.outputPtr, d.src + d.blockDictPos, count);
        d.outputPtr += count;
    } else if (!compressed) {
        d.outputPtr = savedOutputPtr;
        d.bitBuffer = savedBitBuffer;
        d.bitsIn = savedBitsIn;
        compressBlock(d, true);
    }

    if (finish) {
        if (d.bitsIn)
            putBits(d, 0, 8 - d.bitsIn);
        Adler32 sum;
        sum.add(d.src, d.srcLength);
        uint32_t a = sum.value();
        for (int i = 0; i < 4; i++) {
            putBits(d, (a >> 24) & 0xFF, 8);
            a <<= 8;
        }
    }

    memset(&d.huffCount[0][0], 0, sizeof(d.huffCount[0][0]) * kLitLenSymbols);
    memset(&d.huffCount[1][0], 0, sizeof(d.huffCount[1][0]) * kDistSymbols);

    d.codePtr = d.codeBuf + 1;
    d.flagPtr = d.codeBuf;
    *d.flagPtr = 0;
    d.flagsLeft = 8;
    d.blockDictPos += d.totalLzBytes;
    d.totalLzBytes = 0;
    d.blockIndex++;

    size_t n = size_t(d.outputPtr - blockStart);
    if (blockStart == d.spill) {
        if (n > d.capacity - d.outPos)
            return false;
        memcpy(d.out + d.outPos, d.spill, n);
    }
    d.outPos += n;
    return true;
}

inline void recordLiteral(Deflater& d, unsigned lit)
{
    d.totalLzBytes++;
    *d.codePtr++ = uint8_t(lit);
    *d.flagPtr = uint8_t(*d.flagPtr >> 1);
    if (--d.flagsLeft == 0) {
        d.flagsLeft = 8;
        d.flagPtr = d.codePtr++;
        *d.flagPtr = 0;
    }
    d.huffCount[0][lit]++;
}

inline void recordMatch(Deflater& d, unsigned matchLen, unsigned matchDist)
{
    d.totalLzBytes += matchLen;
    d.codePtr[0] = uint8_t(matchLen - kMinMatch);
    matchDist -= 1;
    d.codePtr[1] = uint8_t(matchDist & 0xFF);
    d.codePtr[2] = uint8_t(matchDist >> 8);
    d.codePtr += 3;
    *d.flagPtr = uint8_t((*d.flagPtr >> 1) | 0x80);
    if (--d.flagsLeft == 0) {
        d.flagsLeft = 8;
        d.flagPtr = d.codePtr++;
        *d.flagPtr = 0;
    }
    unsigned s0 = kTables.smallDistSym[matchDist & 511];
    unsigned s1 = kTables.largeDistSym[(matchDist >> 8) & 127];
    d.huffCount[1][(matchDist < 512) ? s0 : s1]++;
    d.huffCount[0][kLenSym[matchLen - kMinMatch]]++;
}

// Lane by lane a - b, modulo 2^16.
inline uint64_t laneDifference(uint64_t a, uint64_t b)
{
    return ((a | kLaneTops) - (b & ~kLaneTops)) ^ ((a ^ ~b) & kLaneTops);
}

// Enters every position up to `upTo` into the hash chains, as miniz does when
// the byte two after it arrives: its link is the latest position with its
// hash, whose lanes then follow.
inline void insertUpTo(Deflater& d, unsigned upTo)
{
    const uint8_t* src = d.src;
    unsigned p = d.insertPos;
    unsigned h = (unsigned(src[p]) << kHashShift) ^ src[p + 1];
    for (; p <= upTo; ++p) {
        h = ((h << kHashShift) ^ src[p + 2]) & (kHashSize - 1);
        const unsigned before = d.head[h];
        d.head[h] = p;
        uint64_t* mine = d.chains[p & kWindowMask];
        const uint64_t link = before & 0xFFFF;
        if (link == 0 || p - before >= kWindow) {
            mine[0] = mine[1] = 0;
        } else {
            const uint64_t* theirs = d.chains[before & kWindowMask];
            const uint64_t low = theirs[0], high = theirs[1];
            const unsigned count = unsigned(high >> 48) + (high >> 48 < kLinks);
            mine[0] = low << 16 | link;
            mine[1] = ((high << 16 | low >> 48) & 0xFFFFFFFFFFFFu) | uint64_t(count) << 48;
        }
    }
    d.insertPos = upTo + 1;
}

// tdefl_find_match: the longest match for the bytes at `pos` longer than
// *matchLen, of at most `maxMatchLen` bytes, no farther than `maxDist`.
//
// Candidates come in miniz's order and count against its probe limit as it
// counts them: a group of up to three probes per unit of the limit, a group
// ending early at a candidate whose two bytes at the current length's end
// match. Counted here as the probes left if none matched: a probe takes one,
// and a matching one rounds what is left down to a multiple of three.
inline void findMatch(Deflater& d, unsigned pos, unsigned maxDist, unsigned maxMatchLen, unsigned* matchDist,
                      unsigned* matchLenOut)
{
    unsigned matchLen = *matchLenOut;
    if (maxMatchLen <= matchLen)
        return;
    unsigned probesLeft = 3 * (d.maxProbes[matchLen >= 32] - 1);
    const uint8_t* s = d.src + pos;
    uint16_t c01 = load16(s + matchLen - 1);  // the two bytes a longer match must repeat
    size_t endingBack = size_t(pos) + matchLen - 1 - 0x10000;  // wraps: only endingBack + u is used
    const uint16_t s01 = load16(s);

    // A candidate at `dist` whose ending bytes matched, its probe taken:
    // true when the search ends.
    const uint8_t* src = d.src;
    auto tryCandidate = [&](unsigned dist) {
        probesLeft = 3 * (probesLeft / 3);
        const uint8_t* q = s - dist;
        // A longer match repeats bytes 0 to matchLen, which most candidates
        // here do not: tested eight bytes at a time before it is measured.
        if (load16(q) != s01 || (matchLen >= 7 && load64(s + matchLen - 7) != load64(q + matchLen - 7)))
            return false;
        unsigned probeLen = 2 + commonPrefix(s + 2, q + 2, maxMatchLen - 2);
        if (probeLen <= matchLen)
            return false;
        *matchDist = dist;
        *matchLenOut = matchLen = probeLen;
        if (matchLen == maxMatchLen)
            return true;
        c01 = load16(s + matchLen - 1);
        endingBack = size_t(pos) + matchLen - 1 - 0x10000;
        return false;
    };

    // Along the lanes of the positions on the chain, from this position's on.
    // A lane's link gives miniz's distance, (pos - link) mod 2^16; kept here
    // as its complement u = (link - pos) mod 2^16, 65536 - distance, which
    // is within maxDist when at least `nearest`, and locates the candidate's
    // ending bytes at endingBack + u.
    const unsigned nearest = 0x10000 - maxDist;
    const uint64_t posLanes = kLanes * (pos & 0xFFFF);
    unsigned owner = 0;  // the distance of the position whose lanes these are
    for (;;) {
        const uint64_t* lanes = d.chains[(pos - owner) & kWindowMask];
        const uint64_t high = lanes[1];
        const uint64_t u0 = laneDifference(lanes[0], posLanes), u1 = laneDifference(high, posLanes);
        const unsigned known = unsigned(high >> 48);
        // The next lanes are the last one's: fetched while these are probed.
        __builtin_prefetch(d.chains[(pos + unsigned(u1 >> 32)) & kWindowMask]);
        unsigned u = 0;
        if (known == kLinks && probesLeft > 3 * kLinks) {
            // Seven links, and probes enough for them whatever matches (each
            // takes at most three): the usual case, the probes in a row.
#define PROBE_LANE(n)                                                          \
        u = unsigned(((n) < 4 ? u0 : u1) >> (16 * ((n) % 4))) & 0xFFFF;       \
        if (u < nearest)                                                       \
            return;                                                            \
        --probesLeft;                                                          \
        if (__builtin_expect(load16(src + (endingBack + u)) == c01, 0) && tryCandidate(0x10000 - u)) \
            return;
            PROBE_LANE(0)
            PROBE_LANE(1)
            PROBE_LANE(2)
            PROBE_LANE(3)
            PROBE_LANE(4)
            PROBE_LANE(5)
            PROBE_LANE(6)
#undef PROBE_LANE
        } else {
            // The chain's last links, or the last probes: one at a time.
            for (unsigned k = 0; k < known; ++k) {
                u = unsigned((k < 4 ? u0 : u1) >> (16 * (k % 4))) & 0xFFFF;
                if (u < nearest || probesLeft == 0)
                    return;
                --probesLeft;
                if (__builtin_expect(load16(src + (endingBack + u)) == c01, 0) && tryCandidate(0x10000 - u))
                    return;
            }
            if (known < kLinks)
                return;
        }
        owner = 0x10000 - u;
    }
}

// tdefl_compress_normal over the whole input, then the final flush.
bool compressAll(Deflater& d)
{
    const uint8_t* src = d.src;
    const unsigned n = unsigned(d.srcLength);
    while (d.lookaheadPos < n) {
        const unsigned pos = d.lookaheadPos;
        const unsigned lookaheadSize = n - pos < kMaxMatch ? n - pos : kMaxMatch;
        if (d.dictSize > kWindow - lookaheadSize)
            d.dictSize = kWindow - lookaheadSize;

        unsigned lenToMove = 1;
        unsigned curMatchDist = 0;
        unsigned curMatchLen = d.savedMatchLen ? d.savedMatchLen : (kMinMatch - 1);
        const unsigned curPos = pos & kWindowMask;
        if (lookaheadSize > curMatchLen) {
            insertUpTo(d, pos);
            findMatch(d, pos, d.dictSize, lookaheadSize, &curMatchDist, &curMatchLen);
        }
        if (((curMatchLen == kMinMatch) && (curMatchDist >= 8U * 1024U)) || (curPos == curMatchDist))
            curMatchDist = curMatchLen = 0;
        if (d.savedMatchLen) {
            if (curMatchLen > d.savedMatchLen) {
                recordLiteral(d, d.savedLit);
                if (curMatchLen >= 128) {
                    recordMatch(d, curMatchLen, curMatchDist);
                    d.savedMatchLen = 0;
                    lenToMove = curMatchLen;
                } else {
                    d.savedLit = src[pos];
                    d.savedMatchDist = curMatchDist;
                    d.savedMatchLen = curMatchLen;
                }
            } else {
                recordMatch(d, d.savedMatchLen, d.savedMatchDist);
                lenToMove = d.savedMatchLen - 1;
                d.savedMatchLen = 0;
            }
        } else if (!curMatchDist)
            recordLiteral(d, src[pos]);
        else if (d.greedy || (curMatchLen >= 128)) {
            recordMatch(d, curMatchLen, curMatchDist);
            lenToMove = curMatchLen;
        } else {
            d.savedLit = src[pos];
            d.savedMatchDist = curMatchDist;
            d.savedMatchLen = curMatchLen;
        }
        d.lookaheadPos += lenToMove;
        d.dictSize = d.dictSize + lenToMove < kWindow ? d.dictSize + lenToMove : kWindow;
        const unsigned codeBytes = unsigned(d.codePtr - d.codeBuf);
        if ((d.codePtr > &d.codeBuf[kCodeBufSize - 8]) ||
            ((d.totalLzBytes > 31 * 1024) && (((codeBytes * 115) >> 7) >= d.totalLzBytes))) {
            if (!flushBlock(d, false))
                return false;
        }
    }
    return flushBlock(d, true);
}

}  // namespace

size_t zlibCompress(const unsigned char* data, size_t length, unsigned char* out, size_t capacity, int level)
{
    if (level == 0 || level == 1 || length > 0xFFFFFFFFu || capacity > 0xFFFFFFFFu || (length && !data))
        return 0;
    // tdefl_create_comp_flags_from_zip_params: negative levels are the default
    // level's probes, and every level up to 3 parses greedily.
    const unsigned probes = kProbesOfLevel[level < 0 ? 6 : (level > 10 ? 10 : level)];
    Deflater* d = static_cast<Deflater*>(malloc(sizeof(Deflater)));
    if (!d)
        return 0;
    d->src = data;
    d->srcLength = length;
    d->flags = probes;
    d->maxProbes[0] = 1 + (probes + 2) / 3;
    d->maxProbes[1] = 1 + ((probes >> 2) + 2) / 3;
    d->greedy = level <= 3;
    d->lookaheadPos = d->dictSize = d->totalLzBytes = d->blockDictPos = 0;
    d->savedMatchDist = d->savedMatchLen = d->savedLit = 0;
    d->insertPos = 0;
    d->blockIndex = 0;
    d->codePtr = d->codeBuf + 1;
    d->flagPtr = d->codeBuf;
    *d->flagPtr = 0;
    d->flagsLeft = 8;
    d->out = out;
    d->capacity = capacity;
    d->outPos = 0;
    d->outputPtr = d->outputEnd = nullptr;
    d->bitBuffer = d->bitsIn = 0;
    memset(d->head, 0, sizeof d->head);
    memset(d->huffCount, 0, sizeof d->huffCount);
    const bool ok = compressAll(*d);
    const size_t written = d->outPos;
    free(d);
    return ok ? written : 0;
}
