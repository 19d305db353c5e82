// adler32.h - the zlib stream's Adler-32, summed as the bytes go by. Internal
// to the image core: stb_decode.cpp sums a PNG's inflated rows as stb copies
// them, formats/png.cpp as it unfilters them, deflate.cpp the stream it
// compresses.
#pragma once

#include <cstddef>
#include <cstdint>

// In a third of the time of the byte-at-a-time loop: 32 lanes of sums, each
// loop over them one the compiler turns into vector adds. Sums are reduced
// modulo 65521 every 5536 bytes, so they still fit 32 bits.
struct Adler32 {
    uint32_t a = 1, b = 0;

    void add(const uint8_t* p, size_t n)
    {
        const uint32_t kModulus = 65521;
        const size_t kLanes = 32, kBlock = 5536;
        while (n > 0) {
            size_t block = n < kBlock ? n : kBlock;
            n -= block;
            const size_t groups = block / kLanes;
            uint32_t sums[kLanes] = {}, earlier[kLanes] = {};  // per lane: its bytes, and the sums before each
            for (size_t g = 0; g < groups; ++g, p += kLanes) {
                for (size_t i = 0; i < kLanes; ++i)
                    earlier[i] += sums[i];
                for (size_t i = 0; i < kLanes; ++i)
                    sums[i] += p[i];
            }
            b += uint32_t(groups * kLanes) * a;
            for (size_t i = 0; i < kLanes; ++i) {
                a += sums[i];
                b += uint32_t(kLanes) * earlier[i] + uint32_t(kLanes - i) * sums[i];
            }
            for (block -= groups * kLanes; block > 0; --block) {
                a += *p++;
                b += a;
            }
            a %= kModulus;
            b %= kModulus;
        }
    }
    uint32_t value() const { return b << 16 | a; }
};
