// zlibCompress against miniz's own compressor, byte for byte.
//
// miniz (linked, untouched, as the reference) and zlibCompress get the same
// input, level and room; the streams, or the failures, must be the same. The
// inputs: every length up to 3000, lengths around miniz's block and window
// limits, runs, ramps, noise and filtered image rows, cases built for the
// rules that decide single bytes (links that wrap around 64 KiB, far 3-byte
// matches, a distance equal to the ring slot, ...), the fuzz corpora, the
// example sprites and the streams the PNG writer compresses for them, and one
// input above 64 MiB.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <miniz.h>

#include "deflate.h"
#include "stb_inflate.h"
#include "test_support.h"

namespace {

// A stream, or none when the compressor failed.
struct Outcome {
    bool written = false;
    Bytes stream;
};

Outcome byMiniz(const Bytes& input, int level, size_t capacity)
{
    Outcome outcome;
    outcome.stream.resize(capacity ? capacity : 1);
    mz_ulong length = mz_ulong(capacity);
    outcome.written = mz_compress2(outcome.stream.data(), &length, input.data(), mz_ulong(input.size()), level) == MZ_OK;
    outcome.stream.resize(outcome.written ? length : 0);
    return outcome;
}

Outcome byZlibCompress(const Bytes& input, int level, size_t capacity)
{
    Outcome outcome;
    outcome.stream.resize(capacity ? capacity : 1);
    const size_t length = zlibCompress(input.data(), input.size(), outcome.stream.data(), capacity, level);
    outcome.written = length != 0;
    outcome.stream.resize(length);
    return outcome;
}

size_t boundOf(const Bytes& input)
{
    return size_t(mz_compressBound(mz_ulong(input.size())));
}

// One comparison; a difference is reported by its first byte, with the case.
void expectSameAsMiniz(const Bytes& input, int level, const std::string& name, size_t capacity)
{
    const Outcome expected = byMiniz(input, level, capacity), actual = byZlibCompress(input, level, capacity);
    if (expected.written != actual.written) {
        ADD_FAILURE() << name << ", level " << level << ", " << input.size() << " bytes, room " << capacity
                      << ": miniz " << (expected.written ? "wrote a stream" : "failed") << ", zlibCompress "
                      << (actual.written ? "wrote one" : "failed");
        return;
    }
    if (expected.stream != actual.stream) {
        size_t at = 0;
        while (at < expected.stream.size() && at < actual.stream.size() && expected.stream[at] == actual.stream[at])
            ++at;
        ADD_FAILURE() << name << ", level " << level << ", " << input.size() << " bytes: streams of "
                      << expected.stream.size() << " and " << actual.stream.size() << " bytes differ from byte "
                      << at;
    }
}

void expectSameAsMiniz(const Bytes& input, int level, const std::string& name)
{
    expectSameAsMiniz(input, level, name, boundOf(input));
}

// A small deterministic generator (the same numbers on every system).
struct Noise {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return uint32_t(state >> 33);
    }
    uint8_t byteBelow(unsigned limit) { return uint8_t(next() % limit); }
};

Bytes noiseOf(size_t length, uint64_t seed, unsigned alphabet = 256)
{
    Noise noise{seed};
    Bytes bytes(length);
    for (uint8_t& b : bytes)
        b = noise.byteBelow(alphabet);
    return bytes;
}

// Runs of one byte value, of lengths 1 to maxRun.
Bytes runsOf(size_t length, uint64_t seed, unsigned maxRun)
{
    Noise noise{seed};
    Bytes bytes;
    while (bytes.size() < length) {
        const uint8_t value = noise.byteBelow(4) ? 0 : noise.byteBelow(256);
        bytes.insert(bytes.end(), std::min<size_t>(1 + noise.next() % maxRun, length - bytes.size()), value);
    }
    return bytes;
}

Bytes rampOf(size_t length, unsigned step)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i * step + i / 251);
    return bytes;
}

