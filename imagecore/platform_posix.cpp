// The platform layer on Linux and other POSIX systems: the console, reading a
// file and the safe save, and the two system calls of the memory probe
// (platform_posix.h), which is platform_posix_memory.cpp.
// Linux-only parts (the extended attributes) are marked; elsewhere they are
// absent.
#include "platform.h"
#include "platform_posix.h"
#include "platform_read.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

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

// What the saves in progress change for the whole process for a moment: the
// disposition of SIGXFSZ (below) and the file-creation mask (newFileMode).
std::mutex gProcessSettingsTurn;
int gSavesIgnoringFileSize = 0;
struct sigaction gFileSizeActionBefore;

// A file-size limit would otherwise kill the process with SIGXFSZ in the middle
// of a write; ignored, the write fails with EFBIG and the save reports it. The
// disposition is the process's: the first of the saves at once ignores the
// signal, the last gives it back.
struct FileSizeSignalIgnored {
    FileSizeSignalIgnored()
    {
        std::lock_guard<std::mutex> turn(gProcessSettingsTurn);
        if (gSavesIgnoringFileSize++ == 0) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &gFileSizeActionBefore);
        }
    }
    ~FileSizeSignalIgnored()
    {
        std::lock_guard<std::mutex> turn(gProcessSettingsTurn);
        if (--gSavesIgnoringFileSize == 0)
            sigaction(SIGXFSZ, &gFileSizeActionBefore, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
};

// The signals whose default action ends the process and that a handler can
// catch; SIGXFSZ is ignored for the whole save instead (above).
const int kNamedEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#if defined(__linux__)
    SIGPOLL,  // elsewhere SIGIO's default is to ignore it
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
const size_t kMaxEndingSignals = std::size(kNamedEndingSignals) + 64;

// The named ending signals and, where the system has them, the real-time
// ones (their default action ends the process too): listed, and as a set.
struct EndingSignals {
    int list[kMaxEndingSignals];
    size_t count = 0;
    sigset_t set;
};

// Made once, on the first save.
const EndingSignals& endingSignals()
{
    static const EndingSignals ending = [] {
        EndingSignals e;
        for (int signal : kNamedEndingSignals)
            e.list[e.count++] = signal;
#ifdef SIGRTMIN
        for (int signal = SIGRTMIN; signal <= SIGRTMAX && e.count < kMaxEndingSignals; ++signal)
            e.list[e.count++] = signal;
#endif
        sigemptyset(&e.set);
        for (size_t i = 0; i < e.count; ++i)
            sigaddset(&e.set, e.list[i]);
        return e;
    }();
    return ending;
}

// The temporary files in progress, for the handler of the signals that end a
// run (an interrupted batch must not leave them beside the user's files): one
// slot for each save at once on any thread. Only lock-free atomics and
// async-signal-safe calls touch them from the handler.
enum TempSlotState : int {
    kSlotFree,
    kSlotClaimed,  // a save is creating its file, the ending signals blocked on its thread
    kSlotExists,   // `path` names the save's file
    kSlotClosed,   // taken by the handler: the process is ending
};
struct TempSlot {
    char path[PATH_MAX];
    std::atomic<int> state{kSlotFree};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
// Beyond this many saves at once, one more waits for a slot to free.
const size_t kTempSlots = 64;
TempSlot gTempSlots[kTempSlots];
// How long the handler waits, in milliseconds, for a save to finish creating
// its file (a few system calls on a thread that blocks the signal) before it
// gives the slot up: only a child forked during such a creation has no thread
// left to finish it.
const int kClaimedSlotWaitMs = 1000;

// Takes `slot` from the saves for good; true when it held a temporary file
// then (whose path stays as it is from then on).
bool closeSlot(TempSlot& slot)
{
    int waited = 0;
    int state = slot.state.load(std::memory_order_acquire);
    for (;;) {
        if (state == kSlotClaimed) {
            if (waited++ == kClaimedSlotWaitMs)
                return false;
            poll(nullptr, 0, 1);
            state = slot.state.load(std::memory_order_acquire);
        } else if (slot.state.compare_exchange_weak(state, kSlotClosed, std::memory_order_acquire)) {
            return state == kSlotExists;
        }
    }
}

void removeTempsAndEnd(int signal)
{
    // Every slot closed, none can be taken again: a save that would create
    // another file waits until the process has ended.
    for (TempSlot& slot : gTempSlots)
        if (closeSlot(slot))
            unlink(slot.path);
    // Ends the process as the signal would have: it is blocked while this
    // handler runs and is delivered, now with the default action, on return.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

bool hasDefaultAction(const struct sigaction& action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

// Installs removeTempsAndEnd for the ending signals that still have their
// default action (an ignored SIGHUP, as under nohup, stays ignored, and a
// handler of the caller's stays its own; each is asked first, so none is ever
// replaced even for a moment). Once per process, on whichever thread saves
// first, and kept: with no temporary file the handler ends the process just
// as the default action would, and some fifty sigaction calls at every save
// would cost a small sprite's run 2 % more.
void installEndingSignalHandlers()
{
    static const bool installed = [] {
        const EndingSignals& ending = endingSignals();
        struct sigaction handler = {};
        handler.sa_handler = removeTempsAndEnd;
        handler.sa_mask = ending.set;
        for (size_t i = 0; i < ending.count; ++i) {
            struct sigaction current;
            if (sigaction(ending.list[i], nullptr, &current) == 0 && hasDefaultAction(current))
                sigaction(ending.list[i], &handler, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// A free slot, now claimed; null when every one is taken.
TempSlot* claimSlot()
{
    for (TempSlot& slot : gTempSlots) {
        int state = kSlotFree;
        if (slot.state.compare_exchange_strong(state, kSlotClaimed, std::memory_order_acquire))
            return &slot;
    }
    return nullptr;
}

// Gives a slot whose file is gone (renamed or removed) back, unless the
// handler has closed it meanwhile.
void releaseSlot(TempSlot& slot)
{
    int state = kSlotExists;
    slot.state.compare_exchange_strong(state, kSlotFree, std::memory_order_release);
}

// The temporary file of one save: known to the signal handler from the moment
// it exists until the save is over, and removed on every way out of the save,
// an exception's included, but the swap.
struct TempFile {
    int fd = -1;               // while open
    TempSlot* slot = nullptr;  // while the file exists

    // Creates a file from the mkostemp pattern `temp`, open in `fd`; false
    // when it cannot (nothing is then left behind). The ending signals are
    // blocked on this thread from before its slot is claimed until the file
    // is registered in it, so the handler never runs here on a half-made
    // slot, and, running on another thread, it waits for this one's.
    bool create(const std::string& temp)
    {
        if (temp.size() >= sizeof(TempSlot::path))
            return false;
        for (;;) {
            sigset_t unblocked;
            pthread_sigmask(SIG_BLOCK, &endingSignals().set, &unblocked);
            installEndingSignalHandlers();
            TempSlot* claimed = claimSlot();
            if (claimed) {
                memcpy(claimed->path, temp.c_str(), temp.size() + 1);
                fd = mkostemp(claimed->path, O_CLOEXEC);
                if (fd >= 0)
                    slot = claimed;
                claimed->state.store(fd >= 0 ? kSlotExists : kSlotFree, std::memory_order_release);
            }
            pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
            if (claimed)
                return fd >= 0;
            std::this_thread::yield();  // every slot taken: until one frees
        }
    }

    // Closes the file; false when the close fails.
    bool close()
    {
        const int open = fd;
        fd = -1;
        return ::close(open) == 0;
    }

    // Renames the closed file over `target`, where it then stays; false when
    // the rename fails.
    bool swapInto(const std::string& target)
    {
        if (rename(slot->path, target.c_str()) != 0)
            return false;
        releaseSlot(*slot);
        slot = nullptr;
        return true;
    }

    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (slot) {
            unlink(slot->path);
            releaseSlot(*slot);
        }
    }
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

#if defined(__linux__)
const char kAccessAclAttribute[] = "system.posix_acl_access";

// A new file in a directory with a default ACL is created with that ACL; a
// rewritten file that had none must not gain one, or users it shut out could
// read it. False when such an ACL cannot be removed.
bool dropInheritedAcl(const char* source, int fd)
{
    if (getxattr(source, kAccessAclAttribute, nullptr, 0) >= 0 || errno != ENODATA)
        return true;  // the original has an ACL (copied below), or the file system none
    return fremovexattr(fd, kAccessAclAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
}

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
#else
// Extended attributes have no common POSIX interface; elsewhere the mode and
// owner are what is kept.
bool dropInheritedAcl(const char*, int)
{
    return true;
}
void copyExtendedAttributes(const char*, int) {}
#endif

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

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity identity;
    identity.volume = uint64_t(st.st_dev);
    identity.file = uint64_t(st.st_ino);
    identity.size = uint64_t(st.st_size);
    identity.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return identity;
}

// True without an `expected` identity, or when the file at `target` is the
// one it identifies (a target that is gone is not).
bool isExpectedFile(const std::string& target, const FileIdentity* expected)
{
    if (!expected)
        return true;
    struct stat st;
    if (stat(target.c_str(), &st) != 0)
        return false;
    return sameFileIdentity(identityOf(st), *expected);
}

mode_t newFileMode()
{
    // The mask is only read by setting it: saves at once take turns.
    std::lock_guard<std::mutex> turn(gProcessSettingsTurn);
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

// replaceFileSafely, except that running out of memory throws std::bad_alloc
// (a temporary file already made goes as the stack unwinds).
bool replaceFile(const char* path, const void* data, size_t size, const FileIdentity* expected)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::string target;
    if (!resolveSymlinks(path, target))
        return false;

    // A file another program replaced or removed since it was read fails
    // before anything is written; the look just before the swap (below)
    // catches what happens later.
    if (!isExpectedFile(target, expected))
        return false;
    FileSizeSignalIgnored fileSizeGuard;
    struct stat existing;
    bool exists = stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return false;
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
    TempFile file;
    if (!file.create(temp))
        return false;
    const int fd = file.fd;

    bool ok = !exists || dropInheritedAcl(target.c_str(), fd);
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
    ok = file.close() && ok;
    // A file put in place of the one read, or rewritten, while the caller
    // worked on it is newer than what would replace it. (Another program can
    // still act between this look and the rename; no call closes that gap.)
    ok = ok && isExpectedFile(target, expected);
    return ok && file.swapInto(target);
}

}  // namespace

void prepareConsole(int&, char**&)
{
    // POSIX hands main the arguments' bytes as they are, and writes "\n" as "\n".
}

ReadResult readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes, PrefixCheck prefixAccepted,
                         FileIdentity* identity)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the file is
    // refused after fstat anyway, before anything is read from it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ReadResult::cannotRead;
    struct stat st;
    ReadResult result = ReadResult::cannotRead;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes &&
        fcntl(fd, F_SETFL, 0) == 0)
        result = readInTwoSteps(static_cast<size_t>(st.st_size), bytes, prefixAccepted,
                                [fd](uint8_t* data, size_t count) { return readFully(fd, data, count); });
    if (result == ReadResult::read && identity)
        *identity = identityOf(st);
    close(fd);
    return result;
}

bool replaceFileSafely(const char* path, const void* data, size_t size, const FileIdentity* expected)
{
    try {
        return replaceFile(path, data, size, expected);
    } catch (const std::bad_alloc&) {
        return false;  // the attributes' copy, or a path, could not be allocated
    }
}

uint64_t addressSpaceLimitBytes()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return uint64_t(limit.rlim_cur);
}

uint64_t pageSizeBytes()
{
    return uint64_t(sysconf(_SC_PAGESIZE));
}
