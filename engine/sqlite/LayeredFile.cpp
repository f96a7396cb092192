#include "engine/sqlite/LayeredFile.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TOpenCall = int (*)(const char*, int, int);
using TFchmodCall = int (*)(int, mode_t);

TOpenCall systemOpen = nullptr;
TFchmodCall systemFchmod = nullptr;
thread_local int guardedOpens = 0;
thread_local int readingOpens = 0;
std::mutex hookLock;
std::function<void(const char*)> beforeOpen;

// The system layer's open() while a layer opens a database file: never waits, never follows a link,
// and hands back only a regular file.
int GuardedOpen(const char* path, int flags, int mode)
{
    if (guardedOpens == 0)
        return systemOpen(path, flags, mode);
    {
        const std::lock_guard guard(hookLock);
        if (beforeOpen)
            beforeOpen(path);
    }
    const int fd = systemOpen(path, flags | O_NONBLOCK | O_NOFOLLOW, mode);
    if (fd < 0)
        return fd;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

// The system layer gives an empty log or journal the database's mode as it opens it, even for
// reading: an open for reading leaves every file as it found it.
int GuardedFchmod(int fd, mode_t mode)
{
    if (readingOpens > 0)
        return 0;
    return systemFchmod(fd, mode);
}

// The system layer lets its open() be replaced: once, for every connection of the process. Outside
// a layer's open it behaves as before.
bool InstallGuardedOpen(sqlite3_vfs* base)
{
    static std::once_flag installed;
    static bool done = false;
    std::call_once(installed, [base] {
        if (base->iVersion < 3 || base->xGetSystemCall == nullptr || base->xSetSystemCall == nullptr)
            return;
        systemOpen = reinterpret_cast<TOpenCall>(base->xGetSystemCall(base, "open"));
        systemFchmod = reinterpret_cast<TFchmodCall>(base->xGetSystemCall(base, "fchmod"));
        done = systemOpen != nullptr && systemFchmod != nullptr &&
               base->xSetSystemCall(base, "fchmod", reinterpret_cast<sqlite3_syscall_ptr>(GuardedFchmod)) ==
                   SQLITE_OK &&
               base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(GuardedOpen)) == SQLITE_OK;
    });
    return done;
}

class TGuardedOpens {
public:
    explicit TGuardedOpens(bool reading = false)
        : reading_(reading)
    {
        ++guardedOpens;
        readingOpens += reading_ ? 1 : 0;
    }
    ~TGuardedOpens()
    {
        --guardedOpens;
        readingOpens -= reading_ ? 1 : 0;
    }
    TGuardedOpens(const TGuardedOpens&) = delete;
    TGuardedOpens& operator=(const TGuardedOpens&) = delete;

private:
    bool reading_;
};

} // namespace

int PassRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return RealFile(f)->pMethods->xRead(RealFile(f), data, amount, offset);
}
int PassWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    return RealFile(f)->pMethods->xWrite(RealFile(f), data, amount, offset);
}
int PassSync(sqlite3_file* f, int flags)
{
    return RealFile(f)->pMethods->xSync(RealFile(f), flags);
}
int PassFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return RealFile(f)->pMethods->xFileSize(RealFile(f), size);
}
int PassLock(sqlite3_file* f, int level)
{
    return RealFile(f)->pMethods->xLock(RealFile(f), level);
}
int PassUnlock(sqlite3_file* f, int level)
{
    return RealFile(f)->pMethods->xUnlock(RealFile(f), level);
}
int PassCheckReservedLock(sqlite3_file* f, int* result)
{
    return RealFile(f)->pMethods->xCheckReservedLock(RealFile(f), result);
}
int PassFileControl(sqlite3_file* f, int op, void* arg)
{
    return RealFile(f)->pMethods->xFileControl(RealFile(f), op, arg);
}
int PassSectorSize(sqlite3_file* f)
{
    return RealFile(f)->pMethods->xSectorSize(RealFile(f));
}
int PassDeviceCharacteristics(sqlite3_file* f)
{
    return RealFile(f)->pMethods->xDeviceCharacteristics(RealFile(f));
}

int GrantLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}
int NoReservedLock(sqlite3_file*, int* result)
{
    *result = 0;
    return SQLITE_OK;
}
int NoFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

void PrepareLayerOpens()
{
    if (sqlite3_vfs* base = sqlite3_vfs_find(nullptr))
        InstallGuardedOpen(base);
}

int WithoutWaiting(const std::function<int()>& work)
{
    const TGuardedOpens guarded;
    return work();
}

int OpenWithoutWaiting(sqlite3_vfs* base, sqlite3_filename name, sqlite3_file* real, int flags, int* outFlags)
{
    // Without a replaceable open() there is no way to open without waiting: refused.
    if (!InstallGuardedOpen(base))
        return SQLITE_CANTOPEN;
    const TGuardedOpens guarded((flags & SQLITE_OPEN_READONLY) != 0);
    return base->xOpen(base, name, real, flags, outFlags);
}

void SetBeforeLayerOpenForTesting(std::function<void(const char*)> AHook)
{
    const std::lock_guard guard(hookLock);
    beforeOpen = std::move(AHook);
}