// Rows as the PNG writer hands them over: a filter byte, then pixels that are
// mostly zeros (the filters' output on flat colour) with sparse small steps,
// rows often repeating an earlier one with a few changes.
Bytes filteredRowsOf(size_t length, uint64_t seed, size_t rowBytes)
{
    Noise noise{seed};
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        if (i % rowBytes == 0)
            bytes[i] = noise.byteBelow(5);
        else if (i >= rowBytes && noise.next() % 8 != 0)
            bytes[i] = bytes[i - rowBytes];
        else
            bytes[i] = noise.next() % 6 ? 0 : uint8_t(noise.byteBelow(5) - 2);
    }
    return bytes;
}

// Copies of earlier stretches at near and far distances, with literals between.
Bytes copiesOf(size_t length, uint64_t seed)
{
    Noise noise{seed};
    Bytes bytes;
    while (bytes.size() < length) {
        if (bytes.size() > 16 && noise.next() % 2) {
            const size_t back = 1 + noise.next() % std::min<size_t>(bytes.size(), noise.next() % 4 ? 40000 : 70000);
            const size_t count = std::min<size_t>(3 + noise.next() % 300, length - bytes.size());
            for (size_t k = 0; k < count; ++k)
                bytes.push_back(bytes[bytes.size() - back]);
        } else {
            for (unsigned k = 1 + noise.next() % 20; k && bytes.size() < length; --k)
                bytes.push_back(noise.byteBelow(noise.next() % 3 ? 8 : 256));
        }
    }
    return bytes;
}

// `token` written over `bytes` at each position (as far as it fits).
void place(Bytes& bytes, const Bytes& token, std::initializer_list<size_t> positions)
{
    for (size_t at : positions)
        for (size_t k = 0; k < token.size() && at + k < bytes.size(); ++k)
            bytes[at + k] = token[k];
}

}  // namespace

TEST(Deflate, EveryLengthUpTo3000)
{
    for (size_t length = 0; length <= 3000; ++length) {
        expectSameAsMiniz(noiseOf(length, length, 4), 8, "small alphabet");
        if (length % 7 == 0) {
            expectSameAsMiniz(noiseOf(length, length), 8, "noise");
            expectSameAsMiniz(rampOf(length, 3), 8, "ramp");
            expectSameAsMiniz(runsOf(length, length, 40), 8, "runs");
        }
    }
}

TEST(Deflate, LengthsAroundBlockAndWindowLimits)
{
    // A block ends past 31 KiB of input when its codes do not shrink it, or
    // when the 64 KiB code buffer fills; the window is 32 KiB, and miniz's
    // 16-bit positions wrap at 64 KiB.
    const size_t limits[] = {31744, 32768 - 258, 32768, 65536, 65536 + 258, 98304, 131072};
    for (size_t limit : limits)
        for (size_t length = limit - 1; length <= limit + 1; ++length) {
            expectSameAsMiniz(noiseOf(length, length), 8, "noise");
            expectSameAsMiniz(noiseOf(length, length, 3), 8, "three values");
            expectSameAsMiniz(Bytes(length, 0), 8, "zeros");
            expectSameAsMiniz(filteredRowsOf(length, length, 1025), 8, "filtered rows");
        }
}

TEST(Deflate, StructuredInputsAtEveryLevel)
{
    struct Case {
        const char* name;
        Bytes input;
    } const cases[] = {
        {"runs", runsOf(150000, 1, 300)},
        {"short runs", runsOf(80000, 2, 6)},
        {"ramp", rampOf(100000, 1)},
        {"ramp of 4-byte steps", rampOf(100000, 4)},
        {"noise", noiseOf(100000, 3)},
        {"sparse noise", noiseOf(60000, 4, 2)},
        {"copies near and far", copiesOf(200000, 5)},
        {"filtered rows of 4 KiB", filteredRowsOf(200000, 6, 4097)},
        {"filtered rows wider than the window", filteredRowsOf(200000, 7, 40001)},
        {"filtered rows of 129", filteredRowsOf(100000, 8, 129)},
    };
    const int levels[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1};
    for (const Case& c : cases)
        for (int level : levels)
            expectSameAsMiniz(c.input, level, c.name);
}

