#include "gaussian_blur.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "rounded_exp.h"

namespace {

// Reflecting without repeat at the first cell and with repeat at the last
// visits 2n - 1 positions before the pattern comes round again.
uint64_t mirrorPeriod(uint64_t n)
{
    return 2 * n - 1;
}

// Cells accumulated per strip: the accumulators (4 KiB) stay in L1 while every
// tap's source run streams past them.
constexpr size_t kStrip = 1024;

// acc[i] += a[i] * w[0], then b, c, d in turn: four taps per pass over the
// strip, so the accumulators are loaded and stored a quarter as often, while
// each cell still adds its taps one at a time in ascending order.
void addFourTaps(float* __restrict acc, const float* __restrict a, const float* __restrict b,
                 const float* __restrict c, const float* __restrict d, const float* w, size_t count)
{
    const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    for (size_t i = 0; i < count; ++i)
        acc[i] = (((acc[i] + a[i] * w0) + b[i] * w1) + c[i] * w2) + d[i] * w3;
}

void addTap(float* __restrict acc, const float* __restrict a, float w, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        acc[i] = acc[i] + a[i] * w;
}

// out[i] = sum over t ascending of sourceOf(t)[i] * weights[t], from 0.0, for
// i in [0, count). Vectorised across cells only, so every sum is formed in the
// order a one-cell loop would form it.
template <typename SourceOf>
void accumulateTaps(float* out, size_t count, const float* weights, int64_t tapCount,
                    SourceOf sourceOf)
{
    float acc[kStrip];
    for (size_t x0 = 0; x0 < count; x0 += kStrip) {
        const size_t n = std::min(kStrip, count - x0);
        std::fill(acc, acc + n, 0.0f);
        int64_t t = 0;
        for (; t + 4 <= tapCount; t += 4)
            addFourTaps(acc, sourceOf(t) + x0, sourceOf(t + 1) + x0, sourceOf(t + 2) + x0,
                        sourceOf(t + 3) + x0, weights + t, n);
        for (; t < tapCount; ++t)
            addTap(acc, sourceOf(t) + x0, weights[t], n);
        std::copy(acc, acc + n, out + x0);
    }
}

// Calls emit(k, mirrorIndex(first + k, n)) for k in [0, count), stepping the
// reflection instead of dividing once per position.
template <typename Emit>
void forEachMirrored(int64_t first, uint64_t count, uint64_t n, Emit emit)
{
    const uint64_t period = mirrorPeriod(n);
    for (uint64_t k = 0; k < count;) {
        const int64_t p = first + int64_t(k);
        if (p < 0) {
            // Left of the plane |p| falls as p rises, so walk the reflection down.
            uint64_t q = (0 - uint64_t(p)) % period;
            const uint64_t run = std::min<uint64_t>(count - k, 0 - uint64_t(p));
            for (uint64_t i = 0; i < run; ++i, ++k) {
                emit(k, q < n ? q : period - q);
                q = q == 0 ? period - 1 : q - 1;
            }
        } else {
            uint64_t q = uint64_t(p) % period;
            for (; k < count; ++k) {
                emit(k, q < n ? q : period - q);
                q = q + 1 == period ? 0 : q + 1;
            }
        }
    }
}

}  // namespace

GaussKernel makeGaussKernel(int32_t radius, float sigma)
{
    GaussKernel kernel;
    if (radius < 1) {
        kernel.tapCount = 1;
        kernel.weights.assign(1, 1.0f);
        return kernel;
    }
    if (sigma == 0.0f)
        sigma = float(radius);
    kernel.tapCount = 2 * int64_t(radius) + 1;
    kernel.weights.assign(size_t(kernel.tapCount), 0.0f);

    float twoPi = 0x1.921fb6p+0f;  // asinf(1.0f), pi / 2 rounded to float: no C library's asinf asked
    twoPi = twoPi + twoPi;
    twoPi = twoPi + twoPi;
    const float normaliser = sqrtf(twoPi) * sigma;
    const float spread = (sigma + sigma) * sigma;

    float sum = 0.0f;
    for (int64_t t = 0; t < kernel.tapCount; ++t) {
        const int64_t x = t - radius;
        const float w = roundedExp(float(-(x * x)) / spread) / normaliser;
        kernel.weights[size_t(t)] = w;
        sum = sum + w;
    }
    if (!(fabsf(sum) > 0.0f && fabsf(sum) <= FLT_MAX)) {
        // So small a sigma that 2 sigma^2 underflows makes the centre tap 0 / 0,
        // so large a one that the normaliser overflows makes every tap 0. The
        // normaliser cancels, and the centre's quotient is 0 in the limit:
        // without them the kernel is what such a sigma means, all weight on the
        // centre or spread evenly.
        sum = 0.0f;
        for (int64_t t = 0; t < kernel.tapCount; ++t) {
            const int64_t x = t - radius;
            const float w = x == 0 ? 1.0f : roundedExp(float(-(x * x)) / spread);
            kernel.weights[size_t(t)] = w;
            sum = sum + w;
        }
    }
    for (float& w : kernel.weights)
        w = w / sum;
    return kernel;
}

