// huge_pages.h - large working buffers backed by 2 MiB pages where the kernel
// offers them on request (transparent huge pages in "madvise" mode). Code
// that visits a buffer of tens of megabytes at scattered places spends much of
// its time on TLB misses with 4 KiB pages; with 2 MiB pages a few hundred
// entries cover it. A request the kernel declines changes nothing but speed.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// The huge page size on x86-64 and most arm64 kernels. Buffers below it are
// not worth a whole page (nor the alignment's address space).
const size_t kHugePageBytes = size_t(2) << 20;

// Asks for huge pages over the whole 2 MiB pages inside [data, data + bytes).
// Takes effect for pages not yet touched; best effort, no result.
void adviseHugePages(void* data, size_t bytes);

// Returns `bytes` of uninitialised storage, 2 MiB-aligned with huge pages
// advised from `kHugePageBytes` up, plain operator new below (and for every
// size under AddressSanitizer, so that overruns stay visible); release it with
// releaseHugePageBuffer and the same `bytes`. Throws std::bad_alloc.
void* allocateHugePageBuffer(size_t bytes);
void releaseHugePageBuffer(void* data, size_t bytes);

// An array of `count` uninitialised T in such a buffer, released with it.
struct HugePageRelease {
    size_t bytes = 0;
    void operator()(void* data) const { releaseHugePageBuffer(data, bytes); }
};
template <typename T>
using HugePageArray = std::unique_ptr<T[], HugePageRelease>;

template <typename T>
HugePageArray<T> makeHugePageArray(size_t count)
{
    if (count > size_t(-1) / sizeof(T))
        throw std::bad_array_new_length();
    return HugePageArray<T>(static_cast<T*>(allocateHugePageBuffer(count * sizeof(T))), HugePageRelease{count * sizeof(T)});
}

// A standard allocator over those buffers, for the vectors that grow large.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateHugePageBuffer(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { releaseHugePageBuffer(p, n * sizeof(T)); }
};

template <typename T, typename U>
bool operator==(const HugePageAllocator<T>&, const HugePageAllocator<U>&)
{
    return true;
}
template <typename T, typename U>
bool operator!=(const HugePageAllocator<T>&, const HugePageAllocator<U>&)
{
    return false;
}
