#pragma once

// What the program's two SQLite file layers (ReadOnlyVfs, WipingVfs) share: a file of theirs wraps
// the system layer's own file, most methods are passed through to it unchanged, a few are no-ops,
// and every file of a database is opened through the system layer so that the open can never wait.
//
// No open can wait: while a layer opens a database or a file beside it, the system layer's open()
// gets O_NONBLOCK and O_NOFOLLOW, and what it opens must be a regular file. A FIFO swapped in at
// any moment, even after the layer looked at the name, makes the open fail at once instead of
// waiting for a writer; a link swapped in is refused by the kernel.

#include <functional>
#include <sqlite3.h>

// Our part of an open file; the system layer's own file follows the whole of the layer's
// structure in the same allocation.
struct TLayeredFile {
    sqlite3_file Base; // first: SQLite sees this
    sqlite3_file* Real;
};

inline sqlite3_file* RealFile(sqlite3_file* file)
{
    return reinterpret_cast<TLayeredFile*>(file)->Real;
}

// Passed through to the system layer's file.
int PassRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset);
int PassWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
int PassSync(sqlite3_file* file, int flags);
int PassFileSize(sqlite3_file* file, sqlite3_int64* size);
int PassLock(sqlite3_file* file, int level);
int PassUnlock(sqlite3_file* file, int level);
int PassCheckReservedLock(sqlite3_file* file, int* result);
int PassFileControl(sqlite3_file* file, int op, void* arg);
int PassSectorSize(sqlite3_file* file);
int PassDeviceCharacteristics(sqlite3_file* file);

// For a file nobody else can reach or that must not hold up its owner: every lock level is granted
// without touching the file, and no other connection ever holds one.
int GrantLock(sqlite3_file* file, int level);
int NoReservedLock(sqlite3_file* file, int* result);
// No file control is known.
int NoFileControl(sqlite3_file* file, int op, void* arg);

// Puts the guarded open() in place in the system layer now. It is done on first use anyway; done at
// start-up, while one thread runs, no other thread can be inside the system layer meanwhile.
void PrepareLayerOpens();
// Runs the system layer's xOpen of BASE so that it cannot wait (see above); its result. An open for
// reading (SQLITE_OPEN_READONLY in FLAGS) changes no file's mode either.
int OpenWithoutWaiting(sqlite3_vfs* base, sqlite3_filename name, sqlite3_file* real, int flags, int* outFlags);
// Runs WORK (an open the system layer makes later, of the shared-memory file, say) the same way.
int WithoutWaiting(const std::function<int()>& work);

// Called with the path of every file the system layer opens for a layer, just before it does.
// Lets tests swap a FIFO in at the last moment. Empty: nothing.
void SetBeforeLayerOpenForTesting(std::function<void(const char* APath)> AHook);
