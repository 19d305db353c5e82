// The exact bytes both tools write for a few fixed inputs, pinned as hashes, so
// that a build option (a codec define, a compiler flag) cannot change what users
// get without this failing. A deliberate change of output updates the table.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// FNV-1a, 64 bits: enough to tell files apart, and small enough to live here.
uint64_t fnv1a(const Bytes& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

std::string hex(uint64_t value)
{
    char text[19];
    snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

// 257 x 131 sprites on transparency: anti-aliased discs of varied colour with a
// little texture, a gradient band and a noisy block, so that the deflate
// output has literals, short and long matches, and rows of every filter type.
std::vector<uint32_t> spriteSheet(uint32_t width, uint32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    struct Disc {
        int cx, cy, r;
        uint32_t colour;
    } const discs[] = {{30, 30, 22, rgba(250, 240, 230, 255)}, {90, 70, 35, rgba(40, 180, 90, 255)},
                       {170, 40, 28, rgba(200, 60, 60, 255)},  {215, 100, 25, rgba(255, 255, 255, 255)},
                       {40, 105, 18, rgba(120, 120, 250, 255)}};
    for (const Disc& d : discs)
        for (int y = d.cy - d.r - 1; y <= d.cy + d.r + 1; ++y)
            for (int x = d.cx - d.r - 1; x <= d.cx + d.r + 1; ++x) {
                if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
                    continue;
                int dd = (x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy), rr = d.r * d.r;
                if (dd > rr + 2 * d.r)
                    continue;
                uint32_t alpha = dd <= rr - 2 * d.r ? 255 : 255 * uint32_t(rr + 2 * d.r - dd) / uint32_t(4 * d.r);
                uint32_t grain = next() >> 29;
                uint32_t r = (d.colour & 0xFF) - ((d.colour & 0xFF) > 8 ? grain : 0);
                pixels[size_t(y) * width + size_t(x)] = (d.colour & 0x00FFFF00) | r | alpha << 24;
            }
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(height - 8 + y) * width + x] = rgba(x % 256, 255 - x % 256, y * 40, 255);
    for (uint32_t y = 60; y < 90; ++y)
        for (uint32_t x = 130; x < 160; ++x)
            pixels[size_t(y) * width + x] = next() | 0x80000000u;
    return pixels;
}

}  // namespace

TEST(OutputBytes, FixedInputsGiveTheSameFilesAsBefore)
{
    struct Case {
        std::vector<std::string> args;  // program first; "in.png" is the fixture, "work.png" a copy of it
        const char* output;
        uint64_t hash;
    } const cases[] = {
        {{MASKFORGE_BIN, "in.png", "mask.png"}, "mask.png", 0x8f379cf5e8b130e8u},
        {{MASKFORGE_BIN, "in.png", "mask.png", "1", "3"}, "mask.png", 0xd4b9108e17401d3cu},
        {{MASKFORGE_BIN, "in.png", "mask.png", "0.75", "5", "2.5"}, "mask.png", 0xb6462feb170d9b0cu},
        {{MASKFORGE_BIN, "in.png", "mask.qoi", "1.5", "2"}, "mask.qoi", 0xdb804f7dd2faa791u},
        // Kernels with a tap whose e^x lies close to a float rounding boundary
        // (offset 9 here, 20 below), where C libraries' expf disagree: the
        // masks depend on the project's own correctly rounded one only.
        {{MASKFORGE_BIN, "in.png", "mask.png", "0.75", "9", "47.375"}, "mask.png", 0x1bc97506042449cau},
        {{MASKFORGE_BIN, "in.png", "mask.qoi", "1.5", "20", "9.875"}, "mask.qoi", 0x1f7a2b4bed0be842u},
        {{EDGEFILL_BIN, "work.png"}, "work.png", 0x331f1e7f4c8b8b86u},
        {{EDGEFILL_BIN, "--fast", "work.png"}, "work.png", 0x94f03d8ad88fb62au},
    };
    const uint32_t width = 257, height = 131;
    const Bytes input = encodePng(width, height, spriteSheet(width, height));
    for (const Case& c : cases) {
        TempDir dir;
        writeBytes(dir.file("in.png"), input);
        writeBytes(dir.file("work.png"), input);
        RunResult run = runTool(c.args[0].c_str(), dir, std::vector<std::string>(c.args.begin() + 1, c.args.end()));
        std::string label = c.args[0] == MASKFORGE_BIN ? "maskforge" : "edgefill";
        for (size_t i = 1; i < c.args.size(); ++i)
            label += " " + c.args[i];
        ASSERT_EQ(run.exitStatus, 0) << label << ": " << run.out;
        ASSERT_EQ(run.out.substr(run.out.size() - 3), "OK\n") << label << ": " << run.out;
        EXPECT_EQ(hex(fnv1a(readBytes(dir.file(c.output)))), hex(c.hash)) << label;
    }
}
