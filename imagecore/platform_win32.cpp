// The platform layer on Windows. Paths arrive in UTF-8 and become UTF-16 only
// at the system calls; every file is opened through CreateFileW, so the C
// library's text mode never sees a byte.
#include "platform.h"
#include "platform_read.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

namespace {

// ReadFile and WriteFile take a 32-bit count: larger files go in pieces.
const DWORD kMaxIoBytes = DWORD(1) << 30;
// Names tried for the temporary file before the save gives up.
const int kTempNameAttempts = 100;
// Keeps "." + name + ".12345678" within the 255 UTF-16 units a name may have.
const size_t kMaxTempBaseLength = 200;

// False for text that is not valid UTF-8 (no file could have that name).
bool toUtf16(const std::string& utf8, std::wstring& utf16)
{
    utf16.clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > size_t(INT_MAX))
        return false;
    const int length = int(utf8.size());
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (wide <= 0)
        return false;
    utf16.resize(size_t(wide));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &utf16[0], wide) == wide;
}

std::string toUtf8(const wchar_t* utf16)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, -1, &utf8[0], length, nullptr, nullptr);
    utf8.resize(size_t(length - 1));
    return utf8;
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The directory part of `path` with its separator ("" for a bare name), and the name.
void splitPath(const std::wstring& path, std::wstring& directory, std::wstring& name)
{
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1]) && path[end - 1] != L':')
        --end;
    directory = path.substr(0, end);
    name = path.substr(end);
}

// The path Windows calls are given for the UTF-8 `path`: absolute, with
// backslashes (ReplaceFileW under Wine refuses a relative one, and the
// temporary's directory is then plain to see), in the \\?\ form, which has
// no MAX_PATH limit (a device such as \\.\NUL stays as it is). False for
// text that is not valid UTF-8 or names no path.
bool systemPath(const char* path, std::wstring& wide)
{
    std::wstring given;
    if (!toUtf16(path, given) || given.empty())
        return false;
    DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return false;
    wide.assign(length, L'\0');
    length = GetFullPathNameW(given.c_str(), DWORD(wide.size()), &wide[0], nullptr);
    if (length == 0 || length >= wide.size())
        return false;
    wide.resize(length);
    if (wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0)
        return true;
    if (wide.compare(0, 2, L"\\\\") == 0)
        wide = L"\\\\?\\UNC\\" + wide.substr(2);  // \\server\share\...
    else
        wide = L"\\\\?\\" + wide;
    return true;
}

// A symbolic link (or junction) is followed to the file it names, so the new
// file lands in that file's directory and the link itself survives.
std::wstring resolveLinks(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &resolved[0], DWORD(resolved.size()), FILE_NAME_NORMALIZED);
    if (length >= resolved.size()) {
        resolved.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, &resolved[0], DWORD(resolved.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= resolved.size())
        return path;
    resolved.resize(length);
    return resolved;
}

bool readFully(HANDLE file, uint8_t* data, size_t size)
{
    while (size > 0) {
        DWORD read = 0;
        if (!ReadFile(file, data, DWORD(std::min<size_t>(size, kMaxIoBytes)), &read, nullptr) || read == 0)
            return false;
        data += read;
        size -= read;
    }
    return true;
}

bool writeAll(HANDLE file, const uint8_t* data, size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, DWORD(std::min<size_t>(size, kMaxIoBytes)), &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity.modified = int64_t(uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime);
    return identity;
}

// True without an `expected` identity, or when the file at `target` is the
// one it identifies (a target that is gone or cannot be asked is not).
bool isExpectedFile(const std::wstring& target, const FileIdentity* expected)
{
    if (!expected)
        return true;
    // No access asked for: the file's attributes only, whoever holds it open.
    HANDLE file = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known)
        return false;
    return sameFileIdentity(identityOf(info), *expected);
}

// The temporary files in progress, one slot for each save at once on any
// thread, for the console control handler (Ctrl+C, Ctrl+Break, a closed
// console window), which Windows runs on a thread of its own while the saves
// go on. A slot's lock orders the two: the handler takes every slot's lock in
// turn, removes the file it finds there and keeps the lock until the process
// has ended, so no save takes a step past that point; saves of other slots go
// on meanwhile. A save holds no slot's lock but its own, and none while it
// adds or removes the handler.
struct TempSlot {
    std::atomic<bool> claimed{false};  // by a save, from before its file exists until it is gone
    SRWLOCK lock = SRWLOCK_INIT;       // over the rest
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;  // while open
    bool exists = false;
};
// Beyond this many saves at once, one more waits for a slot to free.
const size_t kTempSlots = 64;
TempSlot gTempSlots[kTempSlots];

