// Blur throughput on a 2048 x 2048 plane at radius 16 (sigma = radius), the
// size a large sprite sheet reaches after halving. BM_ReferenceBlur is the
// plain per-cell loop with a mirror lookup per tap, kept for the ratio.
#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>

#include "float_plane.h"
#include "gaussian_blur.h"
#include "reference_convolve.h"
#include "spread.h"

namespace {

constexpr uint64_t kSide = 2048;
constexpr int32_t kRadius = 16;

FloatPlane randomPlane(uint64_t side)
{
    FloatPlane plane;
    resizePlane(plane, side, side);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (float& cell : plane.cells)
        cell = value(random);
    return plane;
}

void referenceBlur(const FloatPlane& source, FloatPlane& destination, int32_t radius, float sigma)
{
    const GaussKernel kernel = makeGaussKernel(radius, sigma);
    destination = referenceConvolve(source, kernel, kernel);
}

template <void (*Blur)(const FloatPlane&, FloatPlane&, int32_t, float)>
void runBlur(benchmark::State& state)
{
    const FloatPlane source = randomPlane(kSide);
    FloatPlane destination;
    resizePlane(destination, kSide, kSide);
    for (auto _ : state) {
        Blur(source, destination, kRadius, 0.0f);
        benchmark::DoNotOptimize(destination.cells.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSide * kSide));
}

void BM_GaussianBlur(benchmark::State& state) { runBlur<gaussianBlur>(state); }
void BM_ReferenceBlur(benchmark::State& state) { runBlur<referenceBlur>(state); }

}  // namespace

BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMillisecond)->Apply(withSpread);
BENCHMARK(BM_ReferenceBlur)->Unit(benchmark::kMillisecond)->Apply(withSpread);

BENCHMARK_MAIN();
