// rounded_exp.h - e^x rounded to the nearest float, the same on every platform.
//
// C libraries disagree in the last bit of expf (glibc's is not correctly
// rounded on some inputs the blur's kernel uses), and one bit of a weight can
// move a mask pixel. This one is the exact value rounded to nearest for every
// float input, from IEEE double arithmetic alone (no C library call), so the
// masks do not depend on the C library. bench/expf_check.cpp compares it with a
// high-precision reference on all 2^32 floats.
#pragma once

// e^x rounded to the nearest float: +inf where that overflows, +0 where it is
// below half the smallest subnormal, NaN for NaN. About 14 ns a call on x86-64.
float roundedExp(float x);
