#include "number_text.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// White space as the C locale's isspace defines it.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Skips white space and an optional sign; true when the sign was '-'.
bool skipWhiteSpaceAndSign(const char*& p)
{
    while (isWhiteSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    return negative;
}

// The end of the decimal or hex (past "0x") number at p: digits with an
// optional point, then an exponent (e or p, an optional sign, digits) where one
// is complete. from_chars is handed exactly this much, since its hex reading
// (libstdc++ 12) would also take "p+-3" for an exponent of -3.
const char* numberEnd(const char* p, bool hex)
{
    bool (*const isMantissaDigit)(char) = hex ? isHexDigit : isDigit;
    while (isMantissaDigit(*p))
        ++p;
    if (*p == '.') {
        ++p;
        while (isMantissaDigit(*p))
            ++p;
    }
    if ((*p | 0x20) == (hex ? 'p' : 'e')) {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (isDigit(*exponent)) {
            while (isDigit(*exponent))
                ++exponent;
            p = exponent;
        }
    }
    return p;
}

// Whether the number from_chars matched in [first, last) and found beyond the
// double range is at least 1 (it overflowed) rather than below it (it
// underflowed). Out of range means about 2^1024 or more, or below 2^-1075, so the
// order of magnitude from the digits' position and the exponent, to within a
// digit, decides.
bool exceedsOne(const char* first, const char* last, bool hex)
{
    const int digitBits = hex ? 4 : 1;  // the exponent counts bits for hex, decimal digits otherwise
    const char exponentMark = hex ? 'p' : 'e';
    int64_t order = 0;  // digits before the point from the first non-zero one; negative: zeros after it
    bool seenNonZero = false, afterPoint = false;
    const char* p = first;
    for (; p < last && (*p | 0x20) != exponentMark; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero && *p == '0') {
            if (afterPoint)
                --order;
        } else {
            seenNonZero = true;
            if (!afterPoint)
                ++order;
        }
    }
    int64_t exponent = 0;
    if (p < last) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        constexpr int64_t kEnough = int64_t(1) << 40;  // far past any double, and far from overflow
        for (; p < last && exponent < kEnough; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return order * digitBits + exponent > 0;
}

}  // namespace

double readReal(const char* text)
{
    const char* p = text;
    const bool negative = skipWhiteSpaceAndSign(p);
    // from_chars takes neither a "0x" prefix nor a '+', and a '-' only where
    // the text would have a second sign; after "0x" it would also read a sign,
    // "inf" and "nan", where glibc reads only the "0".
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
                     (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])));
    if (hex)
        p += 2;
    else if (*p == '-')
        return 0.0;
    // Numbers end where their grammar does; "inf" and "nan(...)" are left to from_chars.
    const char* end = hex || isDigit(*p) || *p == '.' ? numberEnd(p, hex) : p + std::strlen(p);
    double magnitude = 0.0;
    const std::from_chars_result read =
        std::from_chars(p, end, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
    if (read.ec == std::errc::invalid_argument)
        return 0.0;
    if (read.ec == std::errc::result_out_of_range)
        magnitude = exceedsOne(p, read.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

int32_t readInteger(const char* text)
{
    const char* p = text;
    const bool negative = skipWhiteSpaceAndSign(p);
    const char* digits = p;
    while (isDigit(*p))
        ++p;
    uint64_t magnitude = 0;
    if (std::from_chars(digits, p, magnitude).ec == std::errc::result_out_of_range)
        magnitude = std::numeric_limits<uint64_t>::max();
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (magnitude > limit)
        magnitude = limit;
    // Two's complement: the negation and the cut to 32 bits are taken modulo 2^64 and 2^32.
    const uint32_t low = uint32_t(negative ? 0 - magnitude : magnitude);
    return low <= uint32_t(std::numeric_limits<int32_t>::max()) ? int32_t(low)
                                                                : int32_t(low - 0x80000000u) - 0x7FFFFFFF - 1;
}
