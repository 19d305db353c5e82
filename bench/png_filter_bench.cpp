// The PNG filter choice alone: the raw stream the deflate step is handed
// (each row's filter type and filtered bytes), made by filterPngRows and by
// stb_image_write's own loop, at 1024 and 4096 on a side, on the atlas that
// edgefill is measured on and on the mask maskforge makes of the sheet at
// twice that side (scale 0.5). Each iteration allocates the stream and frees
// it, as an encode does. bytes_per_second is of the RGBA image read.
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "atlas.h"
#include "mask.h"
#include "png_write.h"
#include "rgba_image.h"
#include "spread.h"

// stb's writer with a zlib step that keeps one byte (stb_png_filter.cpp).
unsigned char* stbPngWithoutDeflate(const unsigned char* rgba, int width, int height, int* length);

namespace {

enum class Kind { atlas, mask };

// The image's RGBA bytes, made once per kind and side.
const RgbaImage& benchImage(Kind kind, uint64_t side)
{
    static std::map<std::pair<Kind, uint64_t>, RgbaImage> images;
    auto it = images.find({kind, side});
    if (it == images.end()) {
        RgbaImage image = makeSpriteImage(kind == Kind::atlas ? SpriteStyle::atlas : SpriteStyle::sheet,
                                          kind == Kind::atlas ? side : 2 * side, kBenchSeed);
        if (kind == Kind::mask)
            generateMask(image, 0, 0.0f, 0.5f);  // maskforge's defaults
        it = images.emplace(std::make_pair(kind, side), std::move(image)).first;
    }
    return it->second;
}

const uint8_t* bytesOf(const RgbaImage& image)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pixels are read as RGBA bytes in place");
    return reinterpret_cast<const uint8_t*>(image.pixels.data());
}

void report(benchmark::State& state, const RgbaImage& image)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(4 * image.width * image.height));
}

template <Kind kKind>
void BM_FilterPngRows(benchmark::State& state)
{
    const RgbaImage& image = benchImage(kKind, uint64_t(state.range(0)));
    const size_t rawBytes = (4 * image.width + 1) * image.height;
    for (auto _ : state) {
        MallocBytes raw(static_cast<uint8_t*>(malloc(rawBytes)));
        filterPngRows(bytesOf(image), image.width, image.height, 4 * image.width, raw.get());
        benchmark::DoNotOptimize(raw.get());
        benchmark::ClobberMemory();
    }
    report(state, image);
}

// The same into one stream allocated once: the filtering without the page
// faults of a fresh stream, nearly half the time at 4096 (64 MiB).
template <Kind kKind>
void BM_FilterPngRowsReused(benchmark::State& state)
{
    const RgbaImage& image = benchImage(kKind, uint64_t(state.range(0)));
    std::vector<uint8_t> raw((4 * image.width + 1) * image.height);
    for (auto _ : state) {
        filterPngRows(bytesOf(image), image.width, image.height, 4 * image.width, raw.data());
        benchmark::DoNotOptimize(raw.data());
        benchmark::ClobberMemory();
    }
    report(state, image);
}

template <Kind kKind>
void BM_StbFilterChoice(benchmark::State& state)
{
    const RgbaImage& image = benchImage(kKind, uint64_t(state.range(0)));
    for (auto _ : state) {
        int length = 0;
        MallocBytes file(stbPngWithoutDeflate(bytesOf(image), int(image.width), int(image.height), &length));
        benchmark::DoNotOptimize(file.get());
    }
    report(state, image);
}

}  // namespace

BENCHMARK(BM_FilterPngRows<Kind::atlas>)->Name("filterPngRows/atlas")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_FilterPngRowsReused<Kind::atlas>)->Name("filterPngRows_reused/atlas")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_StbFilterChoice<Kind::atlas>)->Name("stb/atlas")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_FilterPngRows<Kind::mask>)->Name("filterPngRows/mask")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_FilterPngRowsReused<Kind::mask>)->Name("filterPngRows_reused/mask")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_StbFilterChoice<Kind::mask>)->Name("stb/mask")->Arg(1024)->Arg(4096)
    ->Unit(benchmark::kMillisecond)->Apply(withSpread);

BENCHMARK_MAIN();
