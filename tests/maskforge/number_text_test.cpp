// The command line's numbers: glibc's atof and atoi results on every platform.
// The expected values are glibc's (strtod and atoi); where the tests run
// against glibc they are compared with it as well.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "number_text.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bit for bit, so that -0.0 and 0.0 differ; NaNs by their sign only (glibc
// keeps a "nan(...)" payload, which nothing reads).
bool sameReal(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(ReadReal, ReadsWhatGlibcAtofReads)
{
    struct Case {
        std::string text;
        double expected;
    };
    std::vector<Case> cases = {
        // White space, signs and text that is no number.
        {" 1.5", 0x1.8p+0}, {"\t\n\v\f\r 2", 0x1p+1}, {"\xa0" "3", 0x0p+0}, {"+1", 0x1p+0}, {"-1", -0x1p+0},
        {"+-1", 0x0p+0}, {"-+1", 0x0p+0}, {"--1", 0x0p+0}, {"- 1", 0x0p+0}, {"+", 0x0p+0}, {"-", 0x0p+0},
        {"", 0x0p+0}, {"-0", -0x0p+0}, {"+0", 0x0p+0}, {"-0.0e5", -0x0p+0}, {"zero", 0x0p+0}, {"1,5", 0x1p+0},
        // Decimal numbers, exponents and what ends them.
        {"0.5", 0x1p-1}, {".5", 0x1p-1}, {"5.", 0x1.4p+2}, {".", 0x0p+0}, {"-.", 0x0p+0}, {"1e3", 0x1.f4p+9},
        {"1E3", 0x1.f4p+9}, {"1e+3", 0x1.f4p+9}, {"1e-3", 0x1.0624dd2f1a9fcp-10}, {"1e", 0x1p+0}, {"1e+", 0x1p+0},
        {"1e-x", 0x1p+0}, {"e3", 0x0p+0}, {"12abc", 0x1.8p+3}, {"1.5.5", 0x1.8p+0}, {"0.75", 0x1.8p-1},
        {"0.21", 0x1.ae147ae147ae1p-3},
        // The ends of the double range and rounding, long digit strings among them.
        {"3.4028235e38", 0x1.fffffe54daff8p+127}, {"3.4028236e38", 0x1.ffffff514a7bcp+127},
        {"1e39", 0x1.78287f49c4a1dp+129}, {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
        {"1.7976931348623158e308", 0x1.fffffffffffffp+1023}, {"1.7976931348623159e308", kInf}, {"1e309", kInf},
        {"-1e309", -kInf}, {"1e400", kInf}, {"1e-300", 0x1.56e1fc2f8f359p-997}, {"1e-310", 0x0.012688b70e62bp-1022},
        {"4.9e-324", 0x0.0000000000001p-1022}, {"2.5e-324", 0x0.0000000000001p-1022},
        {"2.4703282292062327e-324", 0x0p+0}, {"2.4703282292062328e-324", 0x0.0000000000001p-1022}, {"1e-400", 0x0p+0},
        {"-1e-400", -0x0p+0}, {"0e999999", 0x0p+0}, {"0.0000001e-400", 0x0p+0}, {"1e99999999999999999999", kInf},
        {"1e-99999999999999999999", 0x0p+0}, {"-1e-99999999999999999999", -0x0p+0},
        {"0.00000000000000000001e329", kInf}, {"1000000000000000000000e-330", 0x0.0b8157268fdafp-1022},
        {"9007199254740993", 0x1p+53}, {"9007199254740993.00000000000000000001", 0x1.0000000000001p+53},
        {"9007199254740992.99999999999999999999", 0x1p+53}, {"9007199254740995", 0x1.0000000000002p+53},
        {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
        // Hex numbers; after "0x" without a hex digit only the "0" is read.
        {"0x10", 0x1p+4}, {"0X10", 0x1p+4}, {"0x1p3", 0x1p+3}, {"0x1P-3", 0x1p-3}, {"0x.8", 0x1p-1},
        {"0x1.8p1", 0x1.8p+1}, {"0xABCDEFp0", 0x1.579bdep+23}, {"0xabcdef.8p-4", 0x1.579bdfp+19}, {"0x", 0x0p+0},
        {"0xg", 0x0p+0}, {"0x.", 0x0p+0}, {"0x.p1", 0x0p+0}, {"0x1p", 0x1p+0}, {"0x1p+", 0x1p+0}, {"0x1p-x", 0x1p+0},
        {"0x-1", 0x0p+0}, {"0x+1", 0x0p+0}, {"0xinf", 0x0p+0}, {"0xnan", 0x0p+0}, {"-0x10", -0x1p+4},
        {"+0x10", 0x1p+4}, {" 0x10", 0x1p+4}, {"-0x", -0x0p+0}, {"0x1p1023", 0x1p+1023}, {"0x1p1024", kInf},
        {"0x1.fffffffffffffp1023", 0x1.fffffffffffffp+1023}, {"0x1.fffffffffffff8p1023", kInf},
        {"0x1.fffffffffffff7p1023", 0x1.fffffffffffffp+1023}, {"0x1p-1074", 0x0.0000000000001p-1022},
        {"0x1p-1075", 0x0p+0}, {"0x1.8p-1075", 0x0.0000000000001p-1022}, {"0x1p-1076", 0x0p+0},
        {"-0x1p-1076", -0x0p+0}, {"0x0.0000000000001p-1022", 0x0.0000000000001p-1022}, {"0x1p99999999999", kInf},
        {"0x1p-99999999999", 0x0p+0}, {"0x0000000000000000000001p0", 0x1p+0}, {"0x1.00000000000008p0", 0x1p+0},
        {"0x1.00000000000008000001p0", 0x1.0000000000001p+0}, {"0x1.00000000000018p0", 0x1.0000000000002p+0},
        {"0x1e", 0x1.ep+4}, {"0x1e+5", 0x1.ep+4}, {"0x.0000000000000000001p-1000", 0x0p+0},
        {"0x10000000000000000000p1000", kInf},
        // An exponent with two signs is no exponent (libstdc++ 12's hex from_chars takes it for one).
        {"0x1p+-3", 0x1p+0}, {"0x1p-+3", 0x1p+0}, {"0x1.fffffffffffff8p+-1023", 0x1p+1},
        {"0x.f4f4p+-123+-]1", 0x1.e9e8p-1}, {"1e+-5", 0x1p+0},
        // Infinities and NaNs, in any case.
        {"inf", kInf}, {"INF", kInf}, {"-inf", -kInf}, {"+inf", kInf}, {"Infinity", kInf}, {"-INFINITY", -kInf},
        {"infinit", kInf}, {"infinityy", kInf}, {"infx", kInf}, {"in", 0x0p+0}, {"i", 0x0p+0}, {"nan", kNaN},
        {"NAN", kNaN}, {"-nan", -kNaN}, {"+nan", kNaN}, {"nan(abc)", kNaN}, {"nan(123)", kNaN}, {"nan()", kNaN},
        {"nan(", kNaN}, {"nan(a-b)", kNaN}, {"nan(_Z9)", kNaN}, {"nanx", kNaN}, {"na", 0x0p+0}, {" -Inf", -kInf},
        {"\t+NaN(0x1f)", kNaN},
    };
    // Digit strings longer than any buffer a parser might keep.
    const std::string zeros(400, '0');
    cases.push_back({"0." + zeros + "1e400", 0.1});
    cases.push_back({"1" + zeros + "e-400", 1.0});
    cases.push_back({"1" + zeros, kInf});
    cases.push_back({"0x0." + zeros + "1p1601", 0x1p-3});
    for (const Case& c : cases) {
        EXPECT_TRUE(sameReal(readReal(c.text.c_str()), c.expected))
            << std::hexfloat << '"' << c.text << "\": " << readReal(c.text.c_str()) << ", expected " << c.expected;
#ifdef __GLIBC__
        EXPECT_TRUE(sameReal(strtod(c.text.c_str(), nullptr), c.expected)) << "glibc reads \"" << c.text << '"';
#endif
    }
}

TEST(ReadInteger, ReadsWhatGlibcAtoiReads)
{
    struct Case {
        const char* text;
        int32_t expected;
    } const cases[] = {
        {"", 0}, {"0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42}, {" \t\n42", 42}, {"42abc", 42}, {"4.9", 4},
        {"1e3", 1}, {"0x10", 0}, {"--1", 0}, {"+-1", 0}, {"- 1", 0}, {"+", 0}, {"-", 0}, {"-0", 0},
        {"2147483647", 2147483647}, {"2147483648", -2147483648}, {"-2147483648", -2147483648},
        {"-2147483649", 2147483647}, {"4294967295", -1}, {"4294967296", 0}, {"4294967297", 1}, {"-4294967297", -1},
        {"9223372036854775807", -1}, {"9223372036854775808", -1}, {"-9223372036854775808", 0},
        {"-9223372036854775809", 0}, {"99999999999999999999", -1}, {"18446744073709551616", -1},
        {"000000000000000000000000000042", 42}, {"\xa0" "5", 0}, {"\v-7", -7}, {"12345678901234567890123", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readInteger(c.text), c.expected) << '"' << c.text << '"';
#ifdef __GLIBC__
        EXPECT_EQ(atoi(c.text), c.expected) << "glibc reads \"" << c.text << '"';
#endif
    }
}
