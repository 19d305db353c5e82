#include "rounded_exp.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

// The exact steps below rely on every double operation being rounded once, to
// double: no wider evaluation (x87) and no fused multiply-add (the build's
// -ffp-contract=off).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "IEEE binary32 and binary64 arithmetic needed");

namespace {

// e^x = 2^m * 2^(j/32) * e^r, where k = 32m + j is an integer next to
// x * 32 / ln 2, so that |r| = |x - k ln 2 / 32| <= 0.01084.
constexpr double kStepsPerUnit = 0x1.71547652b82fep+5;  // 32 / ln 2, for k only

// ln 2 / 32 = kStepHigh + kStepLow (to 2^-101): the high part has 39 significant
// bits, so k * kStepHigh and x - k * kStepHigh are exact for |k| < 2^13.
constexpr double kStepHigh = 0x1.62e42fefa4p-6;
constexpr double kStepLow = -0x1.8432a1b0e2634p-48;

// 2^(j/32) = high + low: high the nearest double, low the nearest double to the
// rest (bench/expf_reference.py prints this table).
struct TwoPower {
    double high, low;
};
constexpr TwoPower kTwoPowers[32] = {
    {0x1.p+0, 0.0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
};

// a * b = product + error exactly (Dekker's product, no fused multiply-add
// needed), for operands far from overflow and underflow.
void exactProduct(double a, double b, double& product, double& error)
{
    constexpr double kSplitter = 0x1p27 + 1.0;  // splits a double into two 26-bit halves
    product = a * b;
    const double aSplit = kSplitter * a, aHigh = aSplit - (aSplit - a), aLow = a - aHigh;
    const double bSplit = kSplitter * b, bHigh = bSplit - (bSplit - b), bLow = b - bHigh;
    error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

}  // namespace

float roundedExp(float x)
{
    // e^-104 is below 2^-150, half the smallest subnormal; e^89 is above 2^128.
    if (!(x > -104.0f))
        return x != x ? x + x : 0.0f;
    if (x > 89.0f)
        return std::numeric_limits<float>::infinity();

    const double xd = x;
    const double steps = xd * kStepsPerUnit;
    const int32_t k = int32_t(steps < 0 ? steps - 0.5 : steps + 0.5);  // |k| <= 4803
    const int32_t j = k & 31;
    const int32_t m = (k - j) / 32;
    const double rHigh = xd - double(k) * kStepHigh;  // exact
    const double rLow = -(double(k) * kStepLow);
    const double r = rHigh + rLow;
    // e^r - 1 - r, Taylor to r^8 (the rest is below 2^-77).
    const double poly =
        r * r *
        (1.0 / 2 +
         r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320)))))));

    // 2^(j/32) e^r = high + high*rHigh + (high*(rLow + poly) + low*(1 + r)): the
    // first two terms carried exactly, the rest (below 2^-12) in one double.
    const TwoPower& power = kTwoPowers[j];
    double product, productError;
    exactProduct(power.high, rHigh, product, productError);
    const double sum = power.high + product;
    const double sumError = (power.high - sum) + product;  // exact: |high| >= |product|
    const double rest = productError + sumError + power.low + power.high * (rLow + poly) + power.low * r;
    // value + valueError is within 2^-62 of 2^(j/32) e^r, relative. No float's
    // e^x comes nearer than 2^-52.6 to a float rounding boundary (at x =
    // -0x1.d2259ap+3; bench/expf_check.cpp), so rounding the approximation is
    // rounding e^x.
    const double value = sum + rest;
    const double valueError = (sum - value) + rest;  // exact

    // Rounded to odd at 53 bits (the last bit records whether anything was
    // dropped), then to nearest at 24 or fewer: the same as rounding the exact
    // sum to nearest once, subnormal floats included.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (valueError != 0.0 && (bits & 1) == 0)
        bits = valueError > 0.0 ? bits + 1 : bits - 1;
    double odd;
    std::memcpy(&odd, &bits, sizeof odd);
    const uint64_t scaleBits = uint64_t(1023 + m) << 52;  // 2^m, m in [-151, 128]
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return float(odd * scale);
}
