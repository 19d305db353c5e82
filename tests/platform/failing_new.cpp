// Replaces the global operator new and delete of the whole test program; the
// plain and array forms are enough, as the nothrow ones call them.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {

long gUntilFailure = -1;
long gAllocations = 0;

void* allocate(std::size_t size)
{
    ++gAllocations;
    if (gUntilFailure >= 0 && gUntilFailure-- == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void failAllocation(long n)
{
    gUntilFailure = n;
    gAllocations = 0;
}

long allocationsSinceArmed()
{
    return gAllocations;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
