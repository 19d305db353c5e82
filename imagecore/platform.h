// platform.h - everything the tools ask of the operating system, behind one
// small layer: platform_posix.cpp (Linux, and other POSIX systems) or
// platform_win32.cpp (Windows), chosen by the build. Nothing else in the
// project includes a system header.
//
// Paths are UTF-8 byte strings everywhere; the Windows implementation turns
// them into UTF-16 only at its system calls. Nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Makes the console program's arguments and standard output the same on every
// system: `argv` in UTF-8 (Windows hands main the ANSI code page's text, in
// which most names cannot be spelled) and standard output binary, so that "\n"
// is written as "\n". Call first thing in main; a no-op on POSIX.
void prepareConsole(int& argc, char**& argv);

// Bytes read first when the caller checks a file's start before reading it
// whole: enough for every signature and fixed header the core recognises.
const size_t kPrefixBytes = 64;

// Answers whether a file starting with `size` bytes at `data` is worth reading on.
using PrefixCheck = bool (*)(const uint8_t* data, size_t size);

// One version of one file, as it was read: what tells a save that the file
// it would replace is no longer the one the caller read. POSIX: device, inode,
// size and modification time in nanoseconds; Windows: volume serial number,
// file index, size and last write time in 100-nanosecond ticks.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;
};

// What readWholeFile did.
enum class ReadResult {
    read,             // `bytes` holds the whole file
    cannotRead,       // not opened, not a regular file, too long, or a read failed
    refusedByPrefix,  // the prefix check refused the file's start
};

// Reads the whole regular file at `path` into `bytes`. The file is opened
// without blocking and refused before any read when it is not a regular file
// (a FIFO, a device or a directory), or is longer than `maxBytes`. With a
// `prefixAccepted` check, its first kPrefixBytes (all of a shorter file) are
// read and checked before the rest. With `identity`, it is set to the opened
// file's when the result is `read`. Unless the result is `read`, `bytes` is
// unspecified. May throw std::bad_alloc.
ReadResult readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes,
                         PrefixCheck prefixAccepted = nullptr, FileIdentity* identity = nullptr);

// Replaces the file at `path` with `size` bytes of `data`, all or nothing.
// The bytes go to a new temporary file in the real target's directory (a
// symbolic link is followed, and stays a link); every write, the flush to disk
// and the close are checked, and only then is the temporary swapped in, in one
// step, over the target. An existing target keeps its permissions: on POSIX
// its mode and, where allowed, its owner and extended attributes (its ACL
// among them; a file without an ACL gets none from the directory's default
// ACL); on Windows its attributes and ACL. Every catchable signal that would
// end the process (Ctrl+C or a closed console on Windows) while the temporary
// exists removes it first and then ends the process as it would have; an
// ignored signal stays ignored. False when anything fails: the temporary is
// removed and any file at `path` is byte for byte as it was. A target that
// exists but cannot be opened for writing (on Windows also one that another
// program holds open without sharing it for reading, writing and deletion),
// or is a directory, fails without being touched and with nothing created. A
// non-regular target (a device, a FIFO) has nothing to lose and is written
// directly. With `expected` (a rewrite of a file that was read), the target
// must still be that file, checked just before the swap: one that another
// program replaced, rewrote or removed in the meantime fails, untouched.
// Never throws: running out of memory is one more way to fail. Any number of
// threads may call it at once for different targets (each temporary file is
// removed by the clean-up above); two at once for one target leave one's bytes.
bool replaceFileSafely(const char* path, const void* data, size_t size, const FileIdentity* expected = nullptr);

// Bytes this process can still get: the least of what its address-space limit
// leaves above what is mapped, what its cgroup's memory limit leaves above its
// usage less the page cache the kernel can reclaim (cgroup v2 or v1, every
// level up to the root), and the memory the system reports available; on
// Windows the physical memory available, the address space left and the job
// object's limit. UINT64_MAX when nothing limits it.
uint64_t availableMemoryBytes();