BOOL WINAPI removeTempsAndEnd(DWORD)
{
    for (TempSlot& slot : gTempSlots) {
        AcquireSRWLockExclusive(&slot.lock);  // never released
        if (!slot.exists)
            continue;
        if (slot.handle != INVALID_HANDLE_VALUE) {
            // Still open for writing: marked for deletion, gone when the
            // process ends and its handles close.
            FILE_DISPOSITION_INFO disposition = {TRUE};
            SetFileInformationByHandle(slot.handle, FileDispositionInfo, &disposition, sizeof disposition);
        } else {
            DeleteFileW(slot.path.c_str());
        }
        slot.exists = false;
    }
    // The next handler, in the end the system's own, ends the process as the
    // event would have.
    return FALSE;
}

// The handler is in place while any save is: the first of the saves at once
// adds it, the last removes it.
SRWLOCK gHandlerTurn = SRWLOCK_INIT;
size_t gSavesWithHandler = 0;

// Holds a slot's lock for the length of a scope, whatever way it is left.
struct SlotLock {
    SRWLOCK& lock;
    explicit SlotLock(TempSlot& slot) : lock(slot.lock) { AcquireSRWLockExclusive(&lock); }
    ~SlotLock() { ReleaseSRWLockExclusive(&lock); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
};

// Keeps removeTempsAndEnd in place for the length of one save, and a slot for
// its temporary file, which it creates under the slot's lock, so that the
// handler always finds the file either not yet created or registered; the file
// is removed on every way out of the save, an exception's included, but the
// swap.
struct TempRemovedOnInterrupt {
    bool installed = false;
    TempSlot* slot = nullptr;
    TempRemovedOnInterrupt()
    {
        AcquireSRWLockExclusive(&gHandlerTurn);
        if (gSavesWithHandler > 0 || SetConsoleCtrlHandler(removeTempsAndEnd, TRUE)) {
            ++gSavesWithHandler;
            installed = true;
        }
        ReleaseSRWLockExclusive(&gHandlerTurn);
        while (!slot) {
            for (TempSlot& candidate : gTempSlots) {
                bool taken = false;
                if (candidate.claimed.compare_exchange_strong(taken, true, std::memory_order_acquire)) {
                    slot = &candidate;
                    break;
                }
            }
            if (!slot)
                SwitchToThread();  // every slot taken: until one frees
        }
    }
    ~TempRemovedOnInterrupt()
    {
        {
            SlotLock lock(*slot);
            if (slot->exists) {
                if (slot->handle != INVALID_HANDLE_VALUE)
                    CloseHandle(slot->handle);
                DeleteFileW(slot->path.c_str());
            }
            slot->exists = false;
            slot->handle = INVALID_HANDLE_VALUE;
        }
        slot->claimed.store(false, std::memory_order_release);
        if (installed) {
            AcquireSRWLockExclusive(&gHandlerTurn);
            if (--gSavesWithHandler == 0)
                SetConsoleCtrlHandler(removeTempsAndEnd, FALSE);
            ReleaseSRWLockExclusive(&gHandlerTurn);
        }
    }
    TempRemovedOnInterrupt(const TempRemovedOnInterrupt&) = delete;
    TempRemovedOnInterrupt& operator=(const TempRemovedOnInterrupt&) = delete;

    // Creates a new file named `directory` + "." + `name` + "." + a number,
    // open for writing, and registers it; INVALID_HANDLE_VALUE when no name
    // can be created.
    HANDLE create(const std::wstring& directory, const std::wstring& name, std::wstring& temp)
    {
        // Threads that start in the same tick start from different numbers.
        unsigned number = unsigned(GetTickCount64()) * 2654435761u ^ unsigned(GetCurrentProcessId()) ^
                          unsigned(GetCurrentThreadId()) * 40503u;
        HANDLE file = INVALID_HANDLE_VALUE;
        SlotLock lock(*slot);
        for (int attempt = 0; attempt < kTempNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
            wchar_t suffix[16];
            swprintf(suffix, 16, L".%08x", number + unsigned(attempt) * 7919u);
            // Every allocation before the file exists: an exception leaves nothing behind.
            temp = directory + L"." + name + suffix;
            slot->path = temp;
            file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
        if (file != INVALID_HANDLE_VALUE) {
            slot->handle = file;
            slot->exists = true;
        }
        return file;
    }

    // Closes the file; false when the close fails.
    bool close(HANDLE file)
    {
        SlotLock lock(*slot);
        bool closed = CloseHandle(file) != 0;
        slot->handle = INVALID_HANDLE_VALUE;
        return closed;
    }

    // Swaps the closed temporary in over `target` (or removes it, when `ok`
    // is false or the swap fails), and unregisters it. Answers whether the
    // target now holds the new bytes.
    bool finish(bool ok, const std::wstring& temp, const std::wstring& target, bool targetExists,
                const FileIdentity* expected)
    {
        SlotLock lock(*slot);
        // A file put in place of the one read, or rewritten, while the caller
        // worked on it is newer than what would replace it. (Another program
        // can still act between this look and the swap; no call closes that gap.)
        ok = ok && isExpectedFile(target, expected);
        if (ok) {
            // ReplaceFileW keeps the target's attributes, ACL and creation
            // time; a new target is simply moved into place.
            ok = targetExists ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr) != 0
                              : MoveFileExW(temp.c_str(), target.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }
        if (!ok)
            DeleteFileW(temp.c_str());
        slot->exists = false;
        return ok;
    }
};

uint64_t headroom(uint64_t limit, uint64_t used)
{
    return limit > used ? limit - used : 0;
}

// What a job object's memory limits leave this process, when it runs in one.
uint64_t jobHeadroom()
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job = {};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr))
        return UINT64_MAX;
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if (!(flags & (JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY)))
        return UINT64_MAX;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    const uint64_t committed =
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PagefileUsage : 0;
    uint64_t least = UINT64_MAX;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
        least = std::min(least, headroom(job.ProcessMemoryLimit, committed));
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)  // the other processes of the job are not counted
        least = std::min(least, headroom(job.JobMemoryLimit, committed));
    return least;
}

