#include "huge_pages.h"

#include <cstdint>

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

namespace {

// Under AddressSanitizer every buffer comes from the heap, whose guard zones
// catch an overrun that the slack of a page mapping would hide.
#if defined(__SANITIZE_ADDRESS__)
const bool kHeapOnly = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kHeapOnly = true;
#else
const bool kHeapOnly = false;
#endif
#else
const bool kHeapOnly = false;
#endif

bool fromHeap(size_t bytes)
{
    return kHeapOnly || bytes < kHugePageBytes;
}

size_t wholeHugePages(size_t bytes)
{
    return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

}  // namespace

// Mapped directly rather than taken from the heap: a released buffer goes
// back to the system at once, where a heap would keep its huge pages
// resident for whatever it hands out next.
void* allocateHugePageBuffer(size_t bytes)
{
    if (fromHeap(bytes))
        return ::operator new(bytes);
    const size_t rounded = wholeHugePages(bytes);
    if (rounded < bytes || rounded + kHugePageBytes < rounded)
        throw std::bad_alloc();
    // One page more than needed, so that an aligned run lies inside; the rest is unmapped.
    const size_t mapped = rounded + kHugePageBytes;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (begin + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > begin)
        munmap(map, aligned - begin);
    if (begin + mapped > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), begin + mapped - (aligned + rounded));
    void* data = reinterpret_cast<void*>(aligned);
    adviseHugePages(data, rounded);
    return data;
}

void releaseHugePageBuffer(void* data, size_t bytes)
{
    if (fromHeap(bytes))
        ::operator delete(data);
    else
        munmap(data, wholeHugePages(bytes));
}
