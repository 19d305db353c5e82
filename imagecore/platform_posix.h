// platform_posix.h - what the POSIX memory probe (platform_posix_memory.cpp,
// standard C++ reading the kernel's files) asks of the system, from
// platform_posix.cpp. Internal to the POSIX platform layer.
#pragma once

#include <cstdint>

// The process's address-space limit (RLIMIT_AS) in bytes; UINT64_MAX when
// there is none or it cannot be read.
uint64_t addressSpaceLimitBytes();

// The size of a memory page in bytes.
uint64_t pageSizeBytes();
