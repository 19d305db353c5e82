#include "memory_budget.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stb_image.h>

#include "input_bytes.h"
#include "input_check_jpeg.h"
#include "input_check_png.h"
#include "input_check_pnm.h"

namespace {

// Peak bytes per declared pixel inside the decoder, the pixel array that
// takes its result included (4 bytes each for the decoder's RGBA buffer and
// for the array it is packed into, plus each format's own working buffers).
const uint64_t kPng8BytesPerPixel = 8;    // inflated scanlines, RGBA result
const uint64_t kPng16BytesPerPixel = 20;  // 16-bit scanlines and result, then 8-bit
const uint64_t kJpegBytesPerPixel = 14;   // progressive coefficients, planes, result
const uint64_t kHdrBytesPerPixel = 20;    // float RGBA, then 8-bit
const uint64_t kOtherBytesPerPixel = 12;  // result, with a background and history (GIF) or 16-bit samples (PSD)
#ifdef IMAGECORE_WITH_QOI
const uint64_t kQoiBytesPerPixel = 8;
#endif

// The heap keeps freed blocks below its mmap threshold (up to 32 MiB) for
// reuse, so the address space in use runs somewhat above the live bytes: an
// eighth on top of the estimate covers what was measured.
const uint64_t kHeapSlackDivisor = 8;

// stb allocates its RGBA result with an int byte count (and an HDR's float
// one at 4 bytes a sample): a larger image fails to decode without allocating.
const uint64_t kMaxStbRgbaPixels = uint64_t(INT_MAX) / 4;
const uint64_t kMaxStbHdrPixels = uint64_t(INT_MAX) / 16;

// Reads a small /proc or /sys file whole into `text`; false when it cannot.
bool readSmallFile(const std::string& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    text.clear();
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(fd);
    return !text.empty();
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

uint64_t headroom(uint64_t limit, uint64_t used)
{
    return limit > used ? limit - used : 0;
}

uint64_t addressSpaceHeadroom()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    std::string statm;
    uint64_t mappedPages = 0;
    if (readSmallFile("/proc/self/statm", statm))
        mappedPages = strtoull(statm.c_str(), nullptr, 10);
    return headroom(limit.rlim_cur, mappedPages * uint64_t(sysconf(_SC_PAGESIZE)));
}

// The least headroom from the cgroup directory `path` up to `root`: a limit
// anywhere above also binds.
uint64_t cgroupHeadroom(const std::string& root, std::string path, const char* limitFile, const char* usageFile)
{
    uint64_t least = UINT64_MAX;
    for (;;) {
        uint64_t limit = 0, used = 0;
        std::string dir = root + path;
        if (readNumberFile(dir + "/" + limitFile, limit) && readNumberFile(dir + "/" + usageFile, used))
            least = std::min(least, headroom(limit, used));
        size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos)
            return least;
        path.resize(slash);
    }
}

// /proc/self/cgroup lines read "id:controllers:path"; v2 has id 0 and no
// controllers, v1 lists "memory" among its controllers.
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
                least = std::min(least, cgroupHeadroom(root, path, "memory.max", "memory.current"));
        } else if (controllers.find(",memory,") != std::string::npos) {
            least = std::min(least, cgroupHeadroom("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                                                   "memory.usage_in_bytes"));
        }
    }
    return least;
}

uint64_t physicalMemoryAvailable()
{
    std::string meminfo;
    if (!readSmallFile("/proc/meminfo", meminfo))
        return UINT64_MAX;
    size_t at = meminfo.find("MemAvailable:");
    if (at == std::string::npos)
        return UINT64_MAX;
    return strtoull(meminfo.c_str() + at + strlen("MemAvailable:"), nullptr, 10) * 1024;  // in kB
}

struct DeclaredImage {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t decodeBytesPerPixel = 0;
};

// The sides a decode would allocate for, from the same header the decoder
// reads. Call after the input checks: stb's JPEG header reader trusts the
// Huffman tables that jpegHuffmanTablesFit checks, and its PNM one the numbers
// readPnmHeader checks.
bool readDeclaredImage(const uint8_t* file, size_t size, DeclaredImage& declared)
{
    if (isPnmSignature(file, size)) {
        PnmHeader header;
        if (!readPnmHeader(file, size, header))
            return false;
        // A file holds every sample it declares (readPnmHeader checks that), so
        // the sides are bounded by the file size the core reads.
        declared = {header.width, header.height, kOtherBytesPerPixel};
        return true;
    }
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(file, int(size), &w, &h, &channels) && w > 0 && h > 0) {
        uint64_t perPixel = kOtherBytesPerPixel;
        uint64_t maxPixels = kMaxStbRgbaPixels;
        if (isPngSignature(file, size))
            perPixel = size > 24 && file[24] == 16 ? kPng16BytesPerPixel : kPng8BytesPerPixel;
        else if (isJpegSignature(file, size))
            perPixel = kJpegBytesPerPixel;
        else if (stbi_is_hdr_from_memory(file, int(size))) {
            perPixel = kHdrBytesPerPixel;
            maxPixels = kMaxStbHdrPixels;
        }
        declared = {uint64_t(w), uint64_t(h), perPixel};
        return declared.width * declared.height <= maxPixels;
    }
#ifdef IMAGECORE_WITH_QOI
    // The QOI fallback: "qoif", sides, channels 3 or 4, colour space 0 or 1.
    if (size >= 14 && memcmp(file, "qoif", 4) == 0) {
        uint64_t width = readBigEndian32(file + 4);
        uint64_t height = readBigEndian32(file + 8);
        if (width == 0 || height == 0 || (file[12] != 3 && file[12] != 4) || file[13] > 1 ||
            height >= kQoiPixelsMax / width)  // the QOI reader refuses those
            return false;
        declared = {width, height, kQoiBytesPerPixel};
        return true;
    }
#endif
    return false;
}

}  // namespace

uint64_t availableMemoryBytes()
{
    return std::min({addressSpaceHeadroom(), cgroupsHeadroom(), physicalMemoryAvailable()});
}

bool fitsMemoryBudget(uint64_t peakBytes)
{
    return peakBytes < kUncheckedPeakBytes || peakBytes <= availableMemoryBytes();
}

uint64_t loadPeakBytes(const uint8_t* file, size_t size, const LoadOptions& options)
{
    DeclaredImage declared;
    if (!readDeclaredImage(file, size, declared))
        return 0;
    // stb's sides are at most 2^24 and a QOI's pixels fewer than 400 million,
    // so no product here overflows.
    uint64_t pixels = declared.width * declared.height;
    uint64_t decoding = uint64_t(size) + declared.decodeBytesPerPixel * pixels;
    uint64_t working = options.peakWorkBytes ? options.peakWorkBytes(declared.width, declared.height) : 0;
    uint64_t peak = std::max(decoding, working);
    return peak + peak / kHeapSlackDivisor;
}
