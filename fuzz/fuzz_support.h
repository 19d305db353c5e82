// fuzz_support.h - what the fuzz targets share: a scratch directory of their
// own, and a failure that libFuzzer reports with the input that caused it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Aborts, so libFuzzer saves the input as a crash, when an invariant fails.
#define FUZZ_CHECK(condition)                                                      \
    do {                                                                           \
        if (!(condition)) {                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                               \
        }                                                                          \
    } while (0)

// A private directory under $TMPDIR (or /tmp) for the files a target writes,
// made on first use; parallel fuzzing processes each get their own.
inline const std::string& scratchDirectory()
{
    static const std::string path = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/imagetools-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            perror("mkdtemp");
            abort();
        }
        return pattern;
    }();
    return path;
}

// Packs four bytes into the core's pixel layout (red in bits 0-7).
inline uint32_t pixelFromBytes(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
