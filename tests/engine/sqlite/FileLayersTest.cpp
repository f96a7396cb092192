#include "engine/sqlite/LayeredFile.h"
#include "engine/sqlite/SqliteConnection.h"
#include "engine/sqlite/WipingVfs.h"
#include "support/FileSizeLimit.h"
#include "support/LoopImage.h"
#include "support/TempDir.h"
#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

// The program's SQLite file layers, at the points where the system can get in their way: a FIFO
// swapped in at the last moment, temporary files of connections to databases on two file systems,
// and an end of the program at any moment of giving a journal back.

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
}

// A database of ROWS rows "secret-N", made with SQLite's own layer after SETUP.
void MakeDatabase(const std::string& path, int rows, const char* journalMode = "DELETE", const char* setup = "")
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    if (*setup != '\0')
        Exec(db, setup);
    Exec(db, std::string("PRAGMA journal_mode=") + journalMode);
    Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                 ") INSERT INTO t SELECT i, printf('secret-%05d-', i) || hex(randomblob(100)) FROM n");
    sqlite3_close(db);
}

class TBeforeOpenHook {
public:
    explicit TBeforeOpenHook(std::function<void(const char*)> hook) { SetBeforeLayerOpenForTesting(std::move(hook)); }
    ~TBeforeOpenHook() { SetBeforeLayerOpenForTesting({}); }
};

struct TSwapCase {
    const char* Name;
    TSQLiteAccess Access;
    const char* Suffix; // of the file swapped for a FIFO
};

void PrintTo(const TSwapCase& swapCase, std::ostream* out)
{
    *out << swapCase.Name;
}

class FileLayersFifoTest : public ::testing::TestWithParam<TSwapCase> {};
class FileLayersLinkTest : public ::testing::TestWithParam<TSwapCase> {};

// A database in write-ahead-log mode with its log still there (21 rows, one in the log only):
// copied to PATH while a writer holds it.
void MakeLoggedDatabase(const testsupport::TempDir& dir, const std::string& path)
{
    const std::string live = dir.file("live.sqlite");
    MakeDatabase(live, 20, "WAL");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA wal_autocheckpoint=0");
    Exec(db, "INSERT INTO t (v) VALUES ('logged')");
    fs::copy_file(live, path);
    fs::copy_file(live + "-wal", path + "-wal");
    sqlite3_close(db);
}

} // namespace

