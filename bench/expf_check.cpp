// Exhaustive check of roundedExp: every float (all 2^32 bit patterns) against
// the C library's long double expl, on all cores, and the cost of one call.
//
//   expf_check [threads]          full check (x86-64 Linux: expl has 64 bits)
//   expf_check --hash [threads]   only a digest of all 2^32 results, to compare
//                                 builds for other platforms (Wine, qemu)
//   expf_check --sample N         N random inputs with expl's value, for
//                                 bench/expf_reference.py to measure expl's error
//
// The reference: expl(x) within 2^-60 relative of e^x (glibc's x87 expl is
// within about one 64-bit ulp, 2^-63; expf_reference.py --expl measures it).
// Where expl's value is further than that from every float rounding boundary,
// rounding it to float is rounding e^x; the inputs nearer than that are
// reported as undecided (none on glibc x86-64) and the closest ones printed for
// expf_reference.py to settle with 300-bit arithmetic.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rounded_exp.h"

namespace {

constexpr uint64_t kChunkBits = 20;
constexpr uint64_t kChunks = (uint64_t(1) << 32) >> kChunkBits;
const long double kReferenceError = std::ldexp(1.0L, -60);
constexpr size_t kClosestKept = 40;

float floatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct Close {
    long double margin;  // distance of expl(x) from the nearest rounding boundary, relative
    float x, rounded;
};

struct Tally {
    uint64_t checked = 0, wrong = 0, undecided = 0;
    uint64_t libraryWrongKernelRange = 0, libraryWrong = 0;  // the C library's expf; kernel range [-104, 0]
    std::vector<Close> closest;                              // kClosestKept smallest margins
    std::vector<float> wrongInputs;                          // the first few
};

// Relative distance of e (> 0, finite) from the nearest boundary between
// floats, `rounded` being e rounded to float.
long double marginOf(long double e, float rounded)
{
    const long double halfUlpAtMax = std::ldexp(1.0L, 103);
    if (std::isinf(rounded))
        return (e - ((long double)FLT_MAX + halfUlpAtMax)) / e;
    const uint32_t bits = bitsOf(rounded);
    const long double above =
        rounded == FLT_MAX ? (long double)FLT_MAX + halfUlpAtMax : ((long double)rounded + floatOf(bits + 1)) / 2;
    const long double below = rounded == 0.0f ? -1.0L : ((long double)rounded + floatOf(bits - 1)) / 2;
    return std::min(above - e, e - below) / e;
}

void checkChunk(uint64_t chunk, Tally& tally)
{
    const uint32_t first = uint32_t(chunk << kChunkBits);
    for (uint32_t i = 0; i < (uint32_t(1) << kChunkBits); ++i) {
        const float x = floatOf(first + i);
        const float ours = roundedExp(x);
        const long double e = expl((long double)x);
        const float reference = float(e);
        ++tally.checked;
        const bool same = std::isnan(reference) ? std::isnan(ours) : bitsOf(ours) == bitsOf(reference);
        if (!same) {
            ++tally.wrong;
            if (tally.wrongInputs.size() < 10)
                tally.wrongInputs.push_back(x);
        }
        const float library = expf(x);
        if (!(std::isnan(reference) ? std::isnan(library) : bitsOf(library) == bitsOf(reference))) {
            ++tally.libraryWrong;
            if (x >= -104.0f && x <= 0.0f)
                ++tally.libraryWrongKernelRange;
        }
        if (!(e > 0.0L) || std::isinf(e))
            continue;
        const long double margin = marginOf(e, reference);
        if (margin < kReferenceError)
            ++tally.undecided;
        if (tally.closest.size() < kClosestKept || margin < tally.closest.back().margin) {
            Close c{margin, x, reference};
            auto at = std::upper_bound(tally.closest.begin(), tally.closest.end(), c,
                                       [](const Close& a, const Close& b) { return a.margin < b.margin; });
            tally.closest.insert(at, c);
            if (tally.closest.size() > kClosestKept)
                tally.closest.pop_back();
        }
    }
}

// FNV-1a over the result bits of one chunk, in input order.
uint64_t hashChunk(uint64_t chunk)
{
    uint64_t hash = 0xcbf29ce484222325u;
    const uint32_t first = uint32_t(chunk << kChunkBits);
    for (uint32_t i = 0; i < (uint32_t(1) << kChunkBits); ++i) {
        const uint32_t bits = bitsOf(roundedExp(floatOf(first + i)));
        for (int b = 0; b < 32; b += 8)
            hash = (hash ^ ((bits >> b) & 0xFF)) * 0x100000001b3u;
    }
    return hash;
}

template <typename Work>
void onAllChunks(unsigned threads, Work work)
{
    std::atomic<uint64_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (uint64_t chunk; (chunk = next++) < kChunks;)
                work(t, chunk);
        });
    for (std::thread& thread : pool)
        thread.join();
}

