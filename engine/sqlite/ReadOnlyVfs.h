#pragma once

// An SQLite file layer over the system's own that cannot change a file: it opens the database, its
// write-ahead log and journal for reading only, creates and deletes nothing, and refuses every
// write, truncation and sync. Its locks are only noted, never taken on the file, so reading a
// database never waits and never leaves a lock that would hold up the program that owns it; whether
// another program holds the database is asked apart from the read (see DatabaseInUse.h).
//
// It has no shared memory: a database in write-ahead-log mode is only readable in exclusive locking
// mode, where SQLite builds the log's index in its own memory, so no "-shm" file is ever created,
// read or written. That is also how a log left without its "-shm" by a browser that was killed is
// read: every committed frame in it counts.
//
// A rollback journal a crashed writer left ("hot") is not rolled back, which would take a write:
// the database is read as the rollback would leave it, the journal's saved pages laid over the
// file in memory (see HotJournal.h). A journal that cannot be read makes the open fail.

#include <functional>

// The name to open databases with (registered on first call; thread-safe).
const char* ReadOnlyVfsName();

// Told of every file the layer opens: its name, the flags SQLite asked for and the flags the
// system's layer was given. For tests that prove listing never asks for more than reading.
using TReadOnlyOpenObserver = std::function<void(const char* AName, int AAskedFlags, int APassedFlags)>;
void SetReadOnlyOpenObserver(TReadOnlyOpenObserver AObserver);
