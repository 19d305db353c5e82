#include "cubic_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every float operation below mirrors the library's, literal types included
// (an int literal meets a float as a float, 0.5 is a double), since the
// weights must come out with the same bits.

// Weights a contributor keeps: the spline's support is 2 on each side.
constexpr int kWeightStride = 4;

float cubicBSpline(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4 + x * x * (3 * x - 6)) / 6;
    else if (x < 2.0f)
        return (8 + x * (-12 + x * (6 - x))) / 6;
    return (0.0f);
}

struct Contributor {
    int n0, n1;  // first and last index it reaches; none when n1 < n0
};

// The weights along one axis. Upsampling: one contributor per output cell,
// reaching input cells (clamped at the edges). Downsampling: one per input
// cell, from `margin` cells before the first to as many after the last,
// reaching output cells. Weights are kWeightStride apart per contributor in
// one array; a contributor may write one past its stride into the next one's
// first weight, which that one then overwrites, as in the library (padding
// keeps the last one's inside the array).
struct AxisFilter {
    bool upsampling = false;
    int margin = 0;
    std::vector<Contributor> contributors;
    std::vector<float> weights;

    const float* weightsOf(size_t contributor) const { return weights.data() + contributor * kWeightStride; }
};

// Output cells i get their weights from contributors whose n0 lies within
// this many cells before i (ranges span at most kWeightStride + 1 cells).
constexpr int kMaxReach = kWeightStride;

void normaliseDownsampleWeights(AxisFilter& f, int outputSize)
{
    const int count = int(f.contributors.size());
    // Output cell by output cell, summing and then scaling its weights in
    // contributor order; a shared weight slot is scaled by each cell in turn.
    int first = 0;
    for (int i = 0; i < outputSize; i++) {
        while (first < count && f.contributors[size_t(first)].n0 < i - kMaxReach)
            ++first;
        float total = 0;
        for (int j = first; j < count && f.contributors[size_t(j)].n0 <= i; j++) {
            const Contributor& c = f.contributors[size_t(j)];
            if (i <= c.n1)
                total += f.weights[size_t(j) * kWeightStride + size_t(i - c.n0)];
        }
        const float scale = 1 / total;
        for (int j = first; j < count && f.contributors[size_t(j)].n0 <= i; j++) {
            const Contributor& c = f.contributors[size_t(j)];
            if (i <= c.n1)
                f.weights[size_t(j) * kWeightStride + size_t(i - c.n0)] *= scale;
        }
    }

    // Drop leading zero weights and output cells before the first.
    const size_t end = size_t(count) * kWeightStride;
    for (int j = 0; j < count; j++) {
        Contributor& c = f.contributors[size_t(j)];
        float* w = f.weights.data() + size_t(j) * kWeightStride;
        int skip = 0;
        // All zero: the contributor was emptied when its trailing zeros went.
        while (size_t(j) * kWeightStride + size_t(skip) < end && w[skip] == 0)
            skip++;
        c.n0 += skip;
        while (c.n0 < 0) {
            c.n0++;
            skip++;
        }
        const int range = c.n1 - c.n0 + 1;
        const int max = std::min(kWeightStride, range);
        for (int i = 0; i < max; i++) {
            if (i + skip >= kWeightStride)
                break;
            w[i] = w[i + skip];
        }
    }
    for (Contributor& c : f.contributors)
        c.n1 = std::min(c.n1, outputSize - 1);
}

// How many contributors an axis has, and its margin (see AxisFilter).
struct AxisLayout {
    float scale;
    bool upsampling;
    int margin;
    int count;
};

constexpr float kSupport = 2;

AxisLayout axisLayout(int inputSize, int outputSize)
{
    AxisLayout layout;
    layout.scale = (float)outputSize / (float)inputSize / (1.0f - 0.0f);
    layout.upsampling = layout.scale > 1;
    const int pixelWidth =
        layout.upsampling ? (int)std::ceil(kSupport * 2) : (int)std::ceil(kSupport * 2 / layout.scale);
    layout.margin = pixelWidth / 2;
    layout.count = layout.upsampling ? outputSize : inputSize + layout.margin * 2;
    return layout;
}

// The bytes makeAxisFilter allocates for a layout.
uint64_t axisFilterBytes(const AxisLayout& layout)
{
    return uint64_t(layout.count) * sizeof(Contributor) + uint64_t(layout.count + 1) * kWeightStride * sizeof(float);
}