int64_t mirrorIndex(int64_t p, int64_t n)
{
    // Unsigned so that |INT64_MIN| and 2n - 1 stay representable.
    const uint64_t side = uint64_t(n);
    const uint64_t period = mirrorPeriod(side);
    const uint64_t r = (p < 0 ? 0 - uint64_t(p) : uint64_t(p)) % period;
    return int64_t(r < side ? r : period - r);
}

void convolveSeparable(const FloatPlane& source, FloatPlane& destination,
                       const GaussKernel& horizontal, const GaussKernel& vertical)
{
    const uint64_t width = source.width, height = source.height;
    if (width == 0 || height == 0)
        return;
    FloatPlane temporary;
    resizePlane(temporary, width, height);

    // Horizontal: each row is laid out once with its reflected margins, so the
    // source of output x, tap t is simply padded[x + 2c - t].
    const int64_t hTaps = horizontal.tapCount, hCentre = hTaps / 2;
    const uint64_t margin = uint64_t(hCentre);
    std::vector<float> padded(size_t(width + 2 * margin));
    for (uint64_t y = 0; y < height; ++y) {
        const float* row = source.cells.data() + y * width;
        float* left = padded.data();
        float* right = left + margin + width;
        forEachMirrored(-hCentre, margin, width, [&](uint64_t k, uint64_t q) { left[k] = row[q]; });
        std::copy(row, row + width, left + margin);
        forEachMirrored(int64_t(width), margin, width, [&](uint64_t k, uint64_t q) { right[k] = row[q]; });
        const float* base = padded.data() + 2 * margin;
        accumulateTaps(temporary.cells.data() + y * width, size_t(width), horizontal.weights.data(),
                       hTaps, [base](int64_t t) { return base - t; });
    }

    // Vertical: the same layout, one row pointer per padded position.
    const int64_t vTaps = vertical.tapCount, vCentre = vTaps / 2;
    std::vector<const float*> rows(size_t(height + 2 * uint64_t(vCentre)));
    const float* cells = temporary.cells.data();
    forEachMirrored(-vCentre, rows.size(), height,
                    [&](uint64_t k, uint64_t q) { rows[size_t(k)] = cells + q * width; });
    for (uint64_t y = 0; y < height; ++y) {
        const float* const* base = rows.data() + y + 2 * uint64_t(vCentre);
        accumulateTaps(destination.cells.data() + y * destination.width, size_t(width),
                       vertical.weights.data(), vTaps, [base](int64_t t) { return base[-t]; });
    }
}

void gaussianBlur(const FloatPlane& source, FloatPlane& destination, int32_t radius, float sigma)
{
    if (radius < 1) {
        std::copy(source.cells.begin(), source.cells.end(), destination.cells.begin());
        return;
    }
    if (source.cells.empty())
        return;  // nothing to convolve, and the kernel grows with the radius whatever the sides
    const GaussKernel kernel = makeGaussKernel(radius, sigma);
    convolveSeparable(source, destination, kernel, kernel);
}

uint64_t gaussianBlurWorkBytes(uint64_t width, uint64_t height, int32_t radius)
{
    if (width == 0 || height == 0 || radius < 1)
        return 0;
    // As makeGaussKernel and convolveSeparable allocate them, all held at once.
    const uint64_t taps = 2 * uint64_t(radius) + 1, margins = taps - 1;
    const uint64_t kernel = taps * sizeof(float);
    const uint64_t temporary = width * height * sizeof(float);
    const uint64_t paddedRow = (width + margins) * sizeof(float);
    const uint64_t rowPointers = (height + margins) * sizeof(const float*);
    return kernel + temporary + paddedRow + rowPointers;
}
