// Each fill alone on the benchmark atlas (about 70% transparent) at 1024,
// 2048, 4096 and 8192 on a side: CPU time per call and per filled pixel, which
// stays flat from size to size when the fill's cost per pixel does not grow
// with the image. The copy of the atlas that each iteration fills is made,
// and released, outside the timing.
#include <algorithm>
#include <map>

#include <benchmark/benchmark.h>

#include "atlas.h"
#include "fill.h"
#include "spread.h"

namespace {

const RgbaImage& benchAtlas(uint64_t side)
{
    static std::map<uint64_t, RgbaImage> atlases;
    auto it = atlases.find(side);
    if (it == atlases.end())
        it = atlases.emplace(side, makeSpriteImage(SpriteStyle::atlas, side, kBenchSeed)).first;
    return it->second;
}

template <void (*Fill)(RgbaImage&)>
void BM_Fill(benchmark::State& state)
{
    const RgbaImage& atlas = benchAtlas(uint64_t(state.range(0)));
    const uint64_t filled = transparentCount(atlas);
    for (auto _ : state) {
        state.PauseTiming();
        RgbaImage image;  // sized as loadImage sizes it, so that its pages are the tool's
        setSize(image, atlas.width, atlas.height);
        std::copy(atlas.pixels.begin(), atlas.pixels.end(), image.pixels.begin());
        state.ResumeTiming();
        Fill(image);
        benchmark::DoNotOptimize(image.pixels.data());
        state.PauseTiming();
        image = RgbaImage();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(atlas.pixels.size()));
    // CPU seconds per filled pixel (shown in ns).
    state.counters["per_filled_px"] =
        benchmark::Counter(double(state.iterations()) * double(filled), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["transparent"] = double(filled) / double(atlas.pixels.size());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Fill, fillByWavefront)->Name("fillByWavefront")->RangeMultiplier(2)->Range(1024, 8192)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Apply(withSpread);
BENCHMARK_TEMPLATE(BM_Fill, fillByDistance)->Name("fillByDistance")->RangeMultiplier(2)->Range(1024, 8192)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Apply(withSpread);

BENCHMARK_MAIN();
