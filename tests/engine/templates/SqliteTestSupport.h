#pragma once

// Helpers for the SQLite tests: a connection of the test's own, another process that holds a
// database the way a running browser does, and a record of every file's bytes and times in a
// folder.

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sqlite_test {

// A connection of the test's own, standing for the browser that owns the database.
class TestDatabase {
public:
    explicit TestDatabase(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("open " + path);
    }
    ~TestDatabase() { sqlite3_close(db_); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    void Run(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    long long Count(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        const long long value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }
    std::string Text(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::string value = "(no row)";
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            value = text != nullptr ? text : "(null)";
        }
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// A database made by SCRIPTS, as a browser writes it: without secure deletion.
inline void MakeDatabase(const std::string& path, const std::vector<std::string>& scripts)
{
    TestDatabase db(path);
    db.Run("PRAGMA secure_delete=OFF");
    for (const std::string& script : scripts)
        db.Run(script);
}

// A forked child that runs SETUP and tells the parent whether it worked; then it either ends on the
// spot without any clean-up, as a killed program does, or waits until the object goes and runs
// TEARDOWN. The object's constructor returns once the child has told.
class TChildProcess {
public:
    TChildProcess(const std::function<bool()>& setup, bool endAtOnce, const std::function<void()>& teardown,
                  const std::string& what)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            const char answer = setup() ? '1' : '0';
            (void)!write(ready[1], &answer, 1);
            if (endAtOnce)
                _exit(0);
            char ignored = 0;
            while (read(release[0], &ignored, 1) > 0) {
            }
            teardown();
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char answer = '0';
        const bool told = read(ready[0], &answer, 1) == 1;
        close(ready[0]);
        if (endAtOnce || !told || answer != '1') {
            Finish();
            if (!told || answer != '1')
                throw std::runtime_error("the child process could not " + what);
        }
    }
    ~TChildProcess() { Finish(); }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

private:
    void Finish()
    {
        if (release_ >= 0) {
            close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    int release_ = -1;
};

// Another process with its own connection, as a running browser has: it runs STATEMENTS and then
// either keeps the connection (and any transaction left open) until the object goes, or dies on
// the spot without closing anything, as a crashed browser does.
class TBrowserProcess {
public:
    enum class TEnd { Hold, Crash };

    TBrowserProcess(const std::string& path, const std::vector<std::string>& statements, TEnd end = TEnd::Hold)
    {
        sqlite3* db = nullptr; // the child's own
        child_.emplace(
            [&] {
                // Goes by a browser's name, as the program it stands for does.
                prctl(PR_SET_NAME, "firefox-esr");
                bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
                for (const std::string& sql : statements)
                    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
                return ok;
            },
            end == TEnd::Crash, [&] { sqlite3_close(db); }, "run its statements on " + path);
    }

private:
    std::optional<TChildProcess> child_;
};

// Another process that holds a write lock on all of a file, as a running Firefox-family browser does
// on the ".parentlock" of its profile, until the object goes.
class TLockHolder {
public:
    explicit TLockHolder(const std::string& path)
        : child_(
              [&] {
                  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                  struct flock lock {};
                  lock.l_type = F_WRLCK;
                  lock.l_whence = SEEK_SET;
                  return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
              },
              false, [] {}, "lock " + path)
    {
    }

private:
    TChildProcess child_;
};

// A live process running a copy of sleep(1) under the file name NAME, until the object goes.
class TNamedProcess {
public:
    explicit TNamedProcess(const std::string& name)
    {
        const std::filesystem::path program = std::filesystem::path(dir_.path()) / name;
        std::filesystem::copy_file("/bin/sleep", program);
        pid_ = fork();
        if (pid_ == 0) {
            execl(program.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Until the exec has happened the child still is this test program.
        for (int tries = 0; tries < 2000 && std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe") != program;
             ++tries)
            usleep(1000);
    }
    ~TNamedProcess()
    {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    TNamedProcess(const TNamedProcess&) = delete;
    TNamedProcess& operator=(const TNamedProcess&) = delete;
    pid_t Pid() const { return pid_; }

private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
};

// Statements that leave a database the way a running Firefox keeps its own: write-ahead log in
// exclusive locking mode, so the log's index lives in the browser's memory and no "-shm" exists,
// and the log is only moved into the database when it is closed. With TEnd::Crash the log stays.
inline std::vector<std::string> AsFirefox(std::vector<std::string> statements)
{
    std::vector<std::string> all{"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA journal_mode=WAL",
                                 "PRAGMA wal_autocheckpoint=0", "SELECT count(*) FROM sqlite_master"};
    all.insert(all.end(), statements.begin(), statements.end());
    return all;
}

// Markers in the rows of a history database, so the bytes of each kind can be searched for.
inline constexpr char kVisitedMarker[] = "visited-marker-";
inline constexpr char kOldMarker[] = "old-marker-";
inline constexpr char kKeptMarker[] = "kept-bookmark-";

inline void AddPlaces(TestDatabase& db, const std::string& marker, int count, int foreignCount)
{
    db.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
           ") INSERT INTO moz_places (url, title, foreign_count) SELECT 'https://example.org/" + marker +
           "' || i, '" + marker + "' || i || ' ' || hex(randomblob(60)), " + std::to_string(foreignCount) +
           " FROM n");
}

// A history database as a browser leaves it, in JOURNALMODE: VISITED places to delete, KEPT
// bookmarked ones that must survive, and OLD ones deleted earlier without secure deletion, whose
// bytes still sit on free pages and in free space inside pages (and, in PERSIST mode, in the
// journal the browser keeps).
inline void MakePlaces(const std::string& path, const std::string& journalMode, int visited = 150, int kept = 5,
                       int old = 150)
{
    TestDatabase db(path);
    db.Run("PRAGMA secure_delete=OFF");
    db.Run("PRAGMA journal_mode=" + journalMode);
    db.Run("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
           "foreign_count INTEGER DEFAULT 0 NOT NULL)");
    db.Run("CREATE INDEX moz_places_url ON moz_places (url)");
    db.Run("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, fk INTEGER, title LONGVARCHAR)");
    AddPlaces(db, kOldMarker, old, 0);
    AddPlaces(db, kVisitedMarker, visited, 0);
    AddPlaces(db, kKeptMarker, kept, 1);
    db.Run(std::string("INSERT INTO moz_bookmarks (fk, title) SELECT id, 'bookmark' FROM moz_places WHERE url LIKE '%") +
           kKeptMarker + "%'");
    db.Run(std::string("DELETE FROM moz_places WHERE url LIKE '%") + kOldMarker + "%'");
}

// The kept places as they read, and the result of SQLite's integrity check.
inline std::string KeptPlaces(const std::string& path)
{
    TestDatabase db(path);
    return db.Text("PRAGMA integrity_check") + " " +
           db.Text(std::string("SELECT group_concat(url, ' ') FROM (SELECT url FROM moz_places JOIN moz_bookmarks "
                               "ON moz_bookmarks.fk = moz_places.id WHERE url LIKE '%") +
                   kKeptMarker + "%' ORDER BY url)");
}

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the files in FOLDER whose bytes hold TEXT.
inline std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::string> holding;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && ReadWhole(entry.path()).find(text) != std::string::npos)
            holding.push_back(entry.path().filename().string());
    }
    return holding;
}

// Bytes, modification time and mode of every entry of a folder.
struct TFileState {
    std::string Bytes;
    long long ModifiedNs = 0;
    unsigned Mode = 0;
    bool operator==(const TFileState&) const = default;
};
using TFolderState = std::map<std::string, TFileState>;

inline TFolderState SnapshotFolder(const std::filesystem::path& folder)
{
    TFolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info {};
        if (lstat(entry.path().c_str(), &info) != 0)
            throw std::runtime_error("lstat " + entry.path().string());
        // Only a regular file is read: a FIFO would hold the test for good.
        state[entry.path().filename().string()] = {S_ISREG(info.st_mode) ? ReadWhole(entry.path()) : std::string(),
                                                   info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                                                   static_cast<unsigned>(info.st_mode & 07777)};
    }
    return state;
}

inline std::vector<std::string> Names(const TFolderState& state)
{
    std::vector<std::string> names;
    for (const auto& [name, file] : state)
        names.push_back(name);
    return names;
}

} // namespace sqlite_test
