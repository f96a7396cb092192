#include "engine/templates/SqliteTableTemplate.h"

#include "engine/shredder/ShredderController.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/sqlite/ReadOnlyVfs.h"
#include "engine/sqlite/SqliteConnection.h"

#include "support/TempDir.h"

#include "SqliteTestSupport.h"
#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using sqlite_test::TBrowserProcess;
using sqlite_test::TestDatabase;
using templates_test::TDebugLogCapture;

// Creates a three-column cookies table at PATH with ROWS rows, each value carrying the marker
// secret-cookie-value-N so later byte scans can find deleted data. It returns PATH unchanged so
// callers can chain it. With ROWS 0 the table exists but is empty.
std::string MakeCookies(const std::string& path, int rows)
{
    TestDatabase db(path);
    db.Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
    for (int i = 0; i < rows; ++i)
        db.Run("INSERT INTO cookies VALUES ('example.org', 'n" + std::to_string(i) + "', 'secret-cookie-value-" +
               std::to_string(i) + "')");
    return path;
}

// Lists one table of one database through a fresh template and returns its items as strings. An
// empty vector means nothing was listed, for example because the table or the database was not
// there.
std::vector<std::string> Listed(const std::string& database, const std::string& table)
{
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(database, table);
    return tables.Items.ToVector();
}

TEST(SQLiteTableItemTest, ParsesCountTableAndThePathThatFollows)
{
    // One row per input: the raw item, whether it should parse and, when it does, the expected
    // count, table and database path.
    struct Case {
        const char* item;
        bool parses;
        long long count;
        const char* table;
        const char* database;
    };
    const Case cases[] = {
        {"sqlite3table://3@cookies@/home/u/Cookies", true, 3, "cookies", "/home/u/Cookies"},
        {"12@urls@/home/u/History", true, 12, "urls", "/home/u/History"},
        {"sqlite3table://0@t@/a@b/c@d.sqlite", true, 0, "t", "/a@b/c@d.sqlite"},
        {"sqlite3table://many@t@/db", true, 0, "t", "/db"},
        {"sqlite3table://3@cookies", false, 0, "", ""},
        {"sqlite3table://3@@/db", false, 0, "", ""},
        {"sqlite3table://3@t@", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const auto item = ParseSQLiteTableItem(c.item);
        ASSERT_EQ(item.has_value(), c.parses);
        // For an expected rejection there is nothing further to compare.
        if (!item)
            continue;
        EXPECT_EQ(item->RowCount, c.count);
        EXPECT_EQ(item->Table, c.table);
        EXPECT_EQ(item->Database, c.database);
    }
    // Formatting always adds the prefix and joins count, table and path with @, leaving any @ in
    // the path as it is.
    EXPECT_EQ(FormatSQLiteTableItem(3, "cookies", "/a@b"), "sqlite3table://3@cookies@/a@b");
}

TEST(SQLiteTemplateTest, ListsRowCountAndShreddingEmptiesTheTable)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 3);

    // Three rows give count 3, and the item carries the path exactly as it was passed in.
    const auto items = Listed(path, "cookies");
    ASSERT_EQ(items, std::vector<std::string>{"sqlite3table://3@cookies@" + path});

    // The shredder also accepts the item with its prefix stripped, matching the parser's optional
    // prefix.
    EXPECT_TRUE(ShredSQLiteTableItem(items[0].substr(std::string("sqlite3table://").size())));
    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM cookies"), 0);
}

TEST(SQLiteTemplateTest, DeletedRowsCannotBeReadFromTheFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    {
        TestDatabase db(path);
        // In WAL mode the insert goes to the -wal file first, so both the main file and the log
        // are places where bytes could be left behind.
        db.Run("PRAGMA journal_mode=WAL");
        db.Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
        db.Run("INSERT INTO cookies VALUES ('example.org', 'n', 'secret-cookie-value-xyzzy')");
    }
    // Precondition: the marker is readable in the main file before shredding, otherwise the check
    // below would pass without proving anything.
    ASSERT_NE(testsupport::readFile(path).find("secret-cookie-value-xyzzy"), std::string::npos);

    // The item is formatted directly with count 1, without a listing first.
    ASSERT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "cookies", path)));
    // The log may no longer exist after the clean, so only files that still exist are scanned.
    for (const std::string& file : {path, path + "-wal"}) {
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(testsupport::readFile(file).find("secret-cookie-value-xyzzy"), std::string::npos) << file;
        }
    }
}

TEST(SQLiteTemplateTest, EmptyTableIsListedWithZeroAndShredsFine)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 0);
    const auto items = Listed(path, "cookies");
    // An empty table is still listed, with count 0.
    ASSERT_EQ(items, std::vector<std::string>{"sqlite3table://0@cookies@" + path});
    // The full item, prefix included, is passed here, and shredding an empty table reports
    // success.
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));
}

TEST(SQLiteTemplateTest, MissingTableIsNotListedAndFailsWithItsLine)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 1);
    // Captures the debug log so the error line written during listing can be checked.
    TDebugLogCapture log;
    // A table name not in the database yields no item, plus an error line naming the table and the
    // path.
    EXPECT_TRUE(Listed(path, "moz_cookies").empty());
    EXPECT_TRUE(log.HasError("Table moz_cookies missing in " + path));

    TDebugLogCapture shredLog;
    // The count in the item plays no part: the reason returned is the same text that is logged.
    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", path));
    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, "Table urls missing in " + path);
    EXPECT_TRUE(shredLog.HasError("Table urls missing in " + path));
}

