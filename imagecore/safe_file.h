// safe_file.h - whole-file reads and all-or-nothing file replacement.
//
// Asset pipelines rewrite thousands of files in place; a crash, a full disk or
// a file-size limit must never leave a half-written file where a good one was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the whole regular file at `path` into `bytes`. False when it cannot be
// opened or read, is not a regular file, or is longer than `maxBytes`; `bytes`
// is then unspecified. May throw std::bad_alloc.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes);

// Replaces the file at `path` with `size` bytes of `data`. The bytes go to a new
// temporary file beside the real target (a symbolic link is followed, and stays
// a link); every write, the sync and the close are checked, and only then is
// the temporary renamed over the target. An existing target keeps its
// permission bits (and, where allowed, its owner). False when anything fails:
// the temporary is removed and any file at `path` is byte for byte as it was.
// A target that exists but cannot be opened for writing, or is a directory,
// fails without being touched. A non-regular target (a device, a FIFO) has
// nothing to lose and is written directly.
bool replaceFileSafely(const char* path, const void* data, size_t size);
