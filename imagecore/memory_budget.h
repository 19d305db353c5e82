// memory_budget.h - whether the memory a file's decode and the work after it
// will need is there to be had, decided before anything is decoded (the need:
// loadPeakBytes, load_image.h).
//
// A file of a few hundred bytes can declare gigabytes of pixels. Past what the
// process may allocate an allocation fails, which the tools report; past what
// its cgroup or the machine holds, the kernel kills the whole run instead. So
// the need is estimated from the header and compared with the least of those.
#pragma once

#include <cstdint>

#include "platform.h"  // availableMemoryBytes, which the budget compares with

// Needs below this are taken as met without looking: the look reads a dozen
// small /proc and /sys files, which costs more than loading a small sprite
// (0.1 ms a file), and so small a need is not what exhausts a machine or a
// container that could start the tool.
const uint64_t kUncheckedPeakBytes = uint64_t(32) << 20;

// True when `peakBytes` is below kUncheckedPeakBytes or within availableMemoryBytes().
bool fitsMemoryBudget(uint64_t peakBytes);