TEST(Deflate, RulesThatDecideSingleBytes)
{
    const Bytes token = {0xA5, 0x5A, 0xC3, 0x3C};
    struct Case {
        const char* name;
        Bytes input;
    };
    std::vector<Case> cases;
    auto background = [](uint64_t seed) { return noiseOf(220000, seed, 16); };
    {
        // miniz keeps 16-bit positions: the link from a token to one 64 KiB
        // (or 128 KiB) back wraps to distance 0, which ends the search after a
        // nearer candidate has matched.
        Bytes b = background(11);
        place(b, token, {1000, 1000 + 65536 - 60, 1000 + 65536});
        place(b, token, {70000, 70000 + 131072 - 300, 70000 + 131072});
        place(b, token, {5000, 5000 + 65536 - 3, 5000 + 65536});
        cases.push_back({"a link wraps to distance 0", b});
    }
    {
        // ... or to a distance inside the window, where the walk goes on along
        // another chain.
        Bytes b = background(12);
        place(b, token, {2000, 2000 + 65536 + 100, 5000, 5000 + 65536 + 20000});
        cases.push_back({"a link wraps into the window", b});
    }
    {
        // Position 65536 is stored as 0, which ends every chain that reaches it.
        Bytes b = background(13);
        place(b, token, {60000, 65536, 70000, 131072, 140000});
        cases.push_back({"a link to a position of low 16 bits 0", b});
    }
    {
        // A match of exactly 3 bytes from 8 KiB or more back is dropped, a
        // nearer one kept.
        Bytes b = background(14);
        const Bytes three = {0xE1, 0xE2, 0xE3};
        place(b, three, {10000, 10000 + 8191, 30000, 30000 + 8192, 50000, 50000 + 8193});
        cases.push_back({"far 3-byte matches", b});
    }
    {
        // A match whose distance equals the position's ring slot (the
        // position less a multiple of 32 KiB) is dropped.
        Bytes b = background(15);
        place(b, token, {32768, 32768 + 5000, 65536 + 10, 65536 + 32768 + 10});
        cases.push_back({"a distance equal to the ring slot", b});
    }
    {
        // Lazy parsing: a longer match one byte on replaces the pending one,
        // and one of 128 bytes or more is taken at once.
        Bytes b = background(16);
        Bytes lng = noiseOf(200, 17);
        place(b, lng, {1000, 9000});
        Bytes shifted(lng.begin() + 1, lng.end());
        place(b, Bytes(lng.begin(), lng.begin() + 5), {20000});
        place(b, shifted, {20001});
        place(b, Bytes(lng.begin(), lng.begin() + 140), {30000});
        cases.push_back({"lazy matches", b});
    }
    {
        // Short matches fill the 64 KiB code buffer before 31 KiB of input:
        // blocks end there, and stored blocks follow incompressible stretches.
        Bytes b = noiseOf(220000, 18, 3);
        Bytes noise = noiseOf(40000, 19);
        place(b, noise, {60000, 150000});
        cases.push_back({"full code buffers and stored blocks", b});
    }
    for (const Case& c : cases)
        for (int level : {8, 4})
            expectSameAsMiniz(c.input, level, c.name);
}

