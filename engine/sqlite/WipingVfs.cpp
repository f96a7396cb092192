#include "engine/sqlite/WipingVfs.h"

#include "engine/items/ReasonText.h"
#include "engine/sqlite/DatabaseFiles.h"
#include "engine/sqlite/LayeredFile.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <atomic>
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

std::mutex stepHookLock;
std::function<void()> stepHook;
std::function<void(int)> temporaryObserver;

// Before each write or sync that gives bytes back: where a test ends the process to prove that no
// moment leaves a copy.
void BeforeWipeStep()
{
    const std::lock_guard guard(stepHookLock);
    if (stepHook)
        stepHook();
}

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
            currentTally->FirstFailure = ReasonText(step) + " " +
                                         (file != nullptr ? std::string(file) : ReasonText("(temporary file)")) + ": " +
                                         SystemErrorText(error);
    } catch (...) {
        // Out of memory while describing a failure: the failure itself is already counted.
    }
}

sqlite3_vfs* baseVfs = nullptr;
sqlite3_vfs wipingVfs{};
sqlite3_io_methods wipingMethods{};

struct TWipingFile {
    TLayeredFile Layered; // first: SQLite sees its Base
    int Flags;
    const char* Name; // valid until close, or null for a nameless temporary file
};

TWipingFile& Wiping(sqlite3_file* file)
{
    return *reinterpret_cast<TWipingFile*>(file);
}

sqlite3_file* Real(sqlite3_file* file)
{
    return RealFile(file);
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
            BeforeWipeStep();
            if (const int result = methods.xWrite(real, kZeros.data(), bytes, offset); result != SQLITE_OK)
                return result;
            offset += bytes;
        }
        BeforeWipeStep();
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
        BeforeWipeStep();
        if (!platform::WriteAllAt(fd, kZeros.data(), bytes, from))
            return false;
        from += static_cast<off_t>(bytes);
    }
    BeforeWipeStep();
    return fdatasync(fd) == 0;
}

// The journals the layer is giving back right now, for the program's last moment: an end that
// cannot wait for the layer (a signal's deadline) zeroes them first. Fixed slots without a lock, so
// any thread may read them at any moment.
struct TReleaseSlot {
    std::atomic<bool> Claimed{false};
    std::atomic<bool> Ready{false};
    std::array<char, 4096> Path{};
};
std::array<TReleaseSlot, 16> releaseSlots;

thread_local bool committing = false;
thread_local std::function<void()> commitObserver;
// What the watched commit did so far: whether the database was synced (a commit is on the device
// only after that), and whether a journal was read from its start (a rollback playing it back:
// what it then gives back is no commit's journal).
thread_local bool databaseSyncedInCommit = false;
thread_local bool journalPlayedBackInCommit = false;

// Names a journal among those being given back for as long as it lives.
class TReleasing {
public:
    explicit TReleasing(const char* path)
    {
        // SQLite gives a journal back once the commit is on the device, but also after a failed
        // commit rolled back: only a database synced and no journal played back is a commit.
        if (path != nullptr && committing && databaseSyncedInCommit && !journalPlayedBackInCommit && commitObserver)
            commitObserver();
        const std::size_t length = path == nullptr ? 0 : std::strlen(path);
        if (length == 0 || length >= TReleaseSlot{}.Path.size())
            return;
        for (TReleaseSlot& candidate : releaseSlots) {
            bool free = false;
            if (candidate.Claimed.compare_exchange_strong(free, true)) {
                std::memcpy(candidate.Path.data(), path, length + 1);
                candidate.Ready.store(true);
                slot_ = &candidate;
                return;
            }
        }
    }
    ~TReleasing()
    {
        if (slot_ == nullptr)
            return;
        slot_->Ready.store(false);
        slot_->Claimed.store(false);
    }
    TReleasing(const TReleasing&) = delete;
    TReleasing& operator=(const TReleasing&) = delete;

private:
    TReleaseSlot* slot_ = nullptr;
};

