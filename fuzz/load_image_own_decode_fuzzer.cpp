// A row that decodes some kinds of file itself and leaves the rest to stb
// (PNG: 8-bit RGB and RGBA images, not interlaced, unfiltered by the core),
// on arbitrary file contents: its decode gives exactly what stb alone gives
// (decodeByStb, as the loader decoded every such file before), the same
// pixels or a refusal by both, with the image left as it was.
//
// A mutated PNG would nearly always fail its chunk CRCs, and a mutated zlib
// stream its inflate, long before either decoder: so a PNG is decoded with
// every CRC made right, and once more with the bodies of its IDAT chunks
// taken as the rows themselves, deflated into a stream that those chunks
// then hold (split as evenly), so that any filter types and row bytes reach
// the unfilter.
#include <cstdint>
#include <cstring>
#include <vector>

#include <miniz.h>

#include "format_table.h"
#include "fuzz_support.h"
#include "image_format.h"

namespace {

// As load_image_fuzzer: a few bytes can declare gigabytes.
const uint64_t kMaxFuzzPixels = uint64_t(1) << 16;
const size_t kSignatureBytes = 8;

struct Outcome {
    bool decoded = false;
    RgbaImage image;
};

Outcome startingOutcome()
{
    Outcome outcome;
    outcome.image.width = outcome.image.height = 1;
    outcome.image.pixels = {0x04030201u};
    return outcome;
}

void compareWithStb(const std::vector<uint8_t>& file)
{
    const uint8_t* data = file.data();
    const size_t size = file.size();
    const ImageFormat* format = size == 0 ? nullptr : findImageFormat(data, size, true);
    if (!format || !format->decode || !format->stbStream || (format->check && !format->check(data, size)))
        return;
    DeclaredImage declared;
    if (format->declare(data, size, declared) && declared.width * declared.height > kMaxFuzzPixels)
        return;
    std::vector<uint8_t> ownFile = file, stbFile = file;
    Outcome own = startingOutcome(), stb = startingOutcome();
    own.decoded = (!format->checkImageData || format->checkImageData(data, size)) && format->decode(ownFile, own.image);
    stb.decoded = decodeByStb(*format, stbFile, stb.image);
    FUZZ_CHECK(own.decoded == stb.decoded);
    FUZZ_CHECK(own.image.width == stb.image.width && own.image.height == stb.image.height);
    FUZZ_CHECK(own.image.pixels == stb.image.pixels);
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putBigEndian32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// A PNG's whole chunks after the signature: where each starts, up to IEND.
std::vector<size_t> chunkStarts(const std::vector<uint8_t>& png)
{
    std::vector<size_t> starts;
    for (size_t at = kSignatureBytes; png.size() - at >= 12;) {
        const uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12)
            break;
        starts.push_back(at);
        if (memcmp(&png[at + 4], "IEND", 4) == 0)
            break;
        at += 12 + size_t(length);
    }
    return starts;
}

void fixCrcs(std::vector<uint8_t>& png, const std::vector<size_t>& starts)
{
    for (size_t at : starts) {
        const uint32_t length = bigEndian32(&png[at]);
        putBigEndian32(&png[at + 8 + length], uint32_t(mz_crc32(MZ_CRC32_INIT, &png[at + 4], size_t(length) + 4)));
    }
}

bool isIdat(const std::vector<uint8_t>& png, size_t at)
{
    return memcmp(&png[at + 4], "IDAT", 4) == 0;
}

// `png` with its IDAT chunks' bodies, joined, deflated and split again over
// as many IDAT chunks in the same places; CRCs are fixed by the caller.
// Empty when the bodies are.
std::vector<uint8_t> withRowsDeflated(const std::vector<uint8_t>& png, const std::vector<size_t>& starts)
{
    std::vector<uint8_t> rows;
    size_t chunks = 0;
    for (size_t at : starts)
        if (isIdat(png, at)) {
            rows.insert(rows.end(), &png[at + 8], &png[at + 8] + bigEndian32(&png[at]));
            ++chunks;
        }
    mz_ulong streamBytes = mz_compressBound(mz_ulong(rows.size()));
    std::vector<uint8_t> stream(streamBytes);
    if (rows.empty() || mz_compress2(stream.data(), &streamBytes, rows.data(), mz_ulong(rows.size()), 1) != MZ_OK)
        return {};
    stream.resize(streamBytes);
    std::vector<uint8_t> out(png.begin(), png.begin() + long(starts[0]));
    size_t given = 0, idat = 0;
    for (size_t at : starts) {
        const size_t chunkBytes = 12 + size_t(bigEndian32(&png[at]));
        if (!isIdat(png, at)) {
            out.insert(out.end(), &png[at], &png[at] + chunkBytes);
            continue;
        }
        const size_t share = ++idat == chunks ? stream.size() - given : stream.size() / chunks;
        const size_t head = out.size();
        out.resize(head + 12 + share);
        putBigEndian32(&out[head], uint32_t(share));
        memcpy(&out[head + 4], "IDAT", 4);
        memcpy(&out[head + 8], stream.data() + given, share);
        given += share;
    }
    out.insert(out.end(), png.begin() + long(starts.back() + 12 + bigEndian32(&png[starts.back()])), png.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    compareWithStb(file);
    if (size < kSignatureBytes || memcmp(data, "\x89PNG\r\n\x1A\n", kSignatureBytes) != 0)
        return 0;
    const std::vector<size_t> starts = chunkStarts(file);
    if (starts.empty())
        return 0;
    fixCrcs(file, starts);
    compareWithStb(file);
    std::vector<uint8_t> deflated = withRowsDeflated(file, starts);
    if (deflated.empty())
        return 0;
    fixCrcs(deflated, chunkStarts(deflated));
    compareWithStb(deflated);
    return 0;
}
