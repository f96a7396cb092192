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

// The name to open databases with (registered on first call; thread-safe).
const char* ReadOnlyVfsName();
