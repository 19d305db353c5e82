#include "safe_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The temporary file in progress, for the handler of the signals that end a
// run (an interrupted batch must not leave it beside the user's files). Only
// async-signal-safe calls touch these from the handler.
char gTempPath[PATH_MAX];
volatile sig_atomic_t gTempExists = 0;
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
const size_t kEndingSignalCount = std::size(kEndingSignals);

void removeTempAndEnd(int signal)
{
    if (gTempExists)
        unlink(gTempPath);
    // Ends the process as the signal would have: it is blocked while this
    // handler runs and is delivered, now with the default action, on return.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// Installs removeTempAndEnd for the ending signals that still have their
// default action (an ignored SIGHUP, as under nohup, stays ignored), and puts
// the previous actions back when the save is over.
struct TempRemovedOnSignal {
    struct sigaction previous[kEndingSignalCount];
    bool installed[kEndingSignalCount] = {};
    TempRemovedOnSignal()
    {
        struct sigaction handler = {};
        handler.sa_handler = removeTempAndEnd;
        sigemptyset(&handler.sa_mask);
        for (int signal : kEndingSignals)
            sigaddset(&handler.sa_mask, signal);
        for (size_t i = 0; i < kEndingSignalCount; ++i)
            installed[i] = sigaction(kEndingSignals[i], nullptr, &previous[i]) == 0 &&
                           previous[i].sa_handler == SIG_DFL &&
                           sigaction(kEndingSignals[i], &handler, nullptr) == 0;
    }
    ~TempRemovedOnSignal()
    {
        gTempExists = 0;
        for (size_t i = 0; i < kEndingSignalCount; ++i)
            if (installed[i])
                sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    // False when the path does not fit the handler's buffer.
    bool track(const std::string& temp)
    {
        if (temp.size() >= sizeof gTempPath)
            return false;
        memcpy(gTempPath, temp.c_str(), temp.size() + 1);
        // The handler must never see the flag before the whole path.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gTempExists = 1;
        return true;
    }
};

// Copies the extended attributes of `source` (user attributes, POSIX ACLs) to
// the open file `fd`, as far as the file system and the user's rights allow:
// one that cannot be read or set is skipped, as an owner that cannot be kept is.
void copyExtendedAttributes(const char* source, int fd)
{
    ssize_t listLength = listxattr(source, nullptr, 0);
    if (listLength <= 0)
        return;
    std::string names(size_t(listLength), '\0');
    listLength = listxattr(source, &names[0], names.size());
    if (listLength <= 0)
        return;
    names.resize(size_t(listLength));
    std::string value;
    for (size_t at = 0; at < names.size(); at += strlen(&names[at]) + 1) {
        const char* name = &names[at];
        ssize_t length = getxattr(source, name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(size_t(length));
        length = getxattr(source, name, &value[0], value.size());
        if (length >= 0)
            fsetxattr(fd, name, value.data(), size_t(length), 0);
    }
}

// False when the file ends (or a read fails) before `size` bytes.
bool readFully(int fd, uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes, PrefixCheck prefixAccepted)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the file is
    // refused after fstat anyway, before anything is read from it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes &&
              fcntl(fd, F_SETFL, 0) == 0;
    if (ok) {
        const size_t size = static_cast<size_t>(st.st_size);
        const size_t prefix = prefixAccepted ? std::min(size, kPrefixBytes) : size;
        bytes.resize(prefix);
        ok = readFully(fd, bytes.data(), prefix) && (!prefixAccepted || prefixAccepted(bytes.data(), prefix));
        if (ok && prefix < size) {
            bytes.resize(size);
            ok = readFully(fd, bytes.data() + prefix, size - prefix);
        }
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
    // Installed before the file exists, so that no moment is left in which a
    // signal could end the run with the temporary in place.
    TempRemovedOnSignal cleanup;
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = cleanup.track(temp);
    {
        FileSizeSignalIgnored guard;
        if (exists && fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Not permitted for an ordinary user giving a file away; the new
            // file then belongs to whoever runs the tool, as a copy would.
        }
        ok = ok && fchmod(fd, exists ? (existing.st_mode & 07777) : newFileMode()) == 0;
        // After the mode: an ACL sets the group bits from its mask, as on the original.
        if (ok && exists)
            copyExtendedAttributes(target.c_str(), fd);
        ok = ok && writeAll(fd, bytes, size);
        ok = ok && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
    }
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
