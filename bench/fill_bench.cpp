// Each fill alone on the benchmark atlas (4096 x 4096, about 70% transparent),
// in megapixels of image per second; the copy of the atlas that each
// iteration fills is made outside the timing.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "atlas.h"
#include "fill.h"

namespace {

const RgbaImage& benchAtlas()
{
    static const RgbaImage atlas = makeSpriteImage(SpriteStyle::atlas, kBenchSide, kBenchSeed);
    return atlas;
}

template <void (*Fill)(RgbaImage&)>
void BM_Fill(benchmark::State& state)
{
    const RgbaImage& atlas = benchAtlas();
    for (auto _ : state) {
        state.PauseTiming();
        RgbaImage image;  // sized as loadImage sizes it, so that its pages are the tool's
        setSize(image, atlas.width, atlas.height);
        std::copy(atlas.pixels.begin(), atlas.pixels.end(), image.pixels.begin());
        state.ResumeTiming();
        Fill(image);
        benchmark::DoNotOptimize(image.pixels.data());
        state.PauseTiming();
        image = RgbaImage();  // released outside the timing, like the copy
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(atlas.pixels.size()));
    state.counters["transparent"] = double(transparentCount(atlas)) / double(atlas.pixels.size());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Fill, fillByWavefront)->Name("fillByWavefront/4096")->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_TEMPLATE(BM_Fill, fillByDistance)->Name("fillByDistance/4096")->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
