#include "engine/Shredder.Templates.SQLite.h"

#include "support/TempDir.h"

#include "TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using templates_test::TDebugLogCapture;

// A connection of the test's own, standing for the browser that owns the database.
class TestDatabase {
public:
    // Throws on any open failure, so no statement ever runs on a handle that failed to open.
    // sqlite3_open creates the file when it is absent, which is how MakeCookies and several tests
    // make new databases.
    explicit TestDatabase(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("open " + path);
    }
    ~TestDatabase() { sqlite3_close(db_); }
    // Copying is deleted so that only one object ever closes db_.
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Runs one or more SQL statements through sqlite3_exec and turns any failure into an exception
    // that carries the SQL and SQLite's message. The message buffer comes from sqlite3_exec, so it
    // is freed before the throw.
    void Run(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // error can still be null on failure, so the exception text falls back to "?".
            const std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    // Returns the first column of the first row as an integer, or -1 when stepping yields no row,
    // so tests can compare SELECT count(*) results directly. A failed prepare throws instead.
    long long Count(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql);
        const long long value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        // Each prepared statement is finalized before returning, so the destructor's close is not
        // held up by open statements.
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// Creates a cookies table with ROWS rows named n0, n1, and so on, each value starting with
// secret-cookie-value-. Returns PATH so one call both builds the file and names it. The connection
// closes on return, so it holds no lock while the shredder runs.
std::string MakeCookies(const std::string& path, int rows)
{
    TestDatabase db(path);
    db.Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
    for (int i = 0; i < rows; ++i)
        db.Run("INSERT INTO cookies VALUES ('example.org', 'n" + std::to_string(i) + "', 'secret-cookie-value-" +
               std::to_string(i) + "')");
    return path;
}

// Lists one table through a fresh template and returns its items. The tests below expect one item
// when the table can be listed and none otherwise.
std::vector<std::string> Listed(const std::string& database, const std::string& table)
{
    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    tables.PopulateFrom(database, table);
    return tables.Items;
}

TEST(SQLiteTableItemTest, ParsesCountTableAndThePathThatFollows)
{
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
        if (!item)
            continue;
        EXPECT_EQ(item->RowCount, c.count);
        EXPECT_EQ(item->Table, c.table);
        EXPECT_EQ(item->Database, c.database);
    }
    // Formatting joins the same three parts, so its output parses back into them.
    EXPECT_EQ(FormatSQLiteTableItem(3, "cookies", "/a@b"), "sqlite3table://3@cookies@/a@b");
}

TEST(SQLiteTemplateTest, ListsRowCountAndShreddingEmptiesTheTable)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 3);

    const auto items = Listed(path, "cookies");
    ASSERT_EQ(items, std::vector<std::string>{"sqlite3table://3@cookies@" + path});

    // Here the item is passed without its scheme prefix; later tests pass it whole, so both forms
    // are accepted.
    EXPECT_TRUE(ShredSQLiteTableItem(items[0].substr(std::string("sqlite3table://").size())));
    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM cookies"), 0);
}

// WAL mode lets the row sit in the -wal file as well as the main file, so after the shred neither
// file may still contain the cookie value.
TEST(SQLiteTemplateTest, DeletedRowsCannotBeReadFromTheFiles)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    {
        TestDatabase db(path);
        db.Run("PRAGMA journal_mode=WAL");
        db.Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
        db.Run("INSERT INTO cookies VALUES ('example.org', 'n', 'secret-cookie-value-xyzzy')");
    }
    // Confirms that the value really is in the main file before the shred, so its later absence
    // proves something.
    ASSERT_NE(testsupport::readFile(path).find("secret-cookie-value-xyzzy"), std::string::npos);

    ASSERT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "cookies", path)));
    // The -wal file may have been removed when the connections closed, so only the files that
    // exist are searched.
    for (const std::string& file : {path, path + "-wal"}) {
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(testsupport::readFile(file).find("secret-cookie-value-xyzzy"), std::string::npos) << file;
        }
    }
}

