#include "safe_file.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beyond this many links in a chain the path is treated as a loop, as the
// kernel's own ELOOP limit does.
const int kMaxSymlinkHops = 40;
// Keeps ".<name>.XXXXXX" within the usual 255-byte file-name limit.
const size_t kMaxTempBaseLength = 200;

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links so the new file lands in the real file's directory and
// the link itself survives. A dangling link resolves to the path it names.
bool resolveSymlinks(const char* path, std::string& resolved)
{
    resolved = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        struct stat st;
        if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(resolved.c_str(), &link[0], link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<size_t>(n));
        resolved = link[0] == '/' ? link : directoryOf(resolved) + "/" + link;
    }
    return false;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file-size limit would otherwise kill the process with SIGXFSZ in the middle
// of a write; ignored, the write fails with EFBIG and the save reports it.
struct FileSizeSignalIgnored {
    struct sigaction previous;
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous, nullptr); }
};

mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeDirectly(const std::string& target, const uint8_t* data, size_t size)
{
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, data, size);
    return close(fd) == 0 && written;
}

}  // namespace

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ok = done == bytes.size();
    }
    close(fd);
    return ok;
}

bool replaceFileSafely(const char* path, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::string target;
    if (!resolveSymlinks(path, target))
        return false;

    struct stat existing;
    bool exists = stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return false;
        FileSizeSignalIgnored guard;
        if (!S_ISREG(existing.st_mode))
            return writeDirectly(target, bytes, size);
        // Opening without O_TRUNC changes nothing; it keeps a read-only target
        // failing as a direct write would have.
        int probe = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return false;
        close(probe);
    }

    std::string base = baseNameOf(target).substr(0, kMaxTempBaseLength);
    std::string temp = directoryOf(target) + "/." + base + ".XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok;
    {
        FileSizeSignalIgnored guard;
        if (exists && fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Not permitted for an ordinary user giving a file away; the new
            // file then belongs to whoever runs the tool, as a copy would.
        }
        ok = fchmod(fd, exists ? (existing.st_mode & 07777) : newFileMode()) == 0;
        ok = ok && writeAll(fd, bytes, size);
        ok = ok && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
    }
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