TEST(SQLiteTemplateTest, MissingDatabaseListsNothingAndFailsAsNotFound)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    const auto items = Listed(path, "cookies");
    ASSERT_EQ(items.size(), 1u);
    // Moved away between the listing and the clean: nothing was deleted, so nothing is done.
    std::filesystem::create_directory(dir.file("moved"));
    std::filesystem::rename(path, dir.file("moved/Cookies"));

    // Listing a path that no longer exists yields no item.
    EXPECT_TRUE(Listed(path, "cookies").empty());
    const auto gone = CleanSQLiteTableItem(items[0]);
    EXPECT_FALSE(gone.Done);
    EXPECT_EQ(gone.Reason, ItemNotFoundText());
    // The clean must not leave a new, empty database at the old path, which opening it with
    // SQLite's create flag would do.
    EXPECT_FALSE(std::filesystem::exists(path)) << "no database is created";
    // The moved file still holds both rows, so the failed clean touched nothing.
    EXPECT_EQ(TestDatabase(dir.file("moved/Cookies")).Count("SELECT count(*) FROM cookies"), 2);
    // A string that does not parse fails with a reason that quotes it after a fixed prefix.
    const auto result = CleanSQLiteTableItem("not an item");
    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, "not an item of a table: not an item");
}

TEST(SQLiteTemplateTest, ReaderThatNeverLetsGoMakesTheItemFailAsInUse)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    // A reader's lock does not mark the database in use, but the delete cannot commit past it.
    TBrowserProcess reader(path, {"BEGIN", "SELECT count(*) FROM cookies"});
    // No holder is found for a plain reader, so the failure below comes from the reader's lock and
    // not from a named holder.
    ASSERT_FALSE(FindSQLiteHolder(path).has_value());

    // The test expects the delete to give up while the reader's shared lock stands, and to report
    // the generic in-use text with both rows kept.
    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path));

    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, SQLiteInUseText());
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 2);
}

TEST(SQLiteTemplateTest, RowsAnotherReaderStillSeesInTheFileAreNotReportedGone)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    // Wrapped in an optional so the connection can be closed partway through the test with reset.
    std::optional<TestDatabase> browser(std::in_place, path);
    browser->Run("PRAGMA journal_mode=WAL");
    browser->Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
    browser->Run("INSERT INTO cookies VALUES ('example.org', 'n', 'secret-cookie-value-xyzzy')");
    // A TRUNCATE checkpoint moves the row into the main file and empties the log, so the marker
    // only needs to be searched in the main file.
    browser->Run("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string item = FormatSQLiteTableItem(1, "cookies", path);

    // An open read transaction pins the old pages in the file; the connection is the browser's
    // and the item says so.
    browser->Run("BEGIN");
    ASSERT_EQ(browser->Count("SELECT count(*) FROM cookies"), 1);
    // The clean reports the database in use while this connection keeps its read transaction open,
    // rather than deleting rows whose old pages are still pinned.
    const auto blocked = CleanSQLiteTableItem(item);
    EXPECT_FALSE(blocked.Done);
    EXPECT_EQ(blocked.Reason, SQLiteInUseText());
    // The marker must still be in the file; reporting the clean as done here would claim data gone
    // that is still readable.
    EXPECT_NE(testsupport::readFile(path).find("secret-cookie-value-xyzzy"), std::string::npos);
    browser->Run("COMMIT");
    // Closing the connection releases the pinned pages, so the shred below can succeed and remove
    // the marker.
    browser.reset();

    EXPECT_TRUE(ShredSQLiteTableItem(item));
    EXPECT_EQ(testsupport::readFile(path).find("secret-cookie-value-xyzzy"), std::string::npos);
}

