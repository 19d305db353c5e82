#include "huge_pages.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

void adviseHugePages(void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t pageMask = kHugePageBytes - 1;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageMask) & ~pageMask;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~pageMask;
    if (begin < end)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* allocateHugePageBuffer(size_t bytes)
{
    if (bytes < kHugePageBytes)
        return ::operator new(bytes);
    // Whole pages, so that the last one is advised too; aligned_alloc wants a multiple of the alignment.
    const size_t rounded = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (rounded < bytes)
        throw std::bad_alloc();
    void* data = std::aligned_alloc(kHugePageBytes, rounded);
    if (!data)
        throw std::bad_alloc();
    adviseHugePages(data, rounded);
    return data;
}

void releaseHugePageBuffer(void* data, size_t bytes)
{
    if (bytes < kHugePageBytes)
        ::operator delete(data);
    else
        std::free(data);
}
