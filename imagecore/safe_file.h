// safe_file.h - whole-file reads and all-or-nothing file replacement.
//
// Asset pipelines rewrite thousands of files in place; a crash, a full disk or
// a file-size limit must never leave a half-written file where a good one was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes read first when the caller checks a file's start before reading it
// whole: enough for every signature and fixed header the core recognises.
const size_t kPrefixBytes = 64;

// Answers whether a file starting with `size` bytes at `data` is worth reading on.
using PrefixCheck = bool (*)(const uint8_t* data, size_t size);

// Reads the whole regular file at `path` into `bytes`. The file is opened
// without blocking and refused before any read when it is not a regular file
// (a FIFO, a device or a directory), or is longer than `maxBytes`. With a
// `prefixAccepted` check, its first kPrefixBytes (all of a shorter file) are
// read and checked before the rest. False when anything is refused or cannot
// be opened or read; `bytes` is then unspecified. May throw std::bad_alloc.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes,
                   PrefixCheck prefixAccepted = nullptr);

// Replaces the file at `path` with `size` bytes of `data`. The bytes go to a new
// temporary file beside the real target (a symbolic link is followed, and stays
// a link); every write, the sync and the close are checked, and only then is
// the temporary renamed over the target. An existing target keeps its
// permission bits and, where allowed, its owner and extended attributes (so
// its POSIX ACLs). SIGINT, SIGTERM or SIGHUP while the temporary exists remove
// it and then end the process as the signal would have (one that is ignored
// stays ignored). False when anything fails:
// the temporary is removed and any file at `path` is byte for byte as it was.
// A target that exists but cannot be opened for writing, or is a directory,
// fails without being touched. A non-regular target (a device, a FIFO) has
// nothing to lose and is written directly.
bool replaceFileSafely(const char* path, const void* data, size_t size);