// Where a file of a database is no regular file, nothing is opened (a FIFO would hold the reader
// in open() for good): the database is listed with the reason, its item fails with it, and nothing
// changes. Listing and cleaning each run in a child process with a time limit, so a hang fails.
TEST(SQLiteTemplateTest, NoRegularFileWhereADatabaseFileBelongsIsListedWithItsReasonWithoutWaiting)
{
    // Kinds of non-regular file that can sit where a database file belongs.
    enum class TKind { Fifo, Socket, Folder, Link, DanglingLink };
    // Each case places one such file at the database path plus a suffix; an empty suffix means the
    // main database file itself.
    const struct {
        const char* suffix;
        TKind kind;
        const char* what;
    } cases[] = {
        {"-wal", TKind::Fifo, "a FIFO"},          {"-journal", TKind::Fifo, "a FIFO"},
        {"-shm", TKind::Fifo, "a FIFO"},          {"", TKind::Fifo, "a FIFO"},
        {"-journal", TKind::Socket, "a socket"},  {"-wal", TKind::Folder, "a folder"},
        {"-journal", TKind::Link, "a symbolic link"},
        // The database itself as a link is followed when it is the user's own: a dangling one is not.
        {"", TKind::DanglingLink, "a link to nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Cookies") + c.suffix + " is " + c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("Cookies");
        // A real three-row database elsewhere in the folder serves as the target of the Link case.
        const std::string target = MakeCookies(dir.file("elsewhere.sqlite"), 3);
        // With a suffix, a real database sits beside the odd file; with no suffix, the odd file
        // takes the database's place.
        if (*c.suffix != '\0')
            MakeCookies(path, 3);
        const std::string odd = path + c.suffix;
        switch (c.kind) {
        case TKind::Fifo:
            ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
            break;
        case TKind::Socket:
            ASSERT_TRUE(templates_test::BindSocket(odd));
            break;
        case TKind::Folder:
            std::filesystem::create_directory(odd);
            break;
        case TKind::Link:
            std::filesystem::create_symlink(target, odd);
            break;
        case TKind::DanglingLink:
            std::filesystem::create_symlink(dir.file("gone.sqlite"), odd);
            break;
        }
        // Snapshot of the folder, compared after both steps to show that nothing was created,
        // removed or changed.
        const auto before = sqlite_test::SnapshotFolder(dir.path());
        // For a dangling link the reason is a fixed text. Otherwise it is the file name with its
        // suffix, then the kind, then 'not a regular file', e.g. 'Cookies-wal: a FIFO, not a
        // regular file'.
        const std::string reason = c.kind == TKind::DanglingLink
                                       ? "Cookies is a link to nothing: its target is gone"
                                       : std::string("Cookies") + c.suffix + ": " + c.what + ", not a regular file";

        // Items and each Unreadable entry are joined into one string, so the result of the timed
        // step comes back as plain text.
        const auto listed = templates_test::RunWithin(std::chrono::seconds(20), [&] {
            TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
            tables.PopulateFrom(path, "cookies");
            std::string answer = testing::PrintToString(tables.Items);
            for (const TFerroxTemplateInUse& unreadable : tables.Unreadable)
                answer += "|" + unreadable.Path + "|" + unreadable.Text;
            return answer;
        });
        ASSERT_TRUE(listed.has_value()) << "the listing waited";
        // Expected result: one item with count 0, because the rows are not counted, followed by
        // one Unreadable entry for the database path with the reason.
        EXPECT_EQ(*listed, testing::PrintToString(std::vector<std::string>{FormatSQLiteTableItem(0, "cookies", path)}) +
                               "|" + path + "|" + reason);

        const auto cleaned = templates_test::RunWithin(std::chrono::seconds(20), [&] {
            // The item claims three rows, and the clean must still fail with the same reason the
            // listing gave.
            const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(3, "cookies", path));
            return std::string(result.Done ? "done" : "failed") + ": " + result.Reason;
        });
        ASSERT_TRUE(cleaned.has_value()) << "the clean waited";
        EXPECT_EQ(*cleaned, "failed: " + reason);
        EXPECT_EQ(sqlite_test::SnapshotFolder(dir.path()), before);
    }
}

// A database the user moved and linked back is listed and cleaned where it really is; the link stays.
TEST(SQLiteTemplateTest, ADatabaseThatIsTheUsersOwnLinkIsListedAndCleanedWhereItIs)
{
    testsupport::TempDir dir;
    const std::string real = MakeCookies(dir.file("moved.sqlite"), 3);
    const std::string path = dir.file("Cookies");
    // PATH is a symbolic link in the same folder that points at the real file.
    std::filesystem::create_symlink(real, path);
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(path, "cookies");
    // The item records the resolved path, so the clean works on the real file and leaves the link
    // as it is.
    const std::string canonical = std::filesystem::canonical(real).string();
    ASSERT_EQ(tables.Items, std::vector<std::string>{FormatSQLiteTableItem(3, "cookies", canonical)});
    EXPECT_TRUE(tables.Unreadable.empty());
    const auto result = CleanSQLiteTableItem(tables.Items[0]);
    EXPECT_TRUE(result.Done) << result.Reason;
    EXPECT_EQ(TestDatabase(real).Count("SELECT count(*) FROM cookies"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A database the user may not write is named with the system's reason before SQLite opens it.
TEST(SQLiteTemplateTest, ADatabaseTheUserMayNotWriteIsNamedWithPermissionDenied)
{
    // As root the 0644 file would be writable anyway, so the clean runs in a child that gives up
    // root; only root is able to switch users.
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    testsupport::TempDir dir;
    // The folder and the file are readable but not writable by others, so the unprivileged child
    // can see the database but cannot write it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    // Forking confines the privilege drop to the child, and the child sends its reason back
    // through the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answer[0]);
        constexpr uid_t kNobody = 65534;
        // The group is dropped before the user, because once the user is dropped the process can
        // no longer change its group. Exit code 2 marks a failed drop.
        if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(2);
        const std::string reason = CleanSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path)).Reason;
        (void)!write(answer[1], reason.data(), reason.size());
        _exit(0);
    }
    // The parent closes its copy of the write end so that read returns 0 once the child exits.
    close(answer[1]);
    std::string reason;
    char buffer[512];
    // Reads until end of file, so the whole reason is collected however it arrives in chunks.
    for (ssize_t got; (got = read(answer[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(got));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Exit code 0 confirms the child gave up root and ran the clean.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(reason, path + " cannot be written: Permission denied");
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 2);
}

TEST(SQLiteTemplateTest, ForeignFileIsListedAsUnreadable)
{
    testsupport::TempDir dir;
    // 4096 bytes of 'x' carry no SQLite header, so SQLite refuses the file.
    const std::string path = dir.writeFile("Cookies", std::string(4096, 'x'));
    TDebugLogCapture log;
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(path, "cookies");
    // A foreign file is still listed, with count 0, together with one Unreadable entry carrying
    // SQLite's error text.
    EXPECT_EQ(tables.Items, std::vector<std::string>{FormatSQLiteTableItem(0, "cookies", path)});
    ASSERT_EQ(tables.Unreadable.size(), 1u);
    EXPECT_EQ(tables.Unreadable[0].Path, path);
    EXPECT_EQ(tables.Unreadable[0].Text, "The database cannot be read: file is not a database");
    // The logged line starts with the class and method name.
    EXPECT_TRUE(log.HasErrorContaining("TFerroxDatabaseSQLiteTemplate.PopulateFrom: "));
    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "cookies", path));
    EXPECT_FALSE(result.Done);
    // The clean fails at the table lookup step and leaves the file byte for byte as it was.
    EXPECT_EQ(result.Reason, "look up the table: file is not a database");
    EXPECT_EQ(testsupport::readFile(path), std::string(4096, 'x'));
}

