// failing_new.h - the platform tests' own operator new (failing_new.cpp),
// which throws std::bad_alloc at one chosen allocation, so that every
// allocation of an operation can be made to fail in turn.
#pragma once

// Makes allocation number `n` from now (0 the very next) throw
// std::bad_alloc; every other goes through. A negative `n` fails none.
void failAllocation(long n);

// The allocations since the last failAllocation, the one that failed included.
long allocationsSinceArmed();