AxisFilter makeAxisFilter(int inputSize, int outputSize)
{
    AxisFilter f;
    const AxisLayout layout = axisLayout(inputSize, outputSize);
    const float scale = layout.scale;
    const float shift = 0.0f * (float)outputSize / (1.0f - 0.0f);
    const float support = kSupport;
    f.upsampling = layout.upsampling;
    f.margin = layout.margin;
    const int count = layout.count;
    f.contributors.resize(size_t(count));
    f.weights.assign(size_t(count + 1) * kWeightStride, 0.0f);

    if (f.upsampling) {
        const float outRadius = support * scale;
        for (int n = 0; n < count; n++) {
            const float outCentre = (float)n + 0.5f;
            const float lower = outCentre - outRadius, upper = outCentre + outRadius;
            const float inLower = (lower + shift) / scale, inUpper = (upper + shift) / scale;
            const float inCentre = (outCentre + shift) / scale;
            int first = (int)std::floor(inLower + 0.5);
            const int last = (int)std::floor(inUpper - 0.5);
            Contributor& c = f.contributors[size_t(n)];
            float* w = f.weights.data() + size_t(n) * kWeightStride;
            c.n0 = first;
            c.n1 = last;
            float total = 0;
            for (int i = 0; i <= last - first; i++) {
                const float inPixelCentre = (float)(i + first) + 0.5f;
                w[i] = cubicBSpline(inCentre - inPixelCentre);
                if (i == 0 && w[i] == 0) {
                    c.n0 = ++first;
                    i--;
                    continue;
                }
                total += w[i];
            }
            const float filterScale = 1 / total;
            for (int i = 0; i <= last - first; i++)
                w[i] *= filterScale;
            for (int i = last - first; i >= 0; i--) {
                if (w[i] != 0)
                    break;
                c.n1 = c.n0 + i - 1;
            }
        }
        return f;
    }

    const float inRadius = support / scale;
    for (int n = 0; n < count; n++) {
        const int nAdjusted = n - f.margin;
        const float inCentre = (float)nAdjusted + 0.5f;
        const float lower = inCentre - inRadius, upper = inCentre + inRadius;
        const float outLower = lower * scale - shift, outUpper = upper * scale - shift;
        const float outCentre = inCentre * scale - shift;
        const int first = (int)std::floor(outLower + 0.5);
        const int last = (int)std::floor(outUpper - 0.5);
        Contributor& c = f.contributors[size_t(n)];
        float* w = f.weights.data() + size_t(n) * kWeightStride;
        c.n0 = first;
        c.n1 = last;
        for (int i = 0; i <= last - first; i++) {
            const float outPixelCentre = (float)(i + first) + 0.5f;
            const float x = outPixelCentre - outCentre;
            w[i] = cubicBSpline(x) * scale;
        }
        for (int i = last - first; i >= 0; i--) {
            if (w[i] != 0)
                break;
            c.n1 = c.n0 + i - 1;
        }
    }
    normaliseDownsampleWeights(f, outputSize);
    return f;
}

// One source row with the horizontal filter's margin on each side, the edge
// cells repeated into it. Answers whether any cell is non-zero.
struct RowDecoder {
    const RowReader& readRow;
    int64_t width, height, margin;
    std::vector<float> cells;

    bool decode(int64_t y)
    {
        const int64_t row = std::clamp<int64_t>(y, 0, height - 1);
        float* inside = cells.data() + margin;
        readRow(uint64_t(row), inside);
        std::fill(cells.data(), inside, inside[0]);
        std::fill(inside + width, inside + width + margin, inside[width - 1]);
        return std::any_of(cells.begin(), cells.end(), [](float v) { return v != 0; });
    }
    const float* at(int64_t x) const { return cells.data() + margin + x; }  // x from -margin
};

// A resampled source row, kept for the output rows it reaches when upsampling.
struct CachedRow {
    int64_t y = -1;
    bool nonZero = false;
    std::vector<float> cells;
};
constexpr int64_t kRing = 8;

constexpr size_t kZeroGroup = 8;

// True when the kZeroGroup cells from `cells` on are all +0.0 or -0.0.
bool allZero(const float* cells)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < kZeroGroup; i++) {
        uint32_t cellBits;
        std::memcpy(&cellBits, cells + i, sizeof cellBits);
        bits |= cellBits;
    }
    return (bits << 1) == 0;  // the sign bit shifted out
}