TEST(SQLiteTemplateTest, HostileTableNamesStayNames)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    // A table name built to close a quoted identifier and add a statement of its own; created with
    // doubled quotes, it is a legal name.
    const std::string quoted = "c\"; DROP TABLE keep; --";
    {
        TestDatabase db(path);
        db.Run("CREATE TABLE keep (x)");
        db.Run("INSERT INTO keep VALUES (1)");
        // Inside a double-quoted identifier two quotes stand for one quote, so this creates a
        // table whose name is exactly QUOTED.
        db.Run("CREATE TABLE \"c\"\"; DROP TABLE keep; --\" (x)");
        db.Run("INSERT INTO \"c\"\"; DROP TABLE keep; --\" VALUES (1), (2)");
    }

    // Names that would only work as injected SQL are looked up as whole names, match no table, and
    // are neither listed nor shredded.
    EXPECT_TRUE(Listed(path, "keep; DROP TABLE keep").empty());
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "keep; DELETE FROM keep", path)));
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "keep WHERE 1=0 OR 1", path)));

    // The real hostile name lists its two rows and is shredded, while the keep table must keep its
    // single row.
    const auto items = Listed(path, quoted);
    ASSERT_EQ(items, std::vector<std::string>{FormatSQLiteTableItem(2, quoted, path)});
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));

    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM keep"), 1);
    EXPECT_EQ(check.Count("SELECT count(*) FROM \"c\"\"; DROP TABLE keep; --\""), 0);
}

TEST(SQLiteTemplateTest, RowsStillReferencedSurvive)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    {
        TestDatabase db(path);
        // Rows with a nonzero foreign_count are expected to be left alone: of five rows, three are
        // listed and deleted, and the two bookmarked ones remain.
        db.Run("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, foreign_count INTEGER DEFAULT 0)");
        db.Run("INSERT INTO moz_places (url, foreign_count) VALUES ('https://a', 0), ('https://b', 0), "
               "('https://c', 0), ('https://bookmarked-1', 1), ('https://bookmarked-2', 2)");
    }

    const auto items = Listed(path, "moz_places");
    ASSERT_EQ(items, std::vector<std::string>{"sqlite3table://3@moz_places@" + path});
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));

    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM moz_places"), 2);
    EXPECT_EQ(check.Count("SELECT count(*) FROM moz_places WHERE url LIKE 'https://bookmarked-%'"), 2);
}

TEST(SQLiteTemplateTest, AtSignInTheDatabasePathWorks)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("user@host"));
    const std::string path = MakeCookies(dir.file("user@host/Cook@ies"), 4);

    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    // AddEntry queues a database and table pair, and Populate lists every queued pair; the missing
    // table adds no item.
    tables.AddEntry(path, "cookies");
    tables.AddEntry(path, "missing");
    tables.Populate();
    ASSERT_EQ(tables.Items, std::vector<std::string>{"sqlite3table://4@cookies@" + path});
    // GetCount adds up the row counts of the items, here the single item's 4.
    EXPECT_EQ(tables.GetCount(), 4);

    EXPECT_TRUE(ShredSQLiteTableItem(tables.Items[0]));
    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM cookies"), 0);
}

TEST(SQLiteTemplateTest, CountIsTheSumOverTheItems)
{
    testsupport::TempDir dir;
    const std::string first = MakeCookies(dir.file("One"), 2);
    const std::string second = MakeCookies(dir.file("Two"), 5);
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.AddEntry(first, "cookies");
    tables.AddEntry(second, "cookies");
    tables.Populate();
    EXPECT_EQ(tables.Items.size(), 2u);
    // Two items whose counts 2 and 5 give 7.
    EXPECT_EQ(tables.GetCount(), 7);
}

// How the browser left its database when the templates are listed.
struct ListingCase {
    const char* name;
    const char* journalMode;
    std::vector<std::string> browser; // statements of a browser that is still running or has crashed
    // How the helper process ends after running its statements: Hold keeps it running, Crash kills
    // it.
    TBrowserProcess::TEnd end;
    // The row count the listing is expected to report.
    long long listed;
    void (*prepare)(const std::string& path) = nullptr; // done to the files before they are listed
};

// A database the user made read-only, closed cleanly in write-ahead-log mode and left with an empty
// log of a mode of its own.
void ReadOnlyWithAnEmptyLog(const std::string& path)
{
    const std::string log = path + "-wal";
    // Constructing the stream creates an empty -wal file beside the database.
    std::ofstream{log};
    ASSERT_EQ(chmod(log.c_str(), 0640), 0);
    // The database becomes read-only for everyone, while the log keeps its own 0640 mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
}