TEST(Deflate, RoomForTheStreamDecidesAsInMiniz)
{
    const Bytes inputs[] = {Bytes(), noiseOf(100, 21), filteredRowsOf(300000, 22, 2049), noiseOf(200000, 23)};
    for (const Bytes& input : inputs) {
        const size_t length = byMiniz(input, 8, boundOf(input)).stream.size();
        ASSERT_GT(length, 0u);
        // Exactly enough, one byte short, and less still (with the last
        // blocks written in its own buffer, then copied as far as they fit).
        for (size_t room : {length, length - 1, length / 2, size_t(1), size_t(0), length + 100000})
            expectSameAsMiniz(input, 8, "room " + std::to_string(room), room);
    }
}

TEST(Deflate, SizesOf2To32AndMoreAreRefusedAsByMiniz)
{
    if (sizeof(mz_ulong) < 8)
        GTEST_SKIP() << "mz_ulong cannot hold 2^32 here";
    const Bytes input = noiseOf(64, 31);
    Bytes out(1024);
    EXPECT_EQ(zlibCompress(input.data(), input.size(), out.data(), size_t(1) << 32, 8), 0u);
    mz_ulong room = mz_ulong(1) << 32;
    EXPECT_NE(mz_compress2(out.data(), &room, input.data(), input.size(), 8), MZ_OK);
}

TEST(Deflate, LevelsZeroAndOneAreLeftToMiniz)
{
    const Bytes input = noiseOf(1000, 41, 4);
    Bytes out(boundOf(input));
    EXPECT_EQ(zlibCompress(input.data(), input.size(), out.data(), out.size(), 0), 0u);
    EXPECT_EQ(zlibCompress(input.data(), input.size(), out.data(), out.size(), 1), 0u);
}

TEST(Deflate, FixturesAndExampleSprites)
{
    // The fuzz corpora, as bytes.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DEFLATE_FUZZ_CORPUS_DIR))
        if (entry.is_regular_file()) {
            expectSameAsMiniz(readBytes(entry.path().string()), 8, entry.path().string());
            ++files;
        }
    EXPECT_GT(files, 50u);
    // The example sprites, as files and as the rows the PNG writer compresses
    // for their pixels (inflated back, by stb's inflater, from the stream it
    // wrote).
    size_t sprites = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DEFLATE_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".png")
            continue;
        const std::string path = entry.path().string();
        expectSameAsMiniz(readBytes(path), 8, path);
        const DecodedImage image = decodeFile(path);
        ASSERT_GT(image.width, 0) << path;
        const Bytes png = encodePng(uint32_t(image.width), uint32_t(image.height), image.pixels);
        const size_t rowsLength = (size_t(image.width) * 4 + 1) * size_t(image.height);
        // stb writes one IDAT, right after the signature and IHDR (33 bytes).
        const uint32_t idatLength = uint32_t(png[33]) << 24 | uint32_t(png[34]) << 16 | uint32_t(png[35]) << 8 | png[36];
        Bytes rows(rowsLength);
        size_t produced = 0, consumed = 0;
        ASSERT_TRUE(stbInflateBounded(&png[41], idatLength, rows.data(), rows.size(), produced, consumed)) << path;
        ASSERT_EQ(produced, rowsLength) << path;
        expectSameAsMiniz(rows, 8, path + " (its PNG rows)");
        ++sprites;
    }
    EXPECT_GE(sprites, 5u);
}

TEST(Deflate, AnInputAbove64MiB)
{
    // Runs of 1 to 2000 bytes with stretches of noise: over two thousand
    // blocks, and a thousand wraps of miniz's 16-bit positions.
    Noise noise{51};
    Bytes input;
    input.reserve((size_t(64) << 20) + 12345 + 2000);
    while (input.size() < (size_t(64) << 20) + 12345) {
        if (noise.next() % 10)
            input.insert(input.end(), 1 + noise.next() % 2000, noise.byteBelow(256));
        else
            for (unsigned k = 1 + noise.next() % 300; k; --k)
                input.push_back(noise.byteBelow(256));
    }
    input.resize((size_t(64) << 20) + 12345);
    expectSameAsMiniz(input, 8, "64 MiB of runs and noise");
}
