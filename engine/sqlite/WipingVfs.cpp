#include "engine/sqlite/WipingVfs.h"

#include "platform/PosixFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kVfsName[] = "korvex-wipe";
// Zeroed and synced before the rest: larger than the header of any journal or write-ahead log.
constexpr sqlite3_int64 kHeaderBytes = 4096;
constexpr std::size_t kChunkBytes = 64 * 1024;
const std::array<char, kChunkBytes> kZeros{};

thread_local TWipeTally* currentTally = nullptr;

void NoteWiped(sqlite3_int64 bytes)
{
    if (currentTally != nullptr)
        currentTally->BytesWiped += bytes;
}

// Called from SQLite's C callbacks: must not throw.
void NoteFailure(const char* step, const char* file, int error) noexcept
{
    try {
        if (currentTally != nullptr && currentTally->Failures++ == 0)
            currentTally->FirstFailure = platform::ErrnoText(step, file != nullptr ? file : "(temporary file)", error);
    } catch (...) {
        // Out of memory while describing a failure: the failure itself is already counted.
    }
}

sqlite3_vfs* baseVfs = nullptr;
sqlite3_vfs wipingVfs{};
sqlite3_io_methods wipingMethods{};

// Our part of an open file; the system layer's own file follows it in the same allocation.
struct TWipingFile {
    sqlite3_file Base; // first: SQLite sees this
    sqlite3_file* Real;
    int Flags;
    const char* Name; // valid until close, or null for a nameless temporary file
};

TWipingFile& Wiping(sqlite3_file* file)
{
    return *reinterpret_cast<TWipingFile*>(file);
}

sqlite3_file* Real(sqlite3_file* file)
{
    return Wiping(file).Real;
}

// Writes zeros over [from, to) of an open file through the system layer and syncs them. From the
// start of a file, the header goes first and is synced on its own.
int ZeroThrough(sqlite3_file* real, sqlite3_int64 from, sqlite3_int64 to)
{
    const sqlite3_io_methods& methods = *real->pMethods;
    sqlite3_int64 offset = from;
    const auto writeUpTo = [&](sqlite3_int64 end) {
        while (offset < end) {
            const int bytes = static_cast<int>(std::min<sqlite3_int64>(kChunkBytes, end - offset));
            if (const int result = methods.xWrite(real, kZeros.data(), bytes, offset); result != SQLITE_OK)
                return result;
            offset += bytes;
        }
        return methods.xSync(real, SQLITE_SYNC_NORMAL);
    };
    if (from == 0 && to > kHeaderBytes) {
        if (const int result = writeUpTo(kHeaderBytes); result != SQLITE_OK)
            return result;
    }
    return writeUpTo(to);
}

bool PwriteZeros(int fd, off_t from, off_t to)
{
    while (from < to) {
        const auto bytes = static_cast<std::size_t>(std::min<off_t>(kChunkBytes, to - from));
        const ssize_t written = pwrite(fd, kZeros.data(), bytes, from);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        from += written;
    }
    return fdatasync(fd) == 0;
}

// Zeros the whole of a file that SQLite is about to delete, header first. Only ever a regular
// file under that very name, never through a link.
void ZeroFileAt(const char* path)
{
    platform::UniqueFd fd(open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno != ENOENT)
            NoteFailure("open to zero", path, errno);
        return;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        NoteFailure("fstat to zero", path, errno);
        return;
    }
    if (!S_ISREG(info.st_mode))
        return;
    const off_t header = std::min<off_t>(info.st_size, kHeaderBytes);
    if (!PwriteZeros(fd.get(), 0, header) || !PwriteZeros(fd.get(), header, info.st_size)) {
        NoteFailure("zero before delete", path, errno);
        return;
    }
    NoteWiped(info.st_size);
    if (!fd.close())
        NoteFailure("close after zeroing", path, errno);
}

// Zeros the bytes of an open file from SIZE on.
void ZeroTail(sqlite3_file* file, sqlite3_int64 size, const char* step)
{
    sqlite3_file* real = Real(file);
    sqlite3_int64 current = 0;
    if (real->pMethods->xFileSize(real, &current) != SQLITE_OK) {
        NoteFailure(step, Wiping(file).Name, errno);
        return;
    }
    if (current <= size)
        return;
    if (ZeroThrough(real, size, current) != SQLITE_OK) {
        NoteFailure(step, Wiping(file).Name, errno);
        return;
    }
    NoteWiped(current - size);
}