TEST(SQLiteTemplateTest, ListingChangesNoByteNoTimeAndNoFile)
{
    // Two late rows; with automatic checkpoints off they stay in the log, so the listing has to
    // read the log to count 5.
    const std::string addTwo = "INSERT INTO cookies VALUES ('example.org', 'late', 'v'), ('example.org', 'later', 'v')";
    // A recursive query inserting 100 rows of 3000 random bytes each, enough for pages of an open
    // transaction to spill past a one-page cache.
    const std::string addMany = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                "INSERT INTO cookies SELECT 'example.org', 'n' || i, randomblob(3000) FROM n";
    const ListingCase cases[] = {
        {"rollback journal, closed", "DELETE", {}, TBrowserProcess::TEnd::Hold, 3},
        {"write-ahead log, closed", "WAL", {}, TBrowserProcess::TEnd::Hold, 3},
        {"write-ahead log, browser running", "WAL", {"PRAGMA wal_autocheckpoint=0", addTwo},
         TBrowserProcess::TEnd::Hold, 5},
        {"write-ahead log, browser crashed", "WAL", {"PRAGMA wal_autocheckpoint=0", addTwo},
         TBrowserProcess::TEnd::Crash, 5},
        // The log's index lived in the browser's memory: the log stays without a "-shm".
        {"write-ahead log, exclusive locking, browser running", "WAL", sqlite_test::AsFirefox({addTwo}),
         TBrowserProcess::TEnd::Hold, 5},
        {"write-ahead log, exclusive locking, browser killed", "WAL", sqlite_test::AsFirefox({addTwo}),
         TBrowserProcess::TEnd::Crash, 5},
        // Pages of the open transaction spilled into the file: read as the journal's rollback would
        // leave them, without the write the rollback takes.
        {"rollback journal, browser crashed mid-write", "DELETE", {"PRAGMA cache_size=1", "BEGIN", addMany},
         TBrowserProcess::TEnd::Crash, 3},
        {"write-ahead log, read-only database, empty log", "WAL", {}, TBrowserProcess::TEnd::Hold, 3,
         ReadOnlyWithAnEmptyLog},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("Cookies");
        MakeCookies(path, 3);
        // The journal mode is set before any helper starts on the database.
        templates_test::RunSql(path, std::string("PRAGMA journal_mode=") + c.journalMode);
        std::optional<TBrowserProcess> browser;
        // The helper runs only when the case lists statements; it then holds or crashes according
        // to the case.
        if (!c.browser.empty())
            browser.emplace(path, c.browser, c.end);
        if (c.prepare != nullptr)
            c.prepare(path);
        // The folder is captured after all preparation, so only the listing itself is measured.
        const auto before = sqlite_test::SnapshotFolder(dir.path());

        const auto items = Listed(path, "cookies");

        // Any difference in the snapshot fails the case, and the message prints both file lists so
        // an added or removed file is easy to see.
        EXPECT_EQ(sqlite_test::SnapshotFolder(dir.path()), before)
            << "files before: " << testing::PrintToString(sqlite_test::Names(before))
            << ", after: " << testing::PrintToString(sqlite_test::Names(sqlite_test::SnapshotFolder(dir.path())));
        // In the mid-write crash the 100 uncommitted rows are not counted, so the expected count
        // stays 3.
        EXPECT_EQ(items, std::vector<std::string>{FormatSQLiteTableItem(c.listed, "cookies", path)});
    }
}

// Ways a running browser holds its database while the templates are listed.
struct HolderCase {
    const char* name;
    std::vector<std::string> browser; // statements of the browser's connection; empty: none
    bool profileLock;                 // the browser holds the lock of its profile folder
    long long listed;                 // rows of the three the test made and what the browser added
};

// Three ways of holding a database: an exclusive transaction, a connection with one extra row
// still in the log, and only a lock file in the profile folder. The expected counts are 3, 4 and
// 3.
const HolderCase kHolderCases[] = {
    {"rollback journal, exclusive transaction", {"BEGIN EXCLUSIVE"}, false, 3},
    {"write-ahead log, exclusive locking, rows in the log",
     sqlite_test::AsFirefox({"INSERT INTO cookies VALUES ('example.org', 'late', 'v')"}), false, 4},
    {"profile lock only", {}, true, 3},
};

// The case's browser, holding the database at PATH and its folder until released.
class THeldDatabase {
public:
    // Starts the helper only when the case has statements, and takes the profile lock only when
    // the case asks for it; either may be absent.
    THeldDatabase(const HolderCase& c, const std::string& path)
    {
        if (!c.browser.empty())
            browser_.emplace(path, c.browser);
        if (c.profileLock)
            profile_.emplace((std::filesystem::path(path).parent_path() / ".parentlock").string());
    }
    // Ends the helper first and then drops the lock; resetting an empty optional does nothing.
    void Release()
    {
        browser_.reset();
        profile_.reset();
    }

private:
    std::optional<TBrowserProcess> browser_;
    std::optional<sqlite_test::TLockHolder> profile_;
};

TEST(SQLiteTemplateTest, DatabaseInUseIsListedAsInUseWithoutWaiting)
{
    for (const HolderCase& c : kHolderCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = MakeCookies(dir.file("Cookies"), 3);
        THeldDatabase held(c, path);
        const auto before = sqlite_test::SnapshotFolder(dir.path());
        TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);

        // The listing is timed to show that it does not wait on the holder's locks.
        const auto started = std::chrono::steady_clock::now();
        tables.PopulateFrom(path, "cookies");
        const auto waited = std::chrono::steady_clock::now() - started;

        // Never shown as empty: the rows are counted as the browser wrote them, the log included.
        EXPECT_EQ(tables.Items, std::vector<std::string>{FormatSQLiteTableItem(c.listed, "cookies", path)});
        // Exactly one InUse entry for the database, carrying the generic in-use text.
        ASSERT_EQ(tables.InUse.size(), 1u);
        EXPECT_EQ(tables.InUse[0].Path, path);
        EXPECT_EQ(tables.InUse[0].Text, SQLiteInUseText());
        // The worker waits up to its busy timeout for such a database; listing must not.
        EXPECT_LT(waited, kSQLiteBusyTimeout / 4);
        EXPECT_EQ(sqlite_test::SnapshotFolder(dir.path()), before);
    }
}

