// fuzz_support.h - what the fuzz targets share: a scratch directory of their
// own, a failure that libFuzzer reports with the input that caused it, and
// control over what fresh memory holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_WITH_ASAN 1
#endif
#endif
#ifdef FUZZ_WITH_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#else
#include <malloc.h>
#endif

// Aborts, so libFuzzer saves the input as a crash, when an invariant fails.
#define FUZZ_CHECK(condition)                                                      \
    do {                                                                           \
        if (!(condition)) {                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                               \
        }                                                                          \
    } while (0)

// A private directory under $TMPDIR (or /tmp) for the files a target writes,
// made on first use; parallel fuzzing processes each get their own. It goes,
// with what is in it, when the process exits (libFuzzer at the end of its
// time or runs, the replay program when it returns); a process that ends on
// a finding leaves it.
inline const std::string& scratchDirectory()
{
    struct Scratch {
        std::string path;
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/imagetools-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            perror("mkdtemp");
            abort();
        }
        return Scratch{pattern};
    }();
    return scratch.path;
}

// Packs four bytes into the core's pixel layout (red in bits 0-7).
inline uint32_t pixelFromBytes(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

namespace fuzz_detail {
inline uint8_t freshPattern = 0;
#ifdef FUZZ_WITH_ASAN
inline void fillFreshBlock(const volatile void* block, size_t size)
{
    if (freshPattern)
        memset(const_cast<void*>(block), freshPattern, size);
}
inline void ignoreFreedBlock(const volatile void*) {}  // the sanitizer takes both hooks or neither
#endif
}  // namespace fuzz_detail

// From now on every heap block handed out is filled with `pattern` (with
// AddressSanitizer, through its allocation hook) or with its complement (with
// glibc's malloc, M_PERTURB); 0 stops filling. Under valgrind neither applies,
// and memcheck reports any read of such memory itself.
inline void setFreshMemoryPattern(uint8_t pattern)
{
#ifdef FUZZ_WITH_ASAN
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(fuzz_detail::fillFreshBlock, fuzz_detail::ignoreFreedBlock) != 0;
    if (!installed) {
        fprintf(stderr, "cannot install the allocation hook\n");
        abort();
    }
    fuzz_detail::freshPattern = pattern;
#elif defined(M_PERTURB)
    mallopt(M_PERTURB, pattern);
#else
    (void)pattern;
#endif
}

// Fills 256 KiB of the stack below the caller's frame with `pattern`, where
// the frames of the caller's next call will lie.
__attribute__((noinline)) inline void fillStackBelow(uint8_t pattern)
{
    volatile uint8_t area[256 * 1024];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = pattern;
}
