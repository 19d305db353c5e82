// roundedExp on the inputs where rounding is hardest. Every float is checked
// against a high-precision reference by bench/expf_check.cpp; the expected
// values here are e^x rounded to nearest in 300-bit arithmetic
// (bench/expf_reference.py check).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "rounded_exp.h"

namespace {

uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct Case {
    float x, expected;
};

void expectRounded(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(bitsOf(roundedExp(cases[i].x)), bitsOf(cases[i].expected))
            << std::hexfloat << "e^" << cases[i].x << ": " << roundedExp(cases[i].x) << ", expected "
            << cases[i].expected;
}

}  // namespace

TEST(RoundedExp, InputsWhoseExpIsClosestToARoundingBoundary)
{
    // The closest of all 2^32 floats (2^-52.6 relative from a boundary), then
    // the next ones, inside the kernel's range [-104, 0] and above it.
    const Case cases[] = {
        {-0x1.d2259ap+3f, 0x1.fa6636p-22f}, {-0x1.e1dbe2p-8f, 0x1.fc3fd2p-1f}, {-0x1.c1c4b8p-10f, 0x1.ff1f4ep-1f},
        {-0x1p-25f, 0x1p+0f},               {-0x1.548c34p-7f, 0x1.fab4dcp-1f}, {-0x1.6e1ddp-8f, 0x1.fd25dp-1f},
        {-0x1.7acc62p+3f, 0x1.e51c66p-18f}, {-0x1.71e81ep-6f, 0x1.f491e8p-1f}, {-0x1.f02a66p+1f, 0x1.53997p-6f},
        {-0x1.7f4296p+0f, 0x1.ca4b1p-3f},   {-0x1.edfb24p-1f, 0x1.8633c4p-2f}, {-0x1.705ce4p+1f, 0x1.ccda4ep-5f},
        {0x1.fdff02p-17f, 0x1.0001p+0f},    {0x1.62b666p+1f, 0x1.ff48fap+3f},  {0x1.036492p+1f, 0x1.e59a28p+2f},
        {0x1.112856p+6f, 0x1.6f498ap+98f},  {0x1.97f0f6p+4f, 0x1.b8a17cp+36f}, {0x1p-24f, 0x1.000002p+0f},
    };
    expectRounded(cases, std::size(cases));
}

TEST(RoundedExp, KernelInputsWhereGlibcExpfIsOneUlpOff)
{
    // -(x * x) / (2 sigma^2) in float for taps of kernels users ask for: offset
    // 37 at sigma 6, 20 at 9.875, 17 at 62, 9 at 47.375 and so on. glibc's expf
    // returns the float on the other side of the boundary for each of them.
    const Case cases[] = {
        {-0x1.3038e4p+4f, 0x1.7bb5e4p-28f}, {-0x1.07e91cp+4f, 0x1.26cce4p-24f}, {-0x1.0e4922p+1f, 0x1.efcb1ep-4f},
        {-0x1.0685a4p+1f, 0x1.0765d8p-3f},  {-0x1.7bc72p-1f, 0x1.e7b56ap-2f},   {-0x1.4a2958p-1f, 0x1.0cab1cp-1f},
        {-0x1.870f34p-2f, 0x1.5d797ap-1f},  {-0x1.2a819ap-4f, 0x1.dc039p-1f},   {-0x1.822294p-5f, 0x1.e86d2ep-1f},
        {-0x1.33f226p-5f, 0x1.ed1c52p-1f},  {-0x1.27a62ap-6f, 0x1.f6d804p-1f},  {-0x1.f1f2eep-7f, 0x1.f84742p-1f},
    };
    expectRounded(cases, std::size(cases));
}

TEST(RoundedExp, EndsOfTheRangeAndSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 1.0f},
        {-0.0f, 1.0f},
        {0x1p-149f, 1.0f},
        {-0x1p-149f, 1.0f},
        {-0x1p-24f, 0x1.fffffep-1f},
        {1.0f, 0x1.5bf0a8p+1f},
        {-1.0f, 0x1.78b564p-2f},
        {0x1.62e42ep+6f, 0x1.ffff08p+127f},  // the largest input with a finite result
        {0x1.62e43p+6f, inf},
        {89.0f, inf},
        {3e38f, inf},
        {inf, inf},
        {-0x1.5d589ep+6f, 0x1.00004cp-126f},  // the last normal result
        {-0x1.5d58ap+6f, 0x1.ffff98p-127f},   // the first subnormal one
        {-100.0f, 0x1.bp-145f},
        {-0x1.9fe368p+6f, 0x1p-149f},  // the last input with a non-zero result
        {-0x1.9fe36ap+6f, 0.0f},
        {-104.0f, 0.0f},
        {-3e38f, 0.0f},
        {-inf, 0.0f},
    };
    expectRounded(cases, std::size(cases));
    EXPECT_TRUE(std::isnan(roundedExp(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(roundedExp(-std::numeric_limits<float>::quiet_NaN())));
}
