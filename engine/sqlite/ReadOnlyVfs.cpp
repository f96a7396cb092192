#include "engine/sqlite/ReadOnlyVfs.h"

#include "engine/sqlite/DatabaseFiles.h"
#include "engine/sqlite/HotJournal.h"
#include "engine/sqlite/LayeredFile.h"

#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string_view>
#include <utility>

namespace {

constexpr char kVfsName[] = "korvex-readonly";
constexpr std::string_view kJournalSuffix = "-journal";

sqlite3_vfs* baseVfs = nullptr;
sqlite3_vfs readOnlyVfs{};
sqlite3_io_methods readOnlyMethods{};

std::mutex observerLock;
TReadOnlyOpenObserver openObserver;

struct TReadOnlyFile {
    TLayeredFile Layered; // first: SQLite sees its Base
    // For a database a crashed writer left with a hot rollback journal: the database as the
    // rollback would leave it. Null otherwise.
    TRolledBackJournal* Journal;
};

sqlite3_file* Real(sqlite3_file* file)
{
    return RealFile(file);
}

// Only the files that belong to the database are opened; a temporary file of the connection's own
// (a sort, a statement journal) lives in memory by the connection's settings and is refused here.
bool IsDatabaseFile(int flags)
{
    return (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
}

int ReadOnlyClose(sqlite3_file* f)
{
    auto& file = *reinterpret_cast<TReadOnlyFile*>(f);
    delete file.Journal;
    file.Journal = nullptr;
    return Real(f)->pMethods->xClose(Real(f));
}
int ReadOnlyRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    const int result = Real(f)->pMethods->xRead(Real(f), data, amount, offset);
    const TRolledBackJournal* journal = reinterpret_cast<TReadOnlyFile*>(f)->Journal;
    if (journal == nullptr || (result != SQLITE_OK && result != SQLITE_IOERR_SHORT_READ))
        return result;
    return journal->Read(static_cast<unsigned char*>(data), amount, offset, result);
}
int ReadOnlyWrite(sqlite3_file*, const void*, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}
int ReadOnlyTruncate(sqlite3_file*, sqlite3_int64)
{
    return SQLITE_READONLY;
}
// Nothing was written, so there is nothing to force to the device.
int ReadOnlySync(sqlite3_file*, int)
{
    return SQLITE_OK;
}
int ReadOnlyFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    if (const TRolledBackJournal* journal = reinterpret_cast<TReadOnlyFile*>(f)->Journal) {
        *size = journal->DatabaseBytes();
        return SQLITE_OK;
    }
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
void TellObserver(const char* name, int asked, int passed)
{
    const std::lock_guard guard(observerLock);
    if (openObserver)
        openObserver(name, asked, passed);
}

int ReadOnlyOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto& readOnly = *reinterpret_cast<TReadOnlyFile*>(file);
    readOnly.Layered.Base.pMethods = nullptr;
    readOnly.Layered.Real = reinterpret_cast<sqlite3_file*>(&readOnly + 1);
    readOnly.Journal = nullptr;
    if (name == nullptr || !IsDatabaseFile(flags))
        return SQLITE_CANTOPEN;
    // A FIFO or device in the place of the database or its log would hold the open for good.
    if (!MayOpenAsSQLiteFile(name))
        return SQLITE_CANTOPEN;
    const int readFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE |
                                     SQLITE_OPEN_EXCLUSIVE)) |
                          SQLITE_OPEN_READONLY;
    // Rolled back in memory before the database is read: the file stays as the crash left it.
    std::unique_ptr<TRolledBackJournal> journal;
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        TJournalReading reading = ReadHotJournal(name, sqlite3_filename_journal(name));
        if (!reading.Problem.empty())
            return SQLITE_CANTOPEN;
        journal = std::move(reading.Journal);
    }
    const int result = OpenWithoutWaiting(baseVfs, name, readOnly.Layered.Real, readFlags, outFlags);
    TellObserver(name, flags, readFlags);
    // SQLite closes a file only when it has methods; a failed open must leave none.
    if (readOnly.Layered.Real->pMethods == nullptr)
        return result;
    readOnly.Layered.Base.pMethods = &readOnlyMethods;
    readOnly.Journal = journal.release();
    // Told so, SQLite neither rolls back a journal nor checkpoints a log.
    if (outFlags != nullptr)
        *outFlags = (*outFlags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
    return result;
}

int ReadOnlyDelete(sqlite3_vfs*, const char*, int)
{
    return SQLITE_IOERR_DELETE;
}

// A rollback journal is read by the database's own open (above), so SQLite never sees it: it would
// want to roll it back, which takes a write. One that cannot be read made that open fail.
int ReadOnlyAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    if (name != nullptr && std::string_view(name).ends_with(kJournalSuffix)) {
        *result = 0;
        return SQLITE_OK;
    }
    return baseVfs->xAccess(baseVfs, name, flags, result);
}

void Register()
{
    baseVfs = sqlite3_vfs_find(nullptr);
    if (baseVfs == nullptr)
        return;
    // Everything but opening and deleting files is the system layer's own.
    readOnlyVfs = *baseVfs;
    readOnlyVfs.pNext = nullptr;
    readOnlyVfs.zName = kVfsName;
    readOnlyVfs.szOsFile = static_cast<int>(sizeof(TReadOnlyFile)) + baseVfs->szOsFile;
    readOnlyVfs.xOpen = ReadOnlyOpen;
    readOnlyVfs.xDelete = ReadOnlyDelete;
    readOnlyVfs.xAccess = ReadOnlyAccess;

    // Version 1: no shared memory and no memory mapping.
    readOnlyMethods.iVersion = 1;
    readOnlyMethods.xClose = ReadOnlyClose;
    readOnlyMethods.xRead = ReadOnlyRead;
    readOnlyMethods.xWrite = ReadOnlyWrite;
    readOnlyMethods.xTruncate = ReadOnlyTruncate;
    readOnlyMethods.xSync = ReadOnlySync;
    readOnlyMethods.xFileSize = ReadOnlyFileSize;
    // A lock on the file would hold up its owner, and closing a descriptor drops every lock the
    // process has on the file: every level is granted without touching the file.
    readOnlyMethods.xLock = GrantLock;
    readOnlyMethods.xUnlock = GrantLock;
    readOnlyMethods.xCheckReservedLock = NoReservedLock;
    // The system layer's controls include ones that grow or map the file: none is passed on.
    readOnlyMethods.xFileControl = NoFileControl;
    readOnlyMethods.xSectorSize = PassSectorSize;
    readOnlyMethods.xDeviceCharacteristics = PassDeviceCharacteristics;
    sqlite3_vfs_register(&readOnlyVfs, 0);
}

} // namespace

void SetReadOnlyOpenObserver(TReadOnlyOpenObserver AObserver)
{
    const std::lock_guard guard(observerLock);
    openObserver = std::move(AObserver);
}

const char* ReadOnlyVfsName()
{
    static std::once_flag registered;
    std::call_once(registered, Register);
    return kVfsName;
}
