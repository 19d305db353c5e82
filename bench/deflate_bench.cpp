// The deflate step alone: zlibCompress against miniz's mz_compress2 at the
// PNG writer's level 8, on the very streams the writer hands it (each image's
// filtered rows, taken back from the PNG it writes): the benchmark atlas as
// loaded and as edgefill leaves it (filled by the wavefront fill) at 1024 to
// 8192 on a side, 300 filled 32 x 32 sprites in turn, maskforge's masks of
// the benchmark sheet (defaults, and blurred with radius 16; a sheet of twice
// the side gives a mask of the side), an opaque photo-like texture (smooth
// colour with grain) and an image of noise.
// Also one stream no PNG writer gives: a 20 KiB block of noise repeated with
// a few changes, the case where zlibCompress's chain lanes cost the most for
// the least use. Bytes per second of input, CPU time; before timing, both
// streams of each input are checked to be the same, byte for byte.
//
//   deflate_bench --benchmark_filter=filled    one group
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <miniz.h>
#include <stb_image_write.h>

#include "atlas.h"
#include "deflate.h"
#include "fill.h"
#include "mask.h"
#include "spread.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The rows the PNG writer compresses for `image`: its PNG, inflated back.
Bytes pngRowsOf(const RgbaImage& image)
{
    Bytes rgba(image.pixels.size() * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            rgba[4 * i + size_t(c)] = uint8_t(image.pixels[i] >> (8 * c));
    Bytes png;
    auto append = [](void* context, void* data, int size) {
        Bytes& to = *static_cast<Bytes*>(context);
        to.insert(to.end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    };
    stbi_write_png_to_func(append, &png, int(image.width), int(image.height), 4, rgba.data(), 0);
    // One IDAT, after the signature and IHDR (33 bytes).
    const uint32_t idatLength = uint32_t(png[33]) << 24 | uint32_t(png[34]) << 16 | uint32_t(png[35]) << 8 | png[36];
    Bytes rows((size_t(image.width) * 4 + 1) * size_t(image.height));
    mz_ulong rowsLength = mz_ulong(rows.size());
    if (png.size() < 41 || mz_uncompress(rows.data(), &rowsLength, &png[41], idatLength) != MZ_OK ||
        rowsLength != rows.size()) {
        fprintf(stderr, "cannot take the rows back from the PNG\n");
        abort();
    }
    return rows;
}

RgbaImage filled(RgbaImage image)
{
    fillByWavefront(image);
    return image;
}

// An opaque texture like a photograph's: in each channel, value noise at
// three scales (bilinear between random grid points 256, 32 and 4 pixels
// apart) and a grain of a few levels.
RgbaImage photoLike(uint64_t side)
{
    uint64_t state = 3;
    auto next = [&state] { return uint32_t((state = state * 6364136223846793005u + 1442695040888963407u) >> 32); };
    const uint64_t spacings[3] = {256, 32, 4};
    const uint32_t amplitudes[3] = {160, 60, 24};
    std::vector<uint32_t> grids[3][3];  // [channel][scale]: (side / spacing + 2)^2 points
    for (auto& channel : grids)
        for (int k = 0; k < 3; ++k) {
            const uint64_t points = side / spacings[k] + 2;
            channel[k].resize(points * points);
            for (uint32_t& v : channel[k])
                v = next() % (amplitudes[k] + 1);
        }
    RgbaImage image;
    setSize(image, side, side);
    for (uint64_t y = 0; y < side; ++y)
        for (uint64_t x = 0; x < side; ++x) {
            uint32_t pixel = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                uint64_t value = 0;
                for (int k = 0; k < 3; ++k) {
                    const uint64_t sp = spacings[k], points = side / sp + 2;
                    const uint64_t gx = x / sp, gy = y / sp, fx = x % sp, fy = y % sp;
                    const std::vector<uint32_t>& g = grids[c][k];
                    const uint64_t top = g[gy * points + gx] * (sp - fx) + g[gy * points + gx + 1] * fx;
                    const uint64_t bottom = g[(gy + 1) * points + gx] * (sp - fx) + g[(gy + 1) * points + gx + 1] * fx;
                    value += (top * (sp - fy) + bottom * fy) / (sp * sp);
                }
                value = (value + next() % 7) * 255 / (160 + 60 + 24 + 6);
                pixel |= uint32_t(value) << (8 * c);
            }
            image.pixels[y * side + x] = pixel;
        }
    return image;
}

// Each input: one stream or more, compressed one after the other.
using Streams = std::vector<Bytes>;

Streams makeInput(const std::string& name, uint64_t side)
{
    if (name == "atlas")
        return {pngRowsOf(makeSpriteImage(SpriteStyle::atlas, side, kBenchSeed))};
    if (name == "filled")
        return {pngRowsOf(filled(makeSpriteImage(SpriteStyle::atlas, side, kBenchSeed)))};
    if (name == "sprites") {
        Streams streams;
        for (uint64_t i = 0; i < side; ++i)
            streams.push_back(pngRowsOf(filled(makeSpriteImage(SpriteStyle::atlas, 32, kBenchSeed + i))));
        return streams;
    }
    if (name == "mask" || name == "blurred") {
        RgbaImage image = makeSpriteImage(SpriteStyle::sheet, 2 * side, kBenchSeed);
        generateMask(image, name == "mask" ? 0 : 16, 0.0f, 0.5f);  // as `maskforge` and `maskforge 0.5 16`
        return {pngRowsOf(image)};
    }
    if (name == "photo")
        return {pngRowsOf(photoLike(side))};
    if (name == "noise") {
        RgbaImage image;
        setSize(image, side, side);
        uint64_t state = 1;
        for (uint32_t& pixel : image.pixels)
            pixel = uint32_t((state = state * 6364136223846793005u + 1442695040888963407u) >> 32);
        return {pngRowsOf(image)};
    }
    // "repeat": side MiB of a 20011-byte block of noise, repeated with eight
    // bytes changed each time.
    uint64_t state = 2;
    auto next = [&state] { return uint32_t((state = state * 6364136223846793005u + 1442695040888963407u) >> 32); };
    Bytes block(20011), stream;
    for (unsigned char& b : block)
        b = uint8_t(next());
    while (stream.size() < (side << 20)) {
        stream.insert(stream.end(), block.begin(), block.end());
        for (int k = 0; k < 8; ++k)
            block[next() % block.size()] = uint8_t(next());
    }
    stream.resize(side << 20);
    return {stream};
}

Bytes byMiniz(const Bytes& input, Bytes& out)
{
    mz_ulong length = mz_ulong(out.size());
    if (mz_compress2(out.data(), &length, input.data(), mz_ulong(input.size()), 8) != MZ_OK)
        abort();
    return Bytes(out.begin(), out.begin() + long(length));
}

Bytes byZlibCompress(const Bytes& input, Bytes& out)
{
    const size_t length = zlibCompress(input.data(), input.size(), out.data(), out.size(), 8);
    if (length == 0)
        abort();
    return Bytes(out.begin(), out.begin() + long(length));
}

const Streams& inputOf(const std::string& name, uint64_t side)
{
    static std::map<std::pair<std::string, uint64_t>, Streams> inputs;
    auto key = std::make_pair(name, side);
    auto it = inputs.find(key);
    if (it == inputs.end()) {
        it = inputs.emplace(key, makeInput(name, side)).first;
        for (const Bytes& input : it->second) {
            Bytes out(mz_compressBound(mz_ulong(input.size())));
            if (byMiniz(input, out) != byZlibCompress(input, out)) {
                fprintf(stderr, "%s %llu: zlibCompress differs from miniz\n", name.c_str(), (unsigned long long)side);
                abort();
            }
        }
    }
    return it->second;
}

void BM_Deflate(benchmark::State& state, const std::string& name, bool own)
{
    const Streams& streams = inputOf(name, uint64_t(state.range(0)));
    size_t bytes = 0, largest = 0;
    for (const Bytes& input : streams) {
        bytes += input.size();
        largest = std::max(largest, input.size());
    }
    Bytes out(mz_compressBound(mz_ulong(largest)));
    for (auto _ : state)
        for (const Bytes& input : streams) {
            if (own) {
                benchmark::DoNotOptimize(zlibCompress(input.data(), input.size(), out.data(), out.size(), 8));
            } else {
                mz_ulong length = mz_ulong(out.size());
                benchmark::DoNotOptimize(mz_compress2(out.data(), &length, input.data(), mz_ulong(input.size()), 8));
            }
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The largest inputs take seconds a call: fewer repetitions of one call each.
void sized(benchmark::internal::Benchmark* b, int64_t arg)
{
    withSpread(b);
    b->Arg(arg)->Unit(benchmark::kMillisecond);
    if (arg >= 4096 && arg <= 8192)
        b->Iterations(1)->Repetitions(arg == 8192 ? 3 : 5);
}

}  // namespace

int main(int argc, char** argv)
{
    struct Group {
        const char* name;
        std::vector<int64_t> args;
    } const groups[] = {
        {"atlas", {1024, 2048, 4096, 8192}},
        {"filled", {1024, 2048, 4096, 8192}},
        {"sprites", {300}},
        {"mask", {2048, 4096}},
        {"blurred", {2048, 4096}},
        {"photo", {2048}},
        {"noise", {1024}},
        {"repeat", {64}},
    };
    for (const Group& group : groups)
        for (int64_t arg : group.args)
            for (bool own : {false, true}) {
                const std::string name = group.name;
                benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
                    (std::string(own ? "zlibCompress/" : "mz_compress2/") + name).c_str(),
                    [name, own](benchmark::State& state) { BM_Deflate(state, name, own); });
                sized(b, arg);
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