// The command-line client reading a database in write-ahead-log mode, until the object goes.
class TCommandLineReader {
public:
    // exec replaces the shell with the sqlite3 client, so the client itself holds the database;
    // its output is thrown away.
    explicit TCommandLineReader(const std::string& path)
        : client_(popen(("exec sqlite3 '" + path + "' >/dev/null").c_str(), "w"))
    {
        if (client_ != nullptr) {
            // One query makes the client open and read the database.
            std::fputs("SELECT count(*) FROM cookies;\n", client_);
            std::fflush(client_);
        }
    }
    // .quit ends the client, and pclose waits for it to exit.
    ~TCommandLineReader()
    {
        if (client_ != nullptr) {
            std::fputs(".quit\n", client_);
            pclose(client_);
        }
    }
    // Copying is deleted so the stream is closed exactly once.
    TCommandLineReader(const TCommandLineReader&) = delete;
    TCommandLineReader& operator=(const TCommandLineReader&) = delete;

private:
    // Null when popen fails, in which case the constructor and destructor do nothing.
    FILE* client_;
};

TEST(SQLiteTemplateTest, AnotherProgramHoldingTheDatabaseIsNamedOnceAsThatProgram)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    // Puts the database in write-ahead-log mode before the client starts, as the reader class
    // expects.
    templates_test::RunSql(path, "PRAGMA journal_mode=WAL");
    templates_test::RunSql(path, "CREATE TABLE more_cookies (name TEXT)");
    const TCommandLineReader reader(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms, for up to 10 seconds, until FindSQLiteHolder sees the client, because
    // popen returns before the client has opened the file.
    while (!FindSQLiteHolder(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(FindSQLiteHolder(path).has_value()) << "the client never opened the database";

    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(path, "cookies");
    // Listing a second table of the same database must not add a second InUse entry.
    tables.PopulateFrom(path, "more_cookies");
    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path));

    ASSERT_EQ(tables.InUse.size(), 1u) << "one database, however many of its tables are listed";
    // The text names the program and its PID; the PID changes from run to run, so only the prefix
    // and suffix are checked.
    const std::string named = "The database is in use by another program (sqlite3, PID ";
    EXPECT_TRUE(tables.InUse[0].Text.starts_with(named)) << tables.InUse[0].Text;
    EXPECT_TRUE(tables.InUse[0].Text.ends_with("). Close that program first.")) << tables.InUse[0].Text;
    EXPECT_FALSE(result.Done);
    // The clean returns the very same text as the listing.
    EXPECT_EQ(result.Reason, tables.InUse[0].Text);
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 2);
}

TEST(SQLiteTemplateTest, ItemOfADatabaseInUseFailsWithThatReasonAndKeepsItsRows)
{
    for (const HolderCase& c : kHolderCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = MakeCookies(dir.file("Cookies"), 2);
        THeldDatabase held(c, path);

        // With the database held, the clean fails with the generic in-use text.
        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path));

        EXPECT_FALSE(result.Done);
        EXPECT_EQ(result.Reason, SQLiteInUseText());
        // Once the helper is released the row count may include the one extra row of the log case,
        // hence at least 2.
        held.Release();
        EXPECT_GE(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 2);
        // Closed, the browser no longer stands in the way.
        EXPECT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path)));
        EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 0);
    }
}

TEST(SQLiteTemplateTest, NamesWithUriCharactersAreFileNames)
{
    testsupport::TempDir dir;
    // If the path were read as a URI, ?, # and % would become a query, a fragment or an escape;
    // they must stay plain file names.
    for (const std::string name : {"Cook?mode=rwc#x", "100%25"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeCookies(dir.file(name), 2);
        EXPECT_EQ(Listed(path, "cookies"), std::vector<std::string>{FormatSQLiteTableItem(2, "cookies", path)});
        EXPECT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path)));
        EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 0);
    }
    // The folder ends up with exactly the two databases, and no stray file was created from a
    // misread name.
    EXPECT_EQ(sqlite_test::Names(sqlite_test::SnapshotFolder(dir.path())),
              (std::vector<std::string>{"100%25", "Cook?mode=rwc#x"}));
}

TEST(SQLiteTemplateTest, NoDeletedRowIsLeftInAnyFileOfTheDatabase)
{
    using namespace sqlite_test;
    // A page that exists only in the log, tagged with kVisitedMarker.
    const std::string moreVisits = "INSERT INTO moz_places (url, title) VALUES ('https://example.org/" +
                                   std::string(kVisitedMarker) + "wal', 'in the log only')";
    // Each rollback journal mode with no helper, plus two WAL cases left by a crashed helper with
    // the extra row in the log.
    const struct {
        const char* journalMode;
        std::vector<std::string> crashedBrowser; // statements of a browser that died without closing
    } cases[] = {
        {"DELETE", {}},
        {"PERSIST", {}},
        {"TRUNCATE", {}},
        {"WAL", {"PRAGMA wal_autocheckpoint=0", moreVisits}},
        {"WAL", AsFirefox({moreVisits})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journalMode + testing::PrintToString(c.crashedBrowser));
        testsupport::TempDir dir;
        const std::string path = dir.file("places.sqlite");
        MakePlaces(path, c.journalMode);
        if (!c.crashedBrowser.empty())
            TBrowserProcess(path, c.crashedBrowser, TBrowserProcess::TEnd::Crash);
        // Captures the rows that must survive, for comparison after the shred.
        const std::string kept = KeptPlaces(path);
        // Precondition: the old-row marker is in some file, so its absence afterwards shows the
        // shred removed it.
        ASSERT_FALSE(FilesHolding(dir.path(), kOldMarker).empty()) << "the fixture holds no old rows";

        // The item's count is 0; the shred is expected to work without relying on the listed
        // count.
        EXPECT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path)));

        // Neither marker may remain in any file of the folder, journal and log included.
        for (const char* marker : {kVisitedMarker, kOldMarker}) {
            EXPECT_EQ(FilesHolding(dir.path(), marker), std::vector<std::string>{}) << marker;
        }
        EXPECT_EQ(KeptPlaces(path), kept);
        EXPECT_EQ(kept.substr(0, 3), "ok ");
    }
}