std::uint32_t BigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// A rollback journal holds the rows a transaction removed until it is given back. Zeroed header
// first, a journal stops counting at once, but its records would stay readable until the rest is
// zeroed: cut off in between (a kill, the end of the program), the removed rows stay in the file.
// So the records go first, in an order that is sound at every moment: the database's length in the
// header is raised to the committed one when the transaction grew it (a rollback from here keeps
// the committed pages or leaves the database as before), then the first record is made invalid (a
// rollback from here plays back nothing: SQLite stops at the first invalid record), and only then
// the other records and the header. The database has been written and synced by then: SQLite gives
// a journal back only after its commit is on the device. REST becomes where the bytes still to zero
// end: the first record when the records are zeroed, else SIZE. False when a step failed (errno).
bool ZeroJournalRecordsFirst(int fd, const std::string& database, off_t size, off_t& rest)
{
    rest = size;
    constexpr std::array<unsigned char, 8> kMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::array<unsigned char, 28> header{};
    if (size < static_cast<off_t>(header.size()) ||
        platform::ReadAt(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
        return true; // not a journal SQLite would play back: the plain order does
    const std::uint32_t sector = BigEndian32(&header[20]);
    std::uint32_t pageSize = BigEndian32(&header[24]);
    if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0 || pageSize > 65536)
        return true;
    struct stat databaseInfo {};
    if (pageSize == 0 || stat(database.c_str(), &databaseInfo) != 0)
        pageSize = 512; // the smallest: the first record is surely inside what is zeroed below
    else if (const auto pages = (databaseInfo.st_size + pageSize - 1) / pageSize;
             pages > BigEndian32(&header[16])) {
        std::array<unsigned char, 4> field = {static_cast<unsigned char>(pages >> 24),
                                              static_cast<unsigned char>(pages >> 16),
                                              static_cast<unsigned char>(pages >> 8), static_cast<unsigned char>(pages)};
        BeforeWipeStep();
        if (!platform::WriteAllAt(fd, field.data(), field.size(), 16))
            return false;
        BeforeWipeStep();
        if (fdatasync(fd) != 0)
            return false;
    }
    const off_t firstRecord = std::min<off_t>(size, static_cast<off_t>(sector));
    const off_t secondRecord = std::min<off_t>(size, firstRecord + static_cast<off_t>(pageSize) + 8);
    if (!PwriteZeros(fd, firstRecord, secondRecord) || !PwriteZeros(fd, secondRecord, size))
        return false;
    rest = firstRecord;
    return true;
}

bool IsJournalName(std::string_view path)
{
    return path.ends_with("-journal");
}

// The database a journal belongs to.
std::string DatabaseOfJournal(std::string_view journal)
{
    return std::string(journal.substr(0, journal.size() - std::string_view("-journal").size()));
}

// Zeros the whole of a file that SQLite is about to delete, header first. Only ever a regular
// file under that very name, never through a link.
void ZeroFileAt(const char* path)
{
    const TReleasing releasing(IsJournalName(path) ? path : nullptr);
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
    off_t rest = info.st_size;
    if (IsJournalName(path) && !ZeroJournalRecordsFirst(fd.get(), DatabaseOfJournal(path), info.st_size, rest)) {
        NoteFailure("zero before delete", path, errno);
        return;
    }
    const off_t header = std::min<off_t>(rest, kHeaderBytes);
    if (!PwriteZeros(fd.get(), 0, header) || !PwriteZeros(fd.get(), header, rest)) {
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

// The records of the main journal FILE, zeroed in the sound order before SQLite gives it back by
// cutting it short or zeroing its header.
void ZeroJournalRecordsOf(sqlite3_file* file)
{
    const TWipingFile& wiping = Wiping(file);
    if ((wiping.Flags & SQLITE_OPEN_MAIN_JOURNAL) == 0 || wiping.Name == nullptr)
        return;
    platform::UniqueFd fd(open(wiping.Name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        NoteFailure("open the journal to zero", wiping.Name, fd.valid() ? EINVAL : errno);
        return;
    }
    off_t rest = 0;
    if (!ZeroJournalRecordsFirst(fd.get(), DatabaseOfJournal(wiping.Name), info.st_size, rest))
        NoteFailure("zero the journal", wiping.Name, errno);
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
    const bool journal = size == 0 && (Wiping(file).Flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    const TReleasing releasing(journal ? Wiping(file).Name : nullptr);
    if (journal)
        ZeroJournalRecordsOf(file);
    ZeroTail(file, size, "zero before truncate");
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

// A rollback reads the journal from its start; a commit never does.
int WipingRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    if (committing && offset == 0 && (Wiping(f).Flags & SQLITE_OPEN_MAIN_JOURNAL) != 0)
        journalPlayedBackInCommit = true;
    return PassRead(f, data, amount, offset);
}

int WipingSync(sqlite3_file* f, int flags)
{
    const int result = PassSync(f, flags);
    if (committing && result == SQLITE_OK && (Wiping(f).Flags & SQLITE_OPEN_MAIN_DB) != 0)
        databaseSyncedInCommit = true;
    return result;
}

// A journal kept for the next transaction gives its records back when SQLite zeroes its header.
int WipingWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    if (offset == 0 && amount > 0 && (Wiping(f).Flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (std::all_of(bytes, bytes + amount, [](unsigned char byte) { return byte == 0; })) {
            const TReleasing releasing(Wiping(f).Name);
            ZeroJournalRecordsOf(f);
            return PassWrite(f, data, amount, offset);
        }
    }
    return PassWrite(f, data, amount, offset);
}

// The rest is passed through unchanged; the shared memory is opened as the files are, never waiting.
int WipingShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** memory)
{
    return WithoutWaiting([&] { return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, memory); });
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
// made nameless (O_TMPFILE, or a random name removed at once), mode 0600, in the folder of its
// connection's database: on the same file system as the database, whose nature the cleaner has
// checked, and never in a shared temporary folder or in memory. SQLite names no connection when it
// asks for one, but it asks the layer the connection was opened with: each connection has a layer
// of its own (TWipingLayer), which knows the folder. Its bytes are zeroed and synced before it is
// closed or cut short.

// One connection's layer: the shared methods under a name of its own, and its database's folder.
struct TConnectionLayer {
    sqlite3_vfs Vfs{};
    std::string Name;
    std::string Folder;
};

// The folder of the connection whose layer is VFS; empty for the shared layer.
const std::string& TemporaryFolderOf(sqlite3_vfs* vfs)
{
    static const std::string none;
    if (vfs == &wipingVfs || vfs == nullptr || vfs->pAppData == nullptr)
        return none;
    return static_cast<const TConnectionLayer*>(vfs->pAppData)->Folder;
}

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
    const ssize_t done = platform::ReadAt(TemporaryFd(file), data, static_cast<std::size_t>(amount), offset);
    if (done < 0)
        return SQLITE_IOERR_READ;
    if (done == amount)
        return SQLITE_OK;
    // SQLite expects the part past the end zeroed.
    std::memset(static_cast<char*>(data) + done, 0, static_cast<std::size_t>(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

int TemporaryWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    if (platform::WriteAllAt(TemporaryFd(file), data, static_cast<std::size_t>(amount), offset))
        return SQLITE_OK;
    return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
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

int TemporarySectorSize(sqlite3_file*)
{
    return 4096;
}
int TemporaryDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

int OpenTemporary(const std::string& folder, sqlite3_file* file, int flags, int* outFlags)
{
    auto& temporary = *reinterpret_cast<TTemporaryFile*>(file);
    temporary.Base.pMethods = nullptr;
    temporary.Fd = OpenNamelessFile(folder);
    if (temporary.Fd < 0) {
        NoteFailure("create a temporary file in", folder.c_str(), errno);
        return SQLITE_CANTOPEN;
    }
    {
        const std::lock_guard guard(stepHookLock);
        if (temporaryObserver)
            temporaryObserver(temporary.Fd);
    }
    temporary.Base.pMethods = &temporaryMethods;
    if (outFlags != nullptr)
        *outFlags = flags;
    return SQLITE_OK;
}

int WipingOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite names no temporary file; it goes beside the database of the connection that asks.
    // Without a connection's layer there is no place for one that is not shared or in memory.
    if (name == nullptr) {
        const std::string& folder = TemporaryFolderOf(vfs);
        if (folder.empty()) {
            reinterpret_cast<sqlite3_file*>(file)->pMethods = nullptr;
            NoteFailure("create a temporary file", nullptr, ENOENT);
            return SQLITE_CANTOPEN;
        }
        return OpenTemporary(folder, file, flags, outFlags);
    }
    TWipingFile& wiping = Wiping(file);
    wiping.Layered.Base.pMethods = nullptr;
    wiping.Layered.Real = reinterpret_cast<sqlite3_file*>(&wiping + 1);
    wiping.Flags = flags;
    wiping.Name = name;
    // A FIFO or device in the place of the database or a file beside it would hold the open or
    // the first read for good.
    if (!MayOpenAsSQLiteFile(name))
        return SQLITE_CANTOPEN;
    const int result = OpenWithoutWaiting(baseVfs, name, wiping.Layered.Real, flags, outFlags);
    // SQLite closes a file only when it has methods; a failed open must leave none.
    if (wiping.Layered.Real->pMethods == nullptr)
        return result;
    // Every method is passed on, shared memory included: a file without them cannot be wrapped.
    if (wiping.Layered.Real->pMethods->iVersion < wipingMethods.iVersion) {
        wiping.Layered.Real->pMethods->xClose(wiping.Layered.Real);
        return SQLITE_CANTOPEN;
    }
    wiping.Layered.Base.pMethods = &wipingMethods;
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
    wipingVfs.pAppData = nullptr; // the system layer's own is passed to it only with its own layer

    wipingMethods.iVersion = 3;
    wipingMethods.xClose = WipingClose;
    wipingMethods.xRead = WipingRead;
    wipingMethods.xWrite = WipingWrite;
    wipingMethods.xTruncate = WipingTruncate;
    wipingMethods.xSync = WipingSync;
    wipingMethods.xFileSize = PassFileSize;
    wipingMethods.xLock = PassLock;
    wipingMethods.xUnlock = PassUnlock;
    wipingMethods.xCheckReservedLock = PassCheckReservedLock;
    wipingMethods.xFileControl = PassFileControl;
    wipingMethods.xSectorSize = PassSectorSize;
    wipingMethods.xDeviceCharacteristics = PassDeviceCharacteristics;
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
    // Nobody else can reach a nameless file: there is nothing to lock against.
    temporaryMethods.xLock = GrantLock;
    temporaryMethods.xUnlock = GrantLock;
    temporaryMethods.xCheckReservedLock = NoReservedLock;
    temporaryMethods.xFileControl = NoFileControl;
    temporaryMethods.xSectorSize = TemporarySectorSize;
    temporaryMethods.xDeviceCharacteristics = TemporaryDeviceCharacteristics;
    sqlite3_vfs_register(&wipingVfs, 0);
}

} // namespace

void SetWipeStepHookForTesting(std::function<void()> AHook)
{
    const std::lock_guard guard(stepHookLock);
    stepHook = std::move(AHook);
}

void WipeJournalsBeingReleased() noexcept
{
    // Every journal zeroed first, then each synced: a device that does not answer a sync holds
    // up neither the zeros of the others nor their reaching the page cache, which outlives us.
    std::array<int, releaseSlots.size()> opened{};
    opened.fill(-1);
    for (std::size_t i = 0; i < releaseSlots.size(); ++i) {
        TReleaseSlot& slot = releaseSlots[i];
        if (!slot.Ready.load())
            continue;
        const int fd = open(slot.Path.data(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            continue;
        opened[i] = fd;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // From the header on: the journal stops counting with its first bytes.
        for (off_t at = 0; at < info.st_size; at += static_cast<off_t>(kChunkBytes)) {
            const auto bytes = static_cast<std::size_t>(std::min<off_t>(kChunkBytes, info.st_size - at));
            if (!platform::WriteAllAt(fd, kZeros.data(), bytes, at))
                break;
        }
    }
    for (const int fd : opened) {
        if (fd < 0)
            continue;
        (void)platform::SyncAtTheEnd(fd);
        close(fd);
    }
}

std::vector<std::string> JournalsBeingReleased()
{
    std::vector<std::string> names;
    for (const TReleaseSlot& slot : releaseSlots) {
        if (slot.Ready.load())
            names.emplace_back(slot.Path.data());
    }
    return names;
}

void SetTemporaryFileObserverForTesting(std::function<void(int AFd)> AObserver)
{
    const std::lock_guard guard(stepHookLock);
    temporaryObserver = std::move(AObserver);
}

TCommitWatch::TCommitWatch() : outer_(committing)
{
    if (!outer_) {
        databaseSyncedInCommit = false;
        journalPlayedBackInCommit = false;
    }
    committing = true;
}

TCommitWatch::~TCommitWatch()
{
    committing = outer_;
}

void SetCommitObserverOfThisThread(std::function<void()> AObserver)
{
    commitObserver = std::move(AObserver);
}

struct TWipingLayer::TState : TConnectionLayer {};

TWipingLayer::TWipingLayer(const std::string& ADatabase) : state_(std::make_unique<TState>())
{
    static std::once_flag registered;
    std::call_once(registered, Register);
    static std::atomic<unsigned long long> layers{0};
    state_->Name = std::string(kVfsName) + "-" + std::to_string(++layers);
    state_->Folder = FolderOf(ADatabase.c_str());
    state_->Vfs = wipingVfs;
    state_->Vfs.zName = state_->Name.c_str();
    state_->Vfs.pAppData = static_cast<TConnectionLayer*>(state_.get());
    sqlite3_vfs_register(&state_->Vfs, 0);
}

TWipingLayer::~TWipingLayer()
{
    sqlite3_vfs_unregister(&state_->Vfs);
}

const char* TWipingLayer::Name() const
{
    return state_->Name.c_str();
}

TWipeRecord::TWipeRecord() : outer_(currentTally)
{
    currentTally = &tally_;
}

TWipeRecord::~TWipeRecord()
{
    currentTally = outer_;
}
