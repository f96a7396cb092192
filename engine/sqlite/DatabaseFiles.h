#pragma once

// The files of an SQLite database: the database itself and the rollback journal, write-ahead log and
// shared-memory index SQLite keeps beside it under the database's name and a suffix. Each of them is
// only ever read or written as a regular file reached without a link: anything else in one of those
// places (a FIFO, a socket, a device, a folder, a symbolic link) would hold a reader in open() or
// read() for good, or send its writes somewhere else.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

// The suffixes of the files SQLite keeps beside a database.
inline constexpr std::array<std::string_view, 3> kSQLiteSideFileSuffixes{"-journal", "-wal", "-shm"};

// What the entry at APATH is when it is there but no regular file ("a FIFO", "a folder", ...), in
// the program's language; empty when it is a regular file or absent. A name that cannot be looked
// at (a folder on the way without search permission) is reported with the system's reason.
[[nodiscard]] std::optional<std::string> NotARegularFile(const std::string& APath);

// Why the database ADATABASE cannot be read or cleaned as it lies: the first of its files that is
// there but not a regular file, named with what it is, in the program's language; empty when every
// one of them is a regular file or absent. Never opens a file, so it never waits.
[[nodiscard]] std::optional<std::string> UnusableSQLiteFiles(const std::string& ADatabase);

// Why the database ADATABASE cannot be cleaned where it lies: it, one of its side files that is
// there, or its folder (where SQLite makes its journal or log) cannot be written by this process,
// named with the system's reason (a read-only file system, permission denied), in the program's
// language; empty when all of them can. Only asks the system, so it never waits.
[[nodiscard]] std::optional<std::string> UnwritableSQLiteFiles(const std::string& ADatabase);

// Whether the file layers may hand APATH to the system's open(): absent (it may be created) or a
// regular file that is no link. Used inside SQLite's callbacks: never throws.
[[nodiscard]] bool MayOpenAsSQLiteFile(const char* APath) noexcept;

// Where a database named ADATABASE really is.
struct TDatabaseLocation {
    // The database's own path when it is no link, the link's target when the link rule follows it
    // (a database the user moved and linked back); empty when the link is not followed.
    std::string Path;
    // Why a link is not followed (another user's, a system folder, dangling, a loop), in the
    // program's language, naming the link; empty when it is.
    std::string Refused;
};

// Applies the link rule (platform/OwnedLinks.h) for the user AUSER to the database ADATABASE: the
// file SQLite and every later step work on, so that its journal and log are the ones beside it.
[[nodiscard]] TDatabaseLocation LocateDatabase(const std::string& ADatabase, uid_t AUser = ::geteuid());
