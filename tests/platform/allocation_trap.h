// allocation_trap.h - the platform tests' own operator new
// (allocation_trap.cpp), which springs a trap at one chosen allocation: it
// throws std::bad_alloc there, or runs an action just before it, so that
// every allocation of an operation can be made to fail, or be the moment
// something else happens, in turn.
#pragma once

// Makes allocation number `n` from now (0 the very next) throw
// std::bad_alloc; every other goes through. A negative `n` sets no trap.
void failAllocation(long n);

// Runs `action(context)` just before allocation number `n` from now, which
// then goes through as every other does. The action may allocate itself.
void actAtAllocation(long n, void (*action)(void*), void* context);

// The allocations since the trap was set, the one it sprang at included.
long allocationsSinceArmed();
