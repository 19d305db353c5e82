// memory_budget.h - whether the memory a file's decode and the work after it
// will need is there to be had, decided before anything is decoded.
//
// A file of a few hundred bytes can declare gigabytes of pixels. Past what the
// process may allocate an allocation fails, which the tools report; past what
// its cgroup or the machine holds, the kernel kills the whole run instead. So
// the need is estimated from the header and compared with the least of those.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rgba_image.h"

// Bytes this process can still get: the least of what its address-space limit
// (RLIMIT_AS) leaves above what is mapped, what its cgroup's memory limit
// leaves above its usage (cgroup v2 or v1, every level up to the root), and
// the memory the system reports available. UINT64_MAX when nothing limits it.
uint64_t availableMemoryBytes();

// Needs below this are taken as met without looking: the look reads a dozen
// small /proc and /sys files, which costs more than loading a small sprite
// (0.1 ms a file), and so small a need is not what exhausts a machine or a
// container that could start the tool.
const uint64_t kUncheckedPeakBytes = uint64_t(32) << 20;

// True when `peakBytes` is below kUncheckedPeakBytes or within availableMemoryBytes().
bool fitsMemoryBudget(uint64_t peakBytes);

// The most memory loading `file` and then the caller's work will hold at once:
// the file, the decoder's buffers and the pixel array while decoding, or
// options.peakWorkBytes for the declared sides after it, whichever is larger.
// 0 when no header declares sides the decoder would go on to allocate for
// (the decode then fails, or the format has none to read).
uint64_t loadPeakBytes(const uint8_t* file, size_t size, const LoadOptions& options);
