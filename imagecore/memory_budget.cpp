/*
 * Admits small peaks unmeasured and checks larger ones against available memory.
 */
#include "memory_budget.h"

bool fitsMemoryBudget(uint64_t peakBytes)
{
    // A peak of 0 (no declared image) passes.
    return peakBytes < kUncheckedPeakBytes || peakBytes <= availableMemoryBytes();
}
