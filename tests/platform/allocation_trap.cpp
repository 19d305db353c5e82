// Replaces the global operator new and delete of the whole test program; the
// plain and array forms are enough, as the nothrow ones call them.
#include "allocation_trap.h"

#include <cstdlib>
#include <new>

namespace {

long gUntilTrap = -1;
long gAllocations = 0;
void (*gAction)(void*) = nullptr;  // none: the trap throws
void* gContext = nullptr;

void* allocate(std::size_t size)
{
    ++gAllocations;
    if (gUntilTrap >= 0 && gUntilTrap-- == 0) {
        if (!gAction)
            throw std::bad_alloc();
        gAction(gContext);  // the trap is spent, so the action's own allocations go through
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void setTrap(long n, void (*action)(void*), void* context)
{
    gUntilTrap = n;
    gAction = action;
    gContext = context;
    gAllocations = 0;
}

}  // namespace

void failAllocation(long n)
{
    setTrap(n, nullptr, nullptr);
}

void actAtAllocation(long n, void (*action)(void*), void* context)
{
    setTrap(n, action, context);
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