int WipingClose(sqlite3_file* file)
{
    // A temporary file is already unlinked: its blocks go free when it is closed.
    if ((Wiping(file).Flags & SQLITE_OPEN_DELETEONCLOSE) != 0)
        ZeroTail(file, 0, "zero before close");
    return Real(file)->pMethods->xClose(Real(file));
}

int WipingTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    ZeroTail(file, size, "zero before truncate");
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

// The rest is passed through unchanged.
int WipingRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int WipingWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int WipingSync(sqlite3_file* f, int flags)
{
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int WipingFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int WipingLock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xLock(Real(f), level);
}
int WipingUnlock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int WipingCheckReservedLock(sqlite3_file* f, int* result)
{
    return Real(f)->pMethods->xCheckReservedLock(Real(f), result);
}
int WipingFileControl(sqlite3_file* f, int op, void* arg)
{
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int WipingSectorSize(sqlite3_file* f)
{
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int WipingDeviceCharacteristics(sqlite3_file* f)
{
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int WipingShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** memory)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, memory);
}
int WipingShmLock(sqlite3_file* f, int offset, int count, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, count, flags);
}
void WipingShmBarrier(sqlite3_file* f)
{
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int WipingShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int WipingFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** page)
{
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, page);
}
int WipingUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

int WipingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    TWipingFile& wiping = Wiping(file);
    wiping.Base.pMethods = nullptr;
    wiping.Real = reinterpret_cast<sqlite3_file*>(&wiping + 1);
    wiping.Flags = flags;
    wiping.Name = name;
    const int result = baseVfs->xOpen(baseVfs, name, wiping.Real, flags, outFlags);
    // SQLite closes a file only when it has methods; a failed open must leave none.
    if (wiping.Real->pMethods == nullptr)
        return result;
    // Every method is passed on, shared memory included: a file without them cannot be wrapped.
    if (wiping.Real->pMethods->iVersion < wipingMethods.iVersion) {
        wiping.Real->pMethods->xClose(wiping.Real);
        return SQLITE_CANTOPEN;
    }
    wiping.Base.pMethods = &wipingMethods;
    return result;
}

int WipingDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    ZeroFileAt(name);
    return baseVfs->xDelete(baseVfs, name, syncFolder);
}

void Register()
{
    baseVfs = sqlite3_vfs_find(nullptr);
    if (baseVfs == nullptr)
        return;
    // Everything but opening and deleting files is the system layer's own.
    wipingVfs = *baseVfs;
    wipingVfs.pNext = nullptr;
    wipingVfs.zName = kVfsName;
    wipingVfs.szOsFile = static_cast<int>(sizeof(TWipingFile)) + baseVfs->szOsFile;
    wipingVfs.xOpen = WipingOpen;
    wipingVfs.xDelete = WipingDelete;

    wipingMethods.iVersion = 3;
    wipingMethods.xClose = WipingClose;
    wipingMethods.xRead = WipingRead;
    wipingMethods.xWrite = WipingWrite;
    wipingMethods.xTruncate = WipingTruncate;
    wipingMethods.xSync = WipingSync;
    wipingMethods.xFileSize = WipingFileSize;
    wipingMethods.xLock = WipingLock;
    wipingMethods.xUnlock = WipingUnlock;
    wipingMethods.xCheckReservedLock = WipingCheckReservedLock;
    wipingMethods.xFileControl = WipingFileControl;
    wipingMethods.xSectorSize = WipingSectorSize;
    wipingMethods.xDeviceCharacteristics = WipingDeviceCharacteristics;
    wipingMethods.xShmMap = WipingShmMap;
    wipingMethods.xShmLock = WipingShmLock;
    wipingMethods.xShmBarrier = WipingShmBarrier;
    wipingMethods.xShmUnmap = WipingShmUnmap;
    wipingMethods.xFetch = WipingFetch;
    wipingMethods.xUnfetch = WipingUnfetch;
    sqlite3_vfs_register(&wipingVfs, 0);
}

} // namespace

const char* WipingVfsName()
{
    static std::once_flag registered;
    std::call_once(registered, Register);
    return kVfsName;
}

TWipeRecord::TWipeRecord() : outer_(currentTally)
{
    currentTally = &tally_;
}

TWipeRecord::~TWipeRecord()
{
    currentTally = outer_;
}
