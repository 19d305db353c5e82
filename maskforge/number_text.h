// number_text.h - the command line's numbers, read the same on every platform.
//
// C libraries read numbers differently (msvcrt's atof knows neither inf, nan
// nor hex floats, and its atoi overflows differently), so maskforge reads its
// arguments with these: glibc's atof and atoi results, from portable code
// (std::from_chars does the rounding).
#pragma once

#include <cstdint>

// The number at the start of `text`, as glibc's atof reads it: white space,
// an optional sign, then a decimal number with an optional e exponent, a hex
// one ("0x", hex digits with an optional point, an optional p exponent), "inf",
// "infinity", "nan" or "nan(letters, digits, _)", letters in any case. The
// rest of the text is ignored. Rounded to the nearest double; beyond the
// double range +-inf, below it +-0; text without a number gives 0.
double readReal(const char* text);

// The integer at the start of `text`, as glibc's atoi reads it with a 64-bit
// long: white space, an optional sign, decimal digits, the rest ignored. The
// value is saturated to 64 bits and then wrapped to 32 (4294967297 gives 1,
// 9223372036854775808 gives -1); text without digits gives 0.
int32_t readInteger(const char* text);
