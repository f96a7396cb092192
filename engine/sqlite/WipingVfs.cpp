#include "engine/sqlite/WipingVfs.h"

#include "engine/sqlite/DatabaseFiles.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/random.h>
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

// --- the connection's own temporary files ---
//
// A temporary file (the rebuild's copy of the database, a sort or statement journal that spills) is
// made nameless (O_TMPFILE, or a random name removed at once), mode 0600, in the folder of the
// database this thread opened last: on the same file system as the database, whose nature the
// cleaner has checked, and never in a shared temporary folder or in memory. Its bytes are zeroed
// and synced before it is closed or cut short.

thread_local std::string temporaryFolder;

struct TTemporaryFile {
    sqlite3_file Base; // first: SQLite sees this
    int Fd;
};

sqlite3_io_methods temporaryMethods{};
// It lives in the space SQLite sets aside for a wrapped file.
static_assert(sizeof(TTemporaryFile) <= sizeof(TWipingFile));

int TemporaryFd(sqlite3_file* file)
{
    return reinterpret_cast<TTemporaryFile*>(file)->Fd;
}

std::string FolderOf(const char* path)
{
    const std::string_view text(path);
    const auto slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    return slash == 0 ? std::string("/") : std::string(text.substr(0, slash));
}

int OpenNamelessFile(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without nameless files: a random name, removed as soon as it is open.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<unsigned char, 8> bytes{};
        if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            return -1;
        std::string name = folder + "/.korvex-";
        for (const unsigned char byte : bytes) {
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 0x0F];
        }
        const int named = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (named >= 0) {
            unlink(name.c_str());
            return named;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Zeros the bytes of the temporary file from SIZE on and syncs them.
bool ZeroTemporaryTail(int fd, off_t size, const char* step)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        NoteFailure(step, nullptr, errno);
        return false;
    }
    if (info.st_size <= size)
        return true;
    if (!PwriteZeros(fd, size, info.st_size)) {
        NoteFailure(step, nullptr, errno);
        return false;
    }
    NoteWiped(info.st_size - size);
    return true;
}

int TemporaryClose(sqlite3_file* file)
{
    const int fd = TemporaryFd(file);
    const bool zeroed = ZeroTemporaryTail(fd, 0, "zero before close");
    if (close(fd) != 0) {
        NoteFailure("close", nullptr, errno);
        return SQLITE_IOERR_CLOSE;
    }
    return zeroed ? SQLITE_OK : SQLITE_IOERR_CLOSE;
}

int TemporaryRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    auto* bytes = static_cast<char*>(data);
    int done = 0;
    while (done < amount) {
        const ssize_t got = pread(TemporaryFd(file), bytes + done, static_cast<std::size_t>(amount - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SQLITE_IOERR_READ;
        if (got == 0)
            break;
        done += static_cast<int>(got);
    }
    if (done == amount)
        return SQLITE_OK;
    // SQLite expects the part past the end zeroed.
    std::memset(bytes + done, 0, static_cast<std::size_t>(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int TemporaryWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const auto* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < amount) {
        const ssize_t put = pwrite(TemporaryFd(file), bytes + done, static_cast<std::size_t>(amount - done), offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 && errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        done += static_cast<int>(put);
    }
    return SQLITE_OK;
}

int TemporaryTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (!ZeroTemporaryTail(TemporaryFd(file), size, "zero before truncate"))
        return SQLITE_IOERR_TRUNCATE;
    return ftruncate(TemporaryFd(file), size) == 0 ? SQLITE_OK : SQLITE_IOERR_TRUNCATE;
}

int TemporarySync(sqlite3_file* file, int)
{
    return fdatasync(TemporaryFd(file)) == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

int TemporaryFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    struct stat info {};
    if (fstat(TemporaryFd(file), &info) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = info.st_size;
    return SQLITE_OK;
}

// Nobody else can reach a nameless file: there is nothing to lock against.
int TemporaryLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}
int TemporaryCheckReservedLock(sqlite3_file*, int* result)
{
    *result = 0;
    return SQLITE_OK;
}
int TemporaryFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}
int TemporarySectorSize(sqlite3_file*)
{
    return 4096;
}
int TemporaryDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

int OpenTemporary(sqlite3_file* file, int flags, int* outFlags)
{
    auto& temporary = *reinterpret_cast<TTemporaryFile*>(file);
    temporary.Base.pMethods = nullptr;
    temporary.Fd = OpenNamelessFile(temporaryFolder);
    if (temporary.Fd < 0) {
        NoteFailure("create a temporary file in", temporaryFolder.c_str(), errno);
        return SQLITE_CANTOPEN;
    }
    temporary.Base.pMethods = &temporaryMethods;
    if (outFlags != nullptr)
        *outFlags = flags;
    return SQLITE_OK;
}

int WipingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite names no temporary file; once this thread has opened a database, its temporary
    // files go beside it.
    if (name == nullptr && !temporaryFolder.empty())
        return OpenTemporary(file, flags, outFlags);
    TWipingFile& wiping = Wiping(file);
    wiping.Base.pMethods = nullptr;
    wiping.Real = reinterpret_cast<sqlite3_file*>(&wiping + 1);
    wiping.Flags = flags;
    wiping.Name = name;
    // A FIFO or device in the place of the database or a file beside it would hold the open or
    // the first read for good.
    if (!MayOpenAsSQLiteFile(name))
        return SQLITE_CANTOPEN;
    if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
        try {
            temporaryFolder = FolderOf(name);
        } catch (...) {
            return SQLITE_NOMEM;
        }
    }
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
    temporaryMethods.iVersion = 1;
    temporaryMethods.xClose = TemporaryClose;
    temporaryMethods.xRead = TemporaryRead;
    temporaryMethods.xWrite = TemporaryWrite;
    temporaryMethods.xTruncate = TemporaryTruncate;
    temporaryMethods.xSync = TemporarySync;
    temporaryMethods.xFileSize = TemporaryFileSize;
    temporaryMethods.xLock = TemporaryLock;
    temporaryMethods.xUnlock = TemporaryLock;
    temporaryMethods.xCheckReservedLock = TemporaryCheckReservedLock;
    temporaryMethods.xFileControl = TemporaryFileControl;
    temporaryMethods.xSectorSize = TemporarySectorSize;
    temporaryMethods.xDeviceCharacteristics = TemporaryDeviceCharacteristics;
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
