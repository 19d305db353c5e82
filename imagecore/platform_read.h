// platform_read.h - the parts of readWholeFile and of the identity check of
// replaceFileSafely (platform.h) that are the same on every system. Internal
// to platform_posix.cpp and platform_win32.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

// Reads an opened regular file of `size` bytes into `bytes` through
// readFully(data, count), which is true once all `count` bytes are read:
// first its first kPrefixBytes (all of a shorter file), which
// `prefixAccepted`, when given, must accept, then the rest.
template <typename ReadFully>
ReadResult readInTwoSteps(size_t size, std::vector<uint8_t>& bytes, PrefixCheck prefixAccepted, ReadFully readFully)
{
    const size_t prefix = prefixAccepted ? std::min(size, kPrefixBytes) : size;
    bytes.resize(prefix);
    if (!readFully(bytes.data(), prefix))
        return ReadResult::cannotRead;
    if (prefixAccepted && !prefixAccepted(bytes.data(), prefix))
        return ReadResult::refusedByPrefix;
    if (prefix == size)
        return ReadResult::read;
    bytes.resize(size);
    return readFully(bytes.data() + prefix, size - prefix) ? ReadResult::read : ReadResult::cannotRead;
}

// True when `a` and `b` identify the same version of the same file.
inline bool sameFileIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.file == b.file && a.size == b.size && a.modified == b.modified;
}
