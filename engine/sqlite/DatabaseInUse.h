#pragma once

// Whether another program holds an SQLite database right now, asked without reading or locking it:
// a lock another process has on the database's lock bytes, a live shared-memory index beside it,
// or the profile lock of a running browser in the database's folder or the two above it (a lock
// that names a process counts only while that process is the browser).

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// What holds a database: a sentence for the log, naming the lock and, where known, the process.
// A lock whose process is no browser (a command-line client, a backup tool) names that program.
struct TSQLiteHolder {
    std::string What;
    // The holding process's name and number ("sqlite3, PID 812") when it is known to be no
    // browser; empty for a browser, this program, or a process that cannot be looked at.
    std::string OtherProgram;
};

// Empty when nothing holds ADatabase (or it does not exist). Answers at once: it only asks the
// system about locks and never waits for one.
[[nodiscard]] std::optional<TSQLiteHolder> FindSQLiteHolder(const std::string& ADatabase);

// Whether ANAME (an executable's file name or a command name, in any case) is one a Chromium-family
// browser goes by, matched whole against the browser list the path templates use.
[[nodiscard]] bool IsChromiumFamilyName(std::string_view AName);
// Whether the live process APid is a Chromium-family browser, by the name of its executable or its
// command name. A browser's profile lock names its process; only such a process makes it count.
[[nodiscard]] bool IsChromiumFamilyProcess(pid_t APid);

// Marks a database this process is writing, for as long as the object lives. Closing any descriptor
// of a file drops every lock the process holds on it, so the probe above never opens a marked
// database: it answers that this program is working on it.
class TSQLiteWriterMark {
public:
    explicit TSQLiteWriterMark(const std::string& ADatabase);
    ~TSQLiteWriterMark();
    TSQLiteWriterMark(const TSQLiteWriterMark&) = delete;
    TSQLiteWriterMark& operator=(const TSQLiteWriterMark&) = delete;

private:
    bool marked_ = false;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

// The text shown for a database in use, in the program's language: a browser is asked to close.
std::string SQLiteInUseText();
// The same for AHOLDER: a holder known to be another program is named as such.
std::string SQLiteInUseText(const TSQLiteHolder& AHolder);