// A table with no rows still yields an item with count 0, and shredding that item reports success.
TEST(SQLiteTemplateTest, EmptyTableIsListedWithZeroAndShredsFine)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 0);
    const auto items = Listed(path, "cookies");
    ASSERT_EQ(items, std::vector<std::string>{"sqlite3table://0@cookies@" + path});
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));
}

// Listing a missing table logs "Table X missing in PATH" and yields nothing. Shredding an item
// that names a missing table returns false and logs a line of the same form, checked through a
// second capture.
TEST(SQLiteTemplateTest, MissingTableIsNotListedAndFailsWithItsLine)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 1);
    TDebugLogCapture log;
    EXPECT_TRUE(Listed(path, "moz_cookies").empty());
    EXPECT_TRUE(log.HasError("Table moz_cookies missing in " + path));

    TDebugLogCapture shredLog;
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "urls", path)));
    EXPECT_TRUE(shredLog.HasError("Table urls missing in " + path));
}

// Once the database file is gone, listing yields nothing and a shred of the item made earlier
// returns true. Neither call may create the file, which sqlite3_open would do by default.
TEST(SQLiteTemplateTest, MissingDatabaseListsNothingAndCountsAsDone)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    const auto items = Listed(path, "cookies");
    ASSERT_EQ(items.size(), 1u);
    std::filesystem::remove(path);

    EXPECT_TRUE(Listed(path, "cookies").empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));
    EXPECT_FALSE(std::filesystem::exists(path)) << "no database is created";
    // Text that does not parse as an item fails.
    EXPECT_FALSE(ShredSQLiteTableItem("not an item"));
}

// The browser connection stays open for the whole test, holding a WAL database the way a running
// browser would.
TEST(SQLiteTemplateTest, RowsAnotherReaderStillSeesInTheFileAreNotReportedGone)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    TestDatabase browser(path);
    browser.Run("PRAGMA journal_mode=WAL");
    browser.Run("CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)");
    browser.Run("INSERT INTO cookies VALUES ('example.org', 'n', 'secret-cookie-value-xyzzy')");
    // Truncating the WAL moves the row into the main database file, so its bytes can be searched
    // for there later.
    browser.Run("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string item = FormatSQLiteTableItem(1, "cookies", path);

    // An open read transaction pins the old pages: the checkpoint cannot move the deletion into
    // the database file, which still holds the row.
    browser.Run("BEGIN");
    ASSERT_EQ(browser.Count("SELECT count(*) FROM cookies"), 1);
    // While the browser's read transaction is open, the shred must report failure rather than
    // success.
    EXPECT_FALSE(ShredSQLiteTableItem(item));
    browser.Run("COMMIT");

    // After COMMIT the same item shreds successfully, and the main file no longer holds the value.
    EXPECT_TRUE(ShredSQLiteTableItem(item));
    EXPECT_EQ(testsupport::readFile(path).find("secret-cookie-value-xyzzy"), std::string::npos);
}

// A database path that is a symbolic link is not followed: nothing is listed, the shred fails, and
// the target keeps its three rows.
TEST(SQLiteTemplateTest, DatabaseNamedThroughALinkIsNeitherListedNorTouched)
{
    testsupport::TempDir dir;
    const std::string target = MakeCookies(dir.file("elsewhere.sqlite"), 3);
    std::filesystem::create_symlink(target, dir.file("Cookies"));
    const std::string link = dir.file("Cookies");

    EXPECT_TRUE(Listed(link, "cookies").empty());
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(3, "cookies", link)));
    TestDatabase check(target);
    EXPECT_EQ(check.Count("SELECT count(*) FROM cookies"), 3);
}