TEST(SQLiteTemplateTest, StoredTriggersNeverActOnTheCleaningConnection)
{
    using namespace sqlite_test;
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakePlaces(path, "DELETE");
    {
        TestDatabase db(path);
        db.Run("CREATE TABLE copied (url TEXT)");
        // Triggers that would delete bookmarks after a delete, copy deleted urls, and copy urls
        // that get inserted again; none may fire during the clean.
        db.Run("CREATE TRIGGER empty_bookmarks AFTER DELETE ON moz_places BEGIN DELETE FROM moz_bookmarks; END");
        db.Run("CREATE TRIGGER copy_urls BEFORE DELETE ON moz_places BEGIN INSERT INTO copied VALUES (old.url); END");
        db.Run("CREATE TRIGGER copy_vacuumed AFTER INSERT ON moz_places BEGIN INSERT INTO copied VALUES (new.url); END");
    }
    const std::string kept = KeptPlaces(path);

    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path));

    EXPECT_TRUE(result.Done) << result.Reason;
    // If the delete trigger had fired, kept rows would be missing here.
    EXPECT_EQ(KeptPlaces(path), kept) << "a trigger deleted kept rows";
    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM copied"), 0) << "a trigger copied removed rows";
    // The clean leaves all three triggers in the schema; it only keeps them from acting on its own
    // connection.
    EXPECT_EQ(check.Count("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 3) << "the file stays the browser's";
    EXPECT_EQ(FilesHolding(dir.path(), kVisitedMarker), std::vector<std::string>{});
}

TEST(SQLiteTemplateTest, AFailedStepRollsTheWholeItemBackAndSaysWhichStep)
{
    using namespace sqlite_test;
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    MakePlaces(path, "DELETE");
    {
        // The reset of the kept pages' visit counts is the last step; a constraint makes it fail
        // after the pages and their visits are already deleted in the transaction.
        TestDatabase db(path);
        // Existing rows take the default 1 and pass the check; only the later reset can break the
        // constraint.
        db.Run("ALTER TABLE moz_places ADD COLUMN visit_count INTEGER DEFAULT 1 CHECK (visit_count > 0)");
        db.Run("CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER)");
        // One visit per page, so deleting pages also deletes visits within the same transaction.
        db.Run("INSERT INTO moz_historyvisits (place_id, visit_date) SELECT id, 1 FROM moz_places");
    }
    // Counts taken before the clean, compared afterwards to show the rollback restored both
    // tables.
    TestDatabase before(path);
    const long long pages = before.Count("SELECT count(*) FROM moz_places");
    const long long visits = before.Count("SELECT count(*) FROM moz_historyvisits");

    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path));

    EXPECT_FALSE(result.Done);
    // rfind at position 0 checks that the reason starts with the step's name followed by SQLite's
    // error.
    EXPECT_EQ(result.Reason.rfind("delete the history of the rows: CHECK constraint failed", 0), 0u) << result.Reason;
    TestDatabase after(path);
    EXPECT_EQ(after.Count("SELECT count(*) FROM moz_places"), pages);
    EXPECT_EQ(after.Count("SELECT count(*) FROM moz_historyvisits"), visits);
    // After the rollback the file must still pass SQLite's integrity check.
    EXPECT_EQ(after.Text("PRAGMA integrity_check"), "ok");
}

// A Chromium-style database (rollback journal) whose writer was killed mid-transaction after its
// uncommitted rows had spilled into the file: a hot journal beside it.
std::string MakeCrashedMidWrite(const testsupport::TempDir& dir, const std::string& uncommitted)
{
    const std::string path = MakeCookies(dir.file("Cookies"), 3);
    // cache_size=1 forces pages of the open transaction into the file, and the helper is killed
    // before COMMIT, leaving a hot journal. Each uncommitted row starts with UNCOMMITTED so its
    // bytes can be searched for.
    sqlite_test::TBrowserProcess(path,
                                 {"PRAGMA cache_size=1", "BEGIN",
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                  "INSERT INTO cookies SELECT 'example.org', 'n' || i, '" +
                                      uncommitted + "' || randomblob(3000) FROM n"},
                                 TBrowserProcess::TEnd::Crash);
    return path;
}

