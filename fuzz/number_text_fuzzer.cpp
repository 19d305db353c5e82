// maskforge's command-line numbers (readReal, readInteger) on arbitrary text,
// against glibc's own strtod and atoi where the build runs on glibc. Input: the
// argument's bytes, cut at the first NUL as the command line would.
//
// Checked on glibc: readReal gives strtod's double bit for bit (a NaN by its
// sign alone), readInteger gives atoi's int. Elsewhere the readers just run.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const double real = readReal(text.c_str());
    const int32_t integer = readInteger(text.c_str());
#ifdef __GLIBC__
    const double expected = strtod(text.c_str(), nullptr);
    if (std::isnan(expected))
        FUZZ_CHECK(std::isnan(real) && std::signbit(real) == std::signbit(expected));
    else
        FUZZ_CHECK(memcmp(&real, &expected, sizeof real) == 0);
    FUZZ_CHECK(integer == atoi(text.c_str()));
#else
    (void)real;
    (void)integer;
#endif
    return 0;
}