// A file of 4096 'x' bytes is not a SQLite database. Listing logs an error prefixed with the
// template's method name, and the shred fails without changing a single byte.
TEST(SQLiteTemplateTest, ForeignFileIsLoggedAndNotListed)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("Cookies", std::string(4096, 'x'));
    TDebugLogCapture log;
    EXPECT_TRUE(Listed(path, "cookies").empty());
    EXPECT_TRUE(log.HasErrorContaining("TFerroxDatabaseSQLiteTemplate.PopulateFrom: "));
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "cookies", path)));
    EXPECT_EQ(testsupport::readFile(path), std::string(4096, 'x'));
}

// BEGIN EXCLUSIVE leaves the shredder's connection unable to write, so the shred returns false.
// After COMMIT both rows are still there.
TEST(SQLiteTemplateTest, DatabaseHeldExclusivelyByAnotherConnectionFails)
{
    testsupport::TempDir dir;
    const std::string path = MakeCookies(dir.file("Cookies"), 2);
    TestDatabase browser(path);
    browser.Run("BEGIN EXCLUSIVE");

    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(2, "cookies", path)));

    browser.Run("COMMIT");
    EXPECT_EQ(browser.Count("SELECT count(*) FROM cookies"), 2);
}

// Table names are matched as whole identifiers. Names that would only exist if their text ran as
// SQL are not found. A real table whose name contains quotes and SQL is listed and emptied, while
// the table keep keeps its one row.
TEST(SQLiteTemplateTest, HostileTableNamesStayNames)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Cookies");
    // The same name appears in the SQL below with its double quote doubled, as SQLite identifier
    // quoting requires.
    const std::string quoted = "c\"; DROP TABLE keep; --";
    {
        TestDatabase db(path);
        db.Run("CREATE TABLE keep (x)");
        db.Run("INSERT INTO keep VALUES (1)");
        db.Run("CREATE TABLE \"c\"\"; DROP TABLE keep; --\" (x)");
        db.Run("INSERT INTO \"c\"\"; DROP TABLE keep; --\" VALUES (1), (2)");
    }

    EXPECT_TRUE(Listed(path, "keep; DROP TABLE keep").empty());
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "keep; DELETE FROM keep", path)));
    EXPECT_FALSE(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "keep WHERE 1=0 OR 1", path)));

    const auto items = Listed(path, quoted);
    ASSERT_EQ(items, std::vector<std::string>{FormatSQLiteTableItem(2, quoted, path)});
    EXPECT_TRUE(ShredSQLiteTableItem(items[0]));

    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM keep"), 1);
    EXPECT_EQ(check.Count("SELECT count(*) FROM \"c\"\"; DROP TABLE keep; --\""), 0);
}

// Rows with a nonzero foreign_count are neither counted nor deleted. The listing reports only the
// three unreferenced places, and after the shred only the two bookmarked rows remain.
TEST(SQLiteTemplateTest, RowsStillReferencedSurvive)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("places.sqlite");
    {
        TestDatabase db(path);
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

// An @ in both a folder name and the file name must not break the item, because the parser takes
// the path as everything after the second @.
TEST(SQLiteTemplateTest, AtSignInTheDatabasePathWorks)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("user@host"));
    const std::string path = MakeCookies(dir.file("user@host/Cook@ies"), 4);

    TFerroxDatabaseSQLiteTemplate tables("Cookies", "Cookies-Id", "Browser", false);
    // AddEntry records database and table pairs and Populate lists them all. The pair naming a
    // missing table contributes no item, so GetCount is the one item's 4 rows.
    tables.AddEntry(path, "cookies");
    tables.AddEntry(path, "missing");
    tables.Populate();
    ASSERT_EQ(tables.Items, std::vector<std::string>{"sqlite3table://4@cookies@" + path});
    EXPECT_EQ(tables.GetCount(), 4);

    EXPECT_TRUE(ShredSQLiteTableItem(tables.Items[0]));
    TestDatabase check(path);
    EXPECT_EQ(check.Count("SELECT count(*) FROM cookies"), 0);
}

// GetCount adds up the counts of every item: 2 rows from One plus 5 from Two gives 7.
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
    EXPECT_EQ(tables.GetCount(), 7);
}

} // namespace

