// The memory probe of the POSIX platform layer (availableMemoryBytes in
// platform.h): the address-space limit, the cgroups (v2 and v1) and
// /proc/meminfo, apart from the file operations. It only reads the kernel's
// own small files, with standard C++; the two system calls it needs are
// platform_posix.cpp's (platform_posix.h). The /proc and /sys parts are
// Linux's; elsewhere they read nothing and do not limit.
#include "platform.h"
#include "platform_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads a small /proc or /sys file whole into `text`; false when it cannot.
// Such files report no size, so they are read to their end.
bool readSmallFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && !text.empty();
}

// The decimal number at the start of a file (v2's "max" reads as no limit).
bool readNumberFile(const std::string& path, uint64_t& value)
{
    std::string text;
    if (!readSmallFile(path, text))
        return false;
    if (text.compare(0, 3, "max") == 0) {
        value = UINT64_MAX;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = strtoull(text.c_str(), &end, 10);
    return end != text.c_str() && errno == 0;
}

// Sets `value` to the number after "`key` " at the start of a line of a
// "key value" file (memory.stat, /proc/meminfo); false, `value` untouched,
// when the file or the key is missing.
bool readKeyedNumber(const std::string& path, const std::string& key, uint64_t& value)
{
    std::string text;
    if (!readSmallFile(path, text))
        return false;
    const std::string field = key + " ";
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, field.size(), field) == 0) {
            value = strtoull(text.c_str() + at + field.size(), nullptr, 10);
            return true;
        }
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

uint64_t headroom(uint64_t limit, uint64_t used)
{
    return limit > used ? limit - used : 0;
}

uint64_t addressSpaceHeadroom()
{
    const uint64_t limit = addressSpaceLimitBytes();
    if (limit == UINT64_MAX)
        return UINT64_MAX;
    std::string statm;
    uint64_t mappedPages = 0;
    if (readSmallFile("/proc/self/statm", statm))  // Linux
        mappedPages = strtoull(statm.c_str(), nullptr, 10);
    return headroom(limit, mappedPages * pageSizeBytes());
}

// The files of one cgroup version's memory controller.
struct CgroupFiles {
    const char* limit;
    const char* usage;
    const char* stat;
    // The page cache not touched lately, counted in the usage although the
    // kernel reclaims it before it fails an allocation (the tool's own saves
    // leave much of it).
    const char* reclaimable;
};
const CgroupFiles kCgroupV2 = {"memory.max", "memory.current", "memory.stat", "inactive_file"};
const CgroupFiles kCgroupV1 = {"memory.limit_in_bytes", "memory.usage_in_bytes", "memory.stat", "total_inactive_file"};

// The least headroom from the cgroup directory `path` up to `root`: a limit
// anywhere above also binds.
uint64_t cgroupHeadroom(const std::string& root, std::string path, const CgroupFiles& files)
{
    uint64_t least = UINT64_MAX;
    for (;;) {
        uint64_t limit = 0, used = 0;
        std::string dir = root + path + "/";
        if (readNumberFile(dir + files.limit, limit) && limit != UINT64_MAX && readNumberFile(dir + files.usage, used)) {
            uint64_t reclaimable = 0;
            readKeyedNumber(dir + files.stat, files.reclaimable, reclaimable);
            used -= std::min(used, reclaimable);
            least = std::min(least, headroom(limit, used));
        }
        size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos)
            return least;
        path.resize(slash);
    }
}

// /proc/self/cgroup (Linux) lines read "id:controllers:path"; v2 has id 0 and
// no controllers, v1 lists "memory" among its controllers.
uint64_t cgroupsHeadroom()
{
    std::string lines;
    if (!readSmallFile("/proc/self/cgroup", lines))
        return UINT64_MAX;
    uint64_t least = UINT64_MAX;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        std::string path = line.substr(second + 1);
        if (path == "/")
            path.clear();
        if (line.compare(0, first, "0") == 0 && controllers == ",,") {
            for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                least = std::min(least, cgroupHeadroom(root, path, kCgroupV2));
        } else if (controllers.find(",memory,") != std::string::npos) {
            least = std::min(least, cgroupHeadroom("/sys/fs/cgroup/memory", path, kCgroupV1));
        }
    }
    return least;
}

uint64_t physicalMemoryAvailable()
{
    uint64_t kilobytes = 0;
    return readKeyedNumber("/proc/meminfo", "MemAvailable:", kilobytes) ? kilobytes * 1024 : UINT64_MAX;  // Linux
}

}  // namespace

uint64_t availableMemoryBytes()
{
    return std::min({addressSpaceHeadroom(), cgroupsHeadroom(), physicalMemoryAvailable()});
}