TEST(SQLiteTemplateTest, DatabaseWithAHotJournalIsListedAndCleanedWithoutACopyLeft)
{
    testsupport::TempDir dir;
    const std::string uncommitted = "uncommitted-marker";
    const std::string path = MakeCrashedMidWrite(dir, uncommitted);
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
    // Precondition: the uncommitted rows reached the main file, otherwise the scan after the clean
    // would prove nothing.
    ASSERT_NE(testsupport::readFile(path).find(uncommitted), std::string::npos) << "nothing spilled into the file";

    const auto items = Listed(path, "cookies");
    // Only the three committed rows are counted.
    ASSERT_EQ(items, std::vector<std::string>{FormatSQLiteTableItem(3, "cookies", path)});

    const auto result = CleanSQLiteTableItem(items[0]);

    EXPECT_TRUE(result.Done) << result.Reason;
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 0);
    // Neither the uncommitted rows nor the committed cookie values remain in any file of the
    // folder.
    EXPECT_EQ(sqlite_test::FilesHolding(dir.path(), uncommitted), std::vector<std::string>{});
    EXPECT_EQ(sqlite_test::FilesHolding(dir.path(), "secret-cookie-value"), std::vector<std::string>{});
    // The journal is used up by the clean and not left beside the database.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// A folder where the journal belongs is no journal to read: the database is listed without its
// count and with the reason, never opened.
TEST(SQLiteTemplateTest, AJournalThatIsAFolderListsTheDatabaseWithoutItsCount)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 3);
    std::filesystem::create_directory(path + "-journal");
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);

    tables.PopulateFrom(path, "cookies");

    EXPECT_EQ(tables.Items, std::vector<std::string>{FormatSQLiteTableItem(0, "cookies", path)});
    ASSERT_EQ(tables.Unreadable.size(), 1u);
    // The reason names the journal, not the database.
    EXPECT_EQ(tables.Unreadable[0].Text, "Cookies-journal: a folder, not a regular file");
}

// The access mode of every descriptor this process has open on PATH.
std::vector<int> AccessModesOf(const std::string& path)
{
    std::vector<int> modes;
    // Each entry under /proc/self/fd is a link to the file that descriptor has open; only those
    // pointing at PATH are kept.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload keeps read_symlink from throwing; an entry that cannot be read
        // compares unequal and is skipped.
        if (std::filesystem::read_symlink(entry.path(), error) != path)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        std::string value;
        // fdinfo holds key and value pairs. The value of 'flags:' is octal, and O_ACCMODE keeps
        // only its access bits.
        while (info >> key >> value) {
            if (key == "flags:")
                modes.push_back(static_cast<int>(std::stol(value, nullptr, 8) & O_ACCMODE));
        }
    }
    return modes;
}

TEST(SQLiteTemplateTest, ListingOpensEveryFileForReadingOnly)
{
    // One open seen by the observer: the file name, the flags SQLite asked for, the flags passed
    // on, and the access modes of this process's descriptors on that file at the moment of the
    // call.
    struct Open {
        std::string name;
        int asked;
        int passed;
        std::vector<int> modes;
    };
    const struct {
        const char* name;
        std::function<std::string(const testsupport::TempDir&)> make;
    } cases[] = {
        {"rollback journal", [](const testsupport::TempDir& d) { return MakeCookies(d.file("Cookies"), 3); }},
        {"write-ahead log left by a killed browser",
         [](const testsupport::TempDir& d) {
             const std::string path = MakeCookies(d.file("Cookies"), 3);
             TBrowserProcess(path, sqlite_test::AsFirefox({"INSERT INTO cookies VALUES ('a', 'b', 'c')"}),
                             TBrowserProcess::TEnd::Crash);
             return path;
         }},
        {"hot journal", [](const testsupport::TempDir& d) { return MakeCrashedMidWrite(d, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = c.make(dir);
        std::vector<Open> opens;
        // The observer is called for each open made through the read-only file layer; it is
        // cleared right after listing so later opens are not recorded.
        SetReadOnlyOpenObserver([&opens](const char* name, int asked, int passed) {
            opens.push_back({name, asked, passed, AccessModesOf(name)});
        });
        const auto items = Listed(path, "cookies");
        SetReadOnlyOpenObserver({});

        EXPECT_EQ(items.size(), 1u);
        ASSERT_FALSE(opens.empty()) << "the listing did not read through the read-only file layer";
        // Any of these flags would mean write access, creating a file, or deleting it on close.
        constexpr int kWriting = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE;
        // The first open recorded is the main database file.
        EXPECT_EQ(opens.front().name, path);
        // SQLite asks for a write-ahead log with write access whatever the connection may do; the
        // database itself is opened as the listing asked.
        EXPECT_EQ(opens.front().asked & kWriting, 0) << "the listing opened the database for writing";
        for (const Open& open : opens) {
            SCOPED_TRACE(open.name);
            EXPECT_EQ(open.passed & kWriting, 0) << "the system's layer was asked for write access";
            EXPECT_FALSE(open.modes.empty());
            for (const int mode : open.modes)
                EXPECT_EQ(mode, O_RDONLY) << "a descriptor open for writing";
        }
    }
}

TEST(SQLiteTemplateTest, AStaleProfileLockNamingAnotherLiveProcessDoesNotBlockCleaning)
{
    testsupport::TempDir dir;
    const std::filesystem::path userData = dir.path() / "chromium";
    std::filesystem::create_directories(userData / "Default");
    const std::string path = MakeCookies((userData / "Default" / "Cookies").string(), 2);
    // A browser that crashed left its link; its number now belongs to a program that is no browser.
    const sqlite_test::TNamedProcess other("sleep");
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The link's target has the form HOST-PID and points at the sleep process.
    std::filesystem::create_symlink(std::string(host) + "-" + std::to_string(other.Pid()), userData / "SingletonLock");

    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(path, "cookies");
    // The lock names a live process that is not a browser, so the database is not reported as in
    // use.
    EXPECT_TRUE(tables.InUse.empty());
    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path));

    EXPECT_TRUE(result.Done) << result.Reason;
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM cookies"), 0);
}

} // namespace