// Nanoseconds per call over the kernel's range, ours and the C library's.
template <typename Exp>
double nanosecondsPerCall(Exp exp)
{
    const uint32_t first = bitsOf(-0.0f), last = bitsOf(-104.0f), step = 61;
    float sink = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    uint64_t calls = 0;
    for (uint32_t b = first; b <= last; b += step, ++calls)
        sink += exp(floatOf(b));
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    volatile float keep = sink;
    (void)keep;
    return took.count() / double(calls);
}

int hashOnly(unsigned threads)
{
    std::vector<uint64_t> hashes(kChunks);
    onAllChunks(threads, [&](unsigned, uint64_t chunk) { hashes[chunk] = hashChunk(chunk); });
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint64_t h : hashes)
        hash = (hash ^ h) * 0x100000001b3u;
    printf("roundedExp over all 2^32 floats: digest 0x%016" PRIx64 "\n", hash);
    return 0;
}

int sample(uint64_t count)
{
    std::mt19937 random(20261224);
    std::uniform_int_distribution<uint32_t> bits(bitsOf(0.0f), bitsOf(104.0f));
    for (uint64_t i = 0; i < count; ++i) {
        const float x = (i & 1 ? 1.0f : -1.0f) * floatOf(bits(random));
        printf("%a %La\n", double(x), expl((long double)x));
    }
    return 0;
}

int fullCheck(unsigned threads)
{
    std::vector<Tally> tallies(threads);
    const auto start = std::chrono::steady_clock::now();
    onAllChunks(threads, [&](unsigned t, uint64_t chunk) { checkChunk(chunk, tallies[t]); });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    Tally all;
    for (const Tally& t : tallies) {
        all.checked += t.checked;
        all.wrong += t.wrong;
        all.undecided += t.undecided;
        all.libraryWrong += t.libraryWrong;
        all.libraryWrongKernelRange += t.libraryWrongKernelRange;
        all.closest.insert(all.closest.end(), t.closest.begin(), t.closest.end());
        all.wrongInputs.insert(all.wrongInputs.end(), t.wrongInputs.begin(), t.wrongInputs.end());
    }
    std::sort(all.closest.begin(), all.closest.end(), [](const Close& a, const Close& b) { return a.margin < b.margin; });
    all.closest.resize(std::min(all.closest.size(), kClosestKept));

    printf("checked %" PRIu64 " floats in %.1f s on %u threads\n", all.checked, took.count(), threads);
    printf("roundedExp differs from expl rounded to float: %" PRIu64 "\n", all.wrong);
    for (float x : all.wrongInputs)
        printf("  wrong at %a\n", double(x));
    printf("undecided (expl within 2^-60 of a rounding boundary): %" PRIu64 "\n", all.undecided);
    printf("C library expf not correctly rounded: %" PRIu64 " of all floats, %" PRIu64 " in [-104, 0]\n",
           all.libraryWrong, all.libraryWrongKernelRange);
    printf("closest to a rounding boundary (x, e^x rounded, relative distance as a power of 2):\n");
    for (const Close& c : all.closest)
        printf("  %a %a 2^%.2f\n", double(c.x), double(c.rounded), double(std::log2(c.margin)));
    printf("cost per call over [-104, 0]: roundedExp %.2f ns, C library expf %.2f ns\n",
           nanosecondsPerCall(roundedExp), nanosecondsPerCall([](float x) { return expf(x); }));
    return all.wrong == 0 && all.undecided == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned available = std::max(1u, std::thread::hardware_concurrency());
    auto threadsFrom = [&](int index) { return argc > index ? unsigned(std::atoi(argv[index])) : available; };
    if (argc > 1 && std::strcmp(argv[1], "--hash") == 0)
        return hashOnly(threadsFrom(2));
    if (argc > 2 && std::strcmp(argv[1], "--sample") == 0)
        return sample(std::strtoull(argv[2], nullptr, 10));
    return fullCheck(threadsFrom(1));
}