// Resamples the decoded row into `out` (outWidth cells, all written). A zero
// cell's products are zeros, which leave every sum as it was.
void resampleRow(const AxisFilter& f, const RowDecoder& row, float* out, int64_t outWidth)
{
    if (f.upsampling) {
        for (int64_t x = 0; x < outWidth; x++) {
            const Contributor& c = f.contributors[size_t(x)];
            const float* w = f.weightsOf(size_t(x));
            const float* in = row.at(0);
            float sum = 0;
            for (int k = c.n0; k <= c.n1; k++)
                if (in[k] != 0)
                    sum += in[k] * w[k - c.n0];
            out[x] = sum;
        }
        return;
    }
    std::fill(out, out + outWidth, 0.0f);
    const float* in = row.at(-row.margin);
    // Contributors of the usual reach (four output cells) starting at the same
    // or the next cell as the one before add into a window of four sums held
    // in registers instead of in `out`: the same additions in the same order,
    // without a store and a reload between neighbouring contributors.
    int base = -1;  // first output cell of the window; none when -1
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    auto flush = [&] {
        if (base < 0)
            return;
        float* o = out + base;
        o[0] = s0;
        o[1] = s1;
        o[2] = s2;
        o[3] = s3;
        base = -1;
    };
    const size_t count = f.contributors.size();
    for (size_t x = 0; x < count; x++) {
        const float cell = in[x];
        if (cell == 0) {
            // Coverage comes in long runs of zeros: passed over a group at a time.
            while (x + 1 + kZeroGroup <= count && allZero(in + x + 1))
                x += kZeroGroup;
            continue;
        }
        const Contributor& c = f.contributors[x];
        const float* w = f.weightsOf(x);
        if (c.n1 - c.n0 != kWeightStride - 1) {
            flush();
            float* o = out + c.n0;
            for (int k = 0; k <= c.n1 - c.n0; k++)
                o[k] += cell * w[k];
            continue;
        }
        if (c.n0 != base) {
            if (base >= 0 && c.n0 == base + 1) {
                out[base] = s0;
                s0 = s1;
                s1 = s2;
                s2 = s3;
                s3 = out[c.n0 + 3];
                base = c.n0;
            } else {
                flush();
                base = c.n0;
                const float* o = out + base;
                s0 = o[0];
                s1 = o[1];
                s2 = o[2];
                s3 = o[3];
            }
        }
        s0 += cell * w[0];
        s1 += cell * w[1];
        s2 += cell * w[2];
        s3 += cell * w[3];
    }
    flush();
}

void addWeightedRow(float* out, const float* row, float weight, int64_t width)
{
    for (int64_t x = 0; x < width; x++)
        out[x] += row[x] * weight;
}

}  // namespace

FloatPlane resampleCubicBSpline(uint64_t width, uint64_t height, const RowReader& readRow, uint64_t outWidth,
                                uint64_t outHeight)
{
    FloatPlane result;
    resizePlane(result, outWidth, outHeight);
    if (result.cells.empty())
        return result;
    const AxisFilter across = makeAxisFilter(int(width), int(result.width));
    const AxisFilter down = makeAxisFilter(int(height), int(result.height));
    const int64_t ow = int64_t(result.width), oh = int64_t(result.height);
    RowDecoder row{readRow, int64_t(width), int64_t(height), across.margin, {}};
    row.cells.resize(size_t(width) + 2 * size_t(across.margin));
    std::vector<float> resampled(static_cast<size_t>(ow));

    if (!down.upsampling) {
        // Each source row (and the repeated edge rows of the margin) adds its
        // resampled cells into the output rows it reaches, in source order.
        for (int64_t y = -down.margin; y < int64_t(height) + down.margin; y++) {
            const Contributor& c = down.contributors[size_t(y + down.margin)];
            if (c.n1 < c.n0 || !row.decode(y))
                continue;
            resampleRow(across, row, resampled.data(), ow);
            const float* w = down.weightsOf(size_t(y + down.margin));
            for (int k = c.n0; k <= c.n1; k++)
                addWeightedRow(result.cells.data() + size_t(k) * size_t(ow), resampled.data(), w[k - c.n0], ow);
        }
        return result;
    }

    // Each output row sums the resampled source rows it reaches; a small ring
    // keeps the few source rows that neighbouring output rows share.
    std::vector<CachedRow> ring(static_cast<size_t>(kRing));
    for (CachedRow& r : ring)
        r.cells.resize(size_t(ow));
    auto resampledRow = [&](int64_t y) -> const CachedRow& {
        y = std::clamp<int64_t>(y, 0, int64_t(height) - 1);
        CachedRow& r = ring[size_t(y % kRing)];
        if (r.y != y) {
            r.y = y;
            r.nonZero = row.decode(y);
            if (r.nonZero)
                resampleRow(across, row, r.cells.data(), ow);
        }
        return r;
    };
    for (int64_t y = 0; y < oh; y++) {
        const Contributor& c = down.contributors[size_t(y)];
        const float* w = down.weightsOf(size_t(y));
        float* out = result.cells.data() + size_t(y) * size_t(ow);
        for (int k = c.n0; k <= c.n1; k++) {
            const CachedRow& source = resampledRow(k);
            if (source.nonZero)
                addWeightedRow(out, source.cells.data(), w[k - c.n0], ow);
        }
    }
    return result;
}

uint64_t resampleWorkBytes(uint64_t width, uint64_t height, uint64_t outWidth, uint64_t outHeight)
{
    if (outWidth == 0 || outHeight == 0)
        return 0;
    // As resampleCubicBSpline allocates them, all held at once.
    const AxisLayout across = axisLayout(int(width), int(outWidth));
    const AxisLayout down = axisLayout(int(height), int(outHeight));
    const uint64_t sourceRow = (width + 2 * uint64_t(across.margin)) * sizeof(float);
    const uint64_t resampledRow = outWidth * sizeof(float);
    const uint64_t ring = down.upsampling ? uint64_t(kRing) * (sizeof(CachedRow) + resampledRow) : 0;
    return axisFilterBytes(across) + axisFilterBytes(down) + sourceRow + resampledRow + ring;
}
