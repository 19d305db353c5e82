// zlibCompress against miniz's own compressor, on arbitrary bytes. Input: one
// control byte, then the data. Its low 4 bits choose the level (mostly the
// PNG writer's 8, also every other level that runs miniz's lazy or greedy
// compressor); with bit 4 set, the room is the stream's length less the top
// 3 bits' value (0 to 7 bytes short), else miniz's bound.
//
// Checked: the same stream byte for byte, or both failing.
#include <cstdint>
#include <cstring>
#include <vector>

#include <miniz.h>

#include "deflate.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned control = data[0];
    ++data;
    --size;
    static const int levels[16] = {8, 8, 8, 8, 8, 8, 2, 3, 4, 5, 6, 7, 9, 10, 11, -1};
    const int level = levels[control & 15];

    const mz_ulong bound = mz_compressBound(mz_ulong(size));
    std::vector<uint8_t> expected(bound);
    mz_ulong expectedLength = bound;
    FUZZ_CHECK(mz_compress2(expected.data(), &expectedLength, data, mz_ulong(size), level) == MZ_OK);
    size_t room = bound;
    bool fits = true;
    if (control & 16) {
        const mz_ulong shortBy = control >> 5;
        room = expectedLength > shortBy ? expectedLength - shortBy : 0;
        mz_ulong length = mz_ulong(room);
        fits = mz_compress2(expected.data(), &length, data, mz_ulong(size), level) == MZ_OK;
        FUZZ_CHECK(fits == (shortBy == 0));
    }

    std::vector<uint8_t> actual(room ? room : 1);
    const size_t actualLength = zlibCompress(data, size, actual.data(), room, level);
    if (!fits) {
        FUZZ_CHECK(actualLength == 0);
        return 0;
    }
    FUZZ_CHECK(actualLength == expectedLength);
    FUZZ_CHECK(memcmp(actual.data(), expected.data(), actualLength) == 0);
    return 0;
}