// replaceFileSafely, except that running out of memory throws std::bad_alloc
// (which only the paths' allocations can, all before the temporary exists).
bool replaceFile(const char* path, const void* data, size_t size, const FileIdentity* expected)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::wstring target;
    if (!systemPath(path, target))
        return false;
    target = resolveLinks(target);
    // A file another program replaced or removed since it was read fails
    // before anything is written; the look just before the swap (finish)
    // catches what happens later.
    if (!isExpectedFile(target, expected))
        return false;

    // Opening for writing changes nothing and tells what the save may do: a
    // read-only file, a directory or a file another program holds open
    // without sharing it for writing fail here, untouched.
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    bool exists = false;
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        exists = true;
        if (GetFileType(probe) != FILE_TYPE_DISK) {
            // A device or a pipe has nothing to lose and is written directly.
            bool written = writeAll(probe, bytes, size);
            return CloseHandle(probe) && written;
        }
        CloseHandle(probe);
        // ReplaceFileW reads and deletes the target as well: a file held open
        // without sharing it for those fails here too, before anything is
        // created (ReplaceFileW would fail, but under Wine leave a file of its own).
        probe = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(probe);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }

    std::wstring directory, name, temp;
    splitPath(target, directory, name);
    if (name.size() > kMaxTempBaseLength) {
        // Cut between characters, not inside a surrogate pair.
        size_t keep = kMaxTempBaseLength;
        if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF)
            --keep;
        name.resize(keep);
    }
    TempRemovedOnInterrupt cleanup;
    HANDLE file = cleanup.create(directory, name, temp);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = writeAll(file, bytes, size);
    ok = ok && FlushFileBuffers(file);
    ok = cleanup.close(file) && ok;
    return cleanup.finish(ok, temp, target, exists, expected);
}

}  // namespace

void prepareConsole(int& argc, char**& argv)
{
    // The arguments again from the UTF-16 command line, and kept for the
    // length of the run as main's own are.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        arguments.clear();
        for (int i = 0; i < count; ++i)
            arguments.push_back(toUtf8(wide[i]));
        LocalFree(wide);
        pointers.clear();
        for (std::string& argument : arguments)
            pointers.push_back(&argument[0]);
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }
    _setmode(_fileno(stdout), _O_BINARY);
}

ReadResult readWholeFile(const char* path, std::vector<uint8_t>& bytes, uint64_t maxBytes, PrefixCheck prefixAccepted,
                         FileIdentity* identity)
{
    std::wstring widePath;
    if (!systemPath(path, widePath))
        return ReadResult::cannotRead;
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe,
    // a console or a device opens at once and is refused by its type.
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ReadResult::cannotRead;
    BY_HANDLE_FILE_INFORMATION info;
    ReadResult result = ReadResult::cannotRead;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)) {
        const FileIdentity opened = identityOf(info);
        if (opened.size <= maxBytes)
            result = readInTwoSteps(size_t(opened.size), bytes, prefixAccepted,
                                    [file](uint8_t* data, size_t count) { return readFully(file, data, count); });
        if (result == ReadResult::read && identity)
            *identity = opened;
    }
    CloseHandle(file);
    return result;
}

bool replaceFileSafely(const char* path, const void* data, size_t size, const FileIdentity* expected)
{
    try {
        return replaceFile(path, data, size, expected);
    } catch (const std::bad_alloc&) {
        return false;  // a path could not be allocated
    }
}

uint64_t availableMemoryBytes()
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    uint64_t least = jobHeadroom();
    // Physical memory (the standby cache counted as available), what the
    // commit limit still allows, and the address space left.
    if (GlobalMemoryStatusEx(&status))
        least = std::min({least, uint64_t(status.ullAvailPhys), uint64_t(status.ullAvailPageFile),
                          uint64_t(status.ullAvailVirtual)});
    return least;
}