// A FIFO put in place of the database or its log after every check, right before the layer's own
// open: the open fails at once and the reader never waits for a writer.
TEST_P(FileLayersFifoTest, AFifoSwappedInBeforeTheOpenNeverHoldsItUp)
{
    const TSwapCase& swapCase = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakeLoggedDatabase(dir, path);
    const std::string swapped = path + swapCase.Suffix;
    const auto answer = templates_test::RunWithin(std::chrono::seconds(20), [&] {
        bool hit = false;
        const TBeforeOpenHook hook([&](const char* opened) {
            if (swapped != opened || hit)
                return;
            hit = true;
            unlink(opened);
            mkfifo(opened, 0600);
        });
        try {
            TSQLiteDatabase db(path, swapCase.Access);
            return std::string(hit ? "swapped, " : "not swapped, ") + "read " +
                   std::to_string(db.QueryInt64("SELECT count(*) FROM t"));
        } catch (const std::exception&) {
            return std::string(hit ? "swapped, " : "not swapped, ") + "refused";
        }
    });
    ASSERT_TRUE(answer.has_value()) << "the open waited on the FIFO";
    EXPECT_EQ(*answer, "swapped, refused");
    struct stat info {};
    ASSERT_EQ(lstat(swapped.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced, not refused";
}

// A link put in place of the database or its log after every check, right before the layer's own
// open, to a copy the link's maker controls: the kernel refuses to follow it, so neither the copy
// is read or written nor the link replaced.
TEST_P(FileLayersLinkTest, ALinkSwappedInBeforeTheOpenIsNotFollowed)
{
    const TSwapCase& swapCase = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakeLoggedDatabase(dir, path);
    const std::string swapped = path + swapCase.Suffix;
    const std::string elsewhere = dir.file("elsewhere");
    fs::copy_file(swapped, elsewhere);
    const std::string elsewhereBefore = testsupport::readFile(elsewhere);
    bool hit = false;
    std::string answer;
    {
        const TBeforeOpenHook hook([&](const char* opened) {
            if (swapped != opened || hit)
                return;
            hit = true;
            unlink(opened);
            (void)!symlink(elsewhere.c_str(), opened);
        });
        try {
            TSQLiteDatabase db(path, swapCase.Access);
            answer = "read " + std::to_string(db.QueryInt64("SELECT count(*) FROM t"));
        } catch (const std::exception&) {
            answer = "refused";
        }
    }
    EXPECT_TRUE(hit) << "the layer never opened " << swapped;
    EXPECT_EQ(answer, "refused");
    EXPECT_TRUE(fs::is_symlink(swapped)) << "the link was replaced, not refused";
    EXPECT_EQ(testsupport::readFile(elsewhere), elsewhereBefore) << "the link's target was written";
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FileLayersLinkTest,
    ::testing::Values(TSwapCase{"ReadOnlyDatabase", TSQLiteAccess::ReadOnlyUntouched, ""},
                      TSwapCase{"ReadOnlyLog", TSQLiteAccess::ReadOnlyUntouched, "-wal"},
                      TSwapCase{"WipingDatabase", TSQLiteAccess::ReadWriteWiping, ""},
                      TSwapCase{"WipingLog", TSQLiteAccess::ReadWriteWiping, "-wal"}),
    [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Layers, FileLayersFifoTest,
    ::testing::Values(TSwapCase{"ReadOnlyDatabase", TSQLiteAccess::ReadOnlyUntouched, ""},
                      TSwapCase{"ReadOnlyLog", TSQLiteAccess::ReadOnlyUntouched, "-wal"},
                      TSwapCase{"WipingDatabase", TSQLiteAccess::ReadWriteWiping, ""},
                      TSwapCase{"WipingLog", TSQLiteAccess::ReadWriteWiping, "-wal"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Two connections on one thread, to databases on two file systems: each one's temporary files (a
// rebuild's copy here) lie beside its own database, whichever was opened last.
TEST(FileLayersTest, TemporaryFilesLieBesideTheirConnectionsDatabase)
{
    testsupport::TempDir disk;
    testsupport::TempDir other;
    const fs::path otherFolder = other.path() / "memory";
    fs::create_directory(otherFolder);
    if (geteuid() != 0 || mount("korvex-test", otherFolder.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "a second file system needs root to mount a tmpfs";
    struct TUnmount {
        std::string Folder;
        ~TUnmount() { umount2(Folder.c_str(), MNT_DETACH); }
    } unmount{otherFolder.string()};

    const std::string first = disk.file("first.sqlite");
    const std::string second = (otherFolder / "second.sqlite").string();
    MakeDatabase(first, 2000);
    MakeDatabase(second, 2000);
    struct stat firstInfo {};
    struct stat secondInfo {};
    ASSERT_EQ(stat(first.c_str(), &firstInfo), 0);
    ASSERT_EQ(stat(second.c_str(), &secondInfo), 0);
    ASSERT_NE(firstInfo.st_dev, secondInfo.st_dev);

    std::vector<dev_t> devices;
    SetTemporaryFileObserverForTesting([&](int fd) {
        struct stat info {};
        devices.push_back(fstat(fd, &info) == 0 ? info.st_dev : 0);
    });
    {
        TSQLiteDatabase firstConnection(first, TSQLiteAccess::ReadWriteWiping);
        TSQLiteDatabase secondConnection(second, TSQLiteAccess::ReadWriteWiping);
        // A small cache makes the rebuild's copy spill into its temporary file.
        for (TSQLiteDatabase* connection : {&firstConnection, &secondConnection}) {
            connection->Execute("PRAGMA temp_store=FILE");
            connection->Execute("PRAGMA cache_size=4");
        }
        firstConnection.Execute("VACUUM");
        const std::size_t firstCount = devices.size();
        secondConnection.Execute("VACUUM");
        firstConnection.Execute("VACUUM");
        SetTemporaryFileObserverForTesting({});
        ASSERT_GT(firstCount, 0u);
        ASSERT_GT(devices.size(), firstCount);
        std::vector<dev_t> expected(firstCount, firstInfo.st_dev);
        const std::size_t secondCount = (devices.size() - firstCount) / 2;
        expected.insert(expected.end(), secondCount, secondInfo.st_dev);
        expected.insert(expected.end(), devices.size() - expected.size(), firstInfo.st_dev);
        EXPECT_EQ(devices, expected);
    }
}

// What a connection's temporary file held (a rebuild's copy of every row) is zeroed before the file
// is let go: read through a second descriptor after SQLite closed it, nothing of the rows is left.
TEST(FileLayersTest, TemporaryFilesAreZeroedBeforeTheyAreLetGo)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("db");
    MakeDatabase(path, 2000);
    std::vector<int> copies;
    SetTemporaryFileObserverForTesting([&](int fd) { copies.push_back(dup(fd)); });
    {
        TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
        db.Execute("PRAGMA temp_store=FILE");
        db.Execute("PRAGMA cache_size=4");
        db.Execute("VACUUM");
    }
    SetTemporaryFileObserverForTesting({});
    ASSERT_FALSE(copies.empty()) << "the rebuild made no temporary file";
    std::string held;
    for (const int fd : copies) {
        struct stat info {};
        ASSERT_EQ(fstat(fd, &info), 0);
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        held += bytes;
        close(fd);
    }
    EXPECT_EQ(held.find("secret-"), std::string::npos) << "a temporary file still holds rows";
    EXPECT_EQ(held.find_first_not_of('\0'), std::string::npos);
}

namespace {

struct TEndCase {
    const char* Name;
    const char* JournalMode;
    // The program's connections hold their database exclusively and keep a journal to give back
    // by cutting it short or zeroing its header; a connection in normal locking mode deletes a
    // journal in delete mode.
    bool NormalLocking;
};

// What the transaction does with the removal of the "secret" rows: the page counts it leaves are
// what a rollback from a half-given-back journal gets wrong.
struct TChange {
    const char* Name;
    const char* Setup; // of the database before its rows
    const char* AlsoDone; // in the same transaction; empty: nothing
    int KeptAfter; // rows "kept" once committed
    int Growth; // the database's file once committed: longer (1), as long (0), shorter (-1)
};

void PrintTo(const TEndCase& endCase, std::ostream* out)
{
    *out << endCase.Name;
}

void PrintTo(const TChange& change, std::ostream* out)
{
    *out << change.Name;
}

// The rows as SQLite sees the files after an end of the program: "before" (50 removed rows back, the
// one row kept), "after" (none of them, KEPTAFTER rows kept) or why neither.
std::string StateAfterTheEnd(const fs::path& folder, const fs::path& copy, int keptAfter)
{
    fs::create_directory(copy);
    for (const char* suffix : {"", "-journal", "-wal"}) {
        if (fs::exists(folder / (std::string("db") + suffix)))
            fs::copy_file(folder / (std::string("db") + suffix), copy / (std::string("db") + suffix));
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((copy / "db").c_str(), &db) != SQLITE_OK)
        return "cannot open";
    std::string state;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM t WHERE v LIKE 'secret%'), "
                               "(SELECT count(*) FROM t WHERE v LIKE 'kept%'), "
                               "(SELECT integrity_check FROM pragma_integrity_check)",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const int secrets = sqlite3_column_int(statement, 0);
        const int kept = sqlite3_column_int(statement, 1);
        const std::string integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        state = integrity != "ok"                    ? "damaged: " + integrity
                : secrets == 50 && kept == 1         ? "before"
                : secrets == 0 && kept == keptAfter ? "after"
                                                     : "partly: " + std::to_string(secrets) + " removed rows, " +
                                                           std::to_string(kept) + " kept";
    } else {
        state = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return state;
}

// Whether SQLite would take BYTES for a rollback journal: its header begins with the magic.
bool ReadsAsJournal(const std::string& bytes)
{
    static const std::string magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return bytes.starts_with(magic);
}

class FileLayersEndTest : public ::testing::TestWithParam<std::tuple<TEndCase, TChange>> {
protected:
    void EndAtEveryStep(bool endWipe);
};

} // namespace

// The program ended by a signal's deadline at every moment the layer gives a journal back: the
// database is as before or as after, and once it is as after, no journal beside it still holds a
// removed row. Cut short at any such moment instead, the database is still as before or as after,
// never half rolled back, and a journal that no longer reads as one holds no removed row.
TEST_P(FileLayersEndTest, NoMomentLeavesAJournalWithRemovedRows)
{
    // Ended by the deadline (the journals being given back are zeroed first), or cut short with
    // nothing more written (a kill, a power cut): the order of the layer's own steps must be sound
    // on its own.
    for (const bool endWipe : {true, false})
        EndAtEveryStep(endWipe);
}

void FileLayersEndTest::EndAtEveryStep(bool endWipe)
{
    const auto& [endCase, change] = GetParam();
    SCOPED_TRACE(endWipe ? "the end's wipe runs" : "cut short");
    int cut = 0;
    for (int step = 1;; ++step) {
        testsupport::TempDir dir;
        const std::string path = dir.file("db");
        // Switching to a write-ahead log is a transaction of its own: the database is made with it.
        const bool logged = std::string_view(endCase.JournalMode) == "WAL";
        MakeDatabase(path, 50, logged ? "WAL" : "DELETE", change.Setup);
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            Exec(db, "INSERT INTO t (v) VALUES ('kept')");
            sqlite3_close(db);
        }
        const auto lengthBefore = static_cast<std::intmax_t>(fs::file_size(path));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            // As the signal's deadline ends the program: the journals being given back first.
            SetWipeStepHookForTesting([&] {
                if (++steps != step)
                    return;
                if (endWipe)
                    WipeJournalsBeingReleased();
                _exit(0);
            });
            try {
                TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
                if (endCase.NormalLocking)
                    db.Execute("PRAGMA locking_mode=NORMAL");
                db.Execute(std::string("PRAGMA journal_mode=") + endCase.JournalMode);
                db.Execute("PRAGMA secure_delete=ON");
                db.Execute("BEGIN IMMEDIATE");
                db.Execute("DELETE FROM t WHERE v LIKE 'secret%'");
                if (*change.AlsoDone != '\0')
                    db.Execute(change.AlsoDone);
                db.Execute("COMMIT");
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "the clean failed";
        const std::string state = StateAfterTheEnd(dir.path(), dir.path() / "copy", change.KeptAfter);
        SCOPED_TRACE("ended before step " + std::to_string(step) + ": " + state);
        // The layer gives a journal back only once the commit is on the device: the end's wipe then
        // leaves nothing to roll back.
        if (endWipe)
            EXPECT_EQ(state, "after");
        else
            EXPECT_TRUE(state == "before" || state == "after");
        // A cut cannot zero what the layer had not reached yet, but a journal that no longer reads
        // as one is never played back or given back again: what it still holds would stay.
        if (fs::exists(path + "-journal")) {
            const std::string journal = ReadBytes(path + "-journal");
            if ((endWipe && state == "after") || !ReadsAsJournal(journal)) {
                EXPECT_EQ(journal.find("secret-"), std::string::npos) << "the journal still holds removed rows";
            }
        }
        if (WEXITSTATUS(status) == 1) {
            const auto lengthAfter = static_cast<std::intmax_t>(fs::file_size(path));
            EXPECT_EQ((lengthAfter > lengthBefore) - (lengthAfter < lengthBefore), change.Growth)
                << "the transaction did not change the database's length as the case needs";
            break;
        }
        ++cut;
        ASSERT_LT(step, 200) << "the clean never ends";
    }
    EXPECT_GT(cut, 2) << "the layer gave the journal back in too few steps to cut";
}

INSTANTIATE_TEST_SUITE_P(
    JournalModes, FileLayersEndTest,
    ::testing::Combine(
        ::testing::Values(TEndCase{"Delete", "DELETE", false}, TEndCase{"DeleteNormalLocking", "DELETE", true},
                          TEndCase{"Truncate", "TRUNCATE", false}, TEndCase{"Persist", "PERSIST", false},
                          TEndCase{"Wal", "WAL", false}),
        // A transaction that grows the database, and one whose freed pages are cut off the end.
        ::testing::Values(TChange{"Delete", "", "", 1, 0},
                          TChange{"DeleteAndGrow", "",
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                                  "INSERT INTO t (v) SELECT printf('kept-%05d-', i) || hex(zeroblob(1000)) FROM n",
                                  31, 1},
                          TChange{"DeleteAndShrink", "PRAGMA auto_vacuum=FULL", "", 1, -1})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

// The end's wipe reaches the whole of a journal, not only its first bytes or its first write: a
// journal many times larger than one write, ended at the first moment it is being given back.
TEST(FileLayersTest, TheEndsWipeZeroesAJournalLargerThanItsStep)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("db");
    MakeDatabase(path, 3000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetWipeStepHookForTesting([] {
            if (JournalsBeingReleased().empty())
                return;
            WipeJournalsBeingReleased();
            _exit(0);
        });
        try {
            TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
            db.Execute("PRAGMA secure_delete=ON");
            db.Execute("BEGIN IMMEDIATE");
            db.Execute("DELETE FROM t WHERE v LIKE 'secret%'");
            db.Execute("COMMIT");
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the journal was never given back: " << status;

    const std::string journal = ReadBytes(path + "-journal");
    ASSERT_GT(journal.size(), 4u * 64 * 1024) << "the journal is too small to show a wipe cut short";
    EXPECT_EQ(journal.find("secret-"), std::string::npos) << "the journal still holds removed rows";
    EXPECT_EQ(StateAfterTheEnd(dir.path(), dir.path() / "copy", 0), "after");
}

// A COMMIT that fails part of the way (the database cannot grow: a full disk) rolls back, and the
// journal it gives back meanwhile is no sign of a commit: its observer is not told, and the rows
// are all still there.
TEST(FileLayersTest, ACommitThatFailsAndRollsBackIsNotTakenForACommit)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("db");
    MakeDatabase(path, 50);
    bool told = false;
    SetCommitObserverOfThisThread([&] { told = true; });
    std::string outcome = "committed";
    {
        TSQLiteDatabase db(path, TSQLiteAccess::ReadWriteWiping);
        db.Execute("PRAGMA secure_delete=ON");
        db.Execute("BEGIN IMMEDIATE");
        db.Execute("DELETE FROM t WHERE v LIKE 'secret%'");
        db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                   "INSERT INTO t (v) SELECT printf('kept-%05d-', i) || hex(zeroblob(1000)) FROM n");
        const testsupport::ScopedFileSizeLimit full(64 * 1024);
        const TCommitWatch watch;
        try {
            db.Execute("COMMIT");
        } catch (const std::exception& e) {
            outcome = std::string("failed: ") + e.what();
        }
    }
    SetCommitObserverOfThisThread({});

    EXPECT_NE(outcome, "committed");
    EXPECT_FALSE(told) << "a rolled-back commit was taken for one on the device: " << outcome;
    TSQLiteDatabase check(path, TSQLiteAccess::ReadWriteWiping);
    EXPECT_EQ(check.QueryInt64("SELECT count(*) FROM t WHERE v LIKE 'secret%'"), 50);
}
