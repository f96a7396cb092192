// The history handler on databases in the browsers' own schemas: after the pages table is cleaned,
// nothing of a removed page is left anywhere in the files, and bookmarks stay with their pages.

#include "engine/sqlite/BrowserHistory.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/templates/SqliteTableTemplate.h"

#include "support/TempDir.h"

#include "BrowserSchemas.h"
#include "tests/engine/TemplatesTestSupport.h"
#include "tests/engine/templates/SqliteTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using sqlite_test::AsFirefox;
using sqlite_test::FilesHolding;
using sqlite_test::TBrowserProcess;
using sqlite_test::TestDatabase;

using browser_schema::kVisitedMarker;

struct HistoryCase {
    const char* name;
    const char* schema;
    const char* rows;
    const char* table;
    // Statements of a Firefox that was killed with them in its log (no "-shm" left): empty for a
    // browser that closed.
    std::vector<std::string> killedBrowser;
    // Query and the answer it must give after the item.
    std::vector<std::pair<std::string, std::string>> after;
};

std::vector<HistoryCase> Cases()
{
    const std::vector<std::pair<std::string, std::string>> firefox{
        {"SELECT group_concat(url) FROM moz_places", "https://kept.example/bookmarked"},
        {"SELECT visit_count || ',' || ifnull(last_visit_date, 'none') || ',' || typed || ',' || recalc_frecency "
         "FROM moz_places",
         "0,none,0,1"},
        {"SELECT group_concat(b.title) FROM moz_bookmarks AS b JOIN moz_places AS p ON p.id = b.fk", "Kept bookmark"},
        {"SELECT group_concat(keyword) FROM moz_keywords", "kept"},
        {"SELECT group_concat(host) FROM moz_origins", "kept.example"},
        {"SELECT (SELECT count(*) FROM moz_historyvisits) + (SELECT count(*) FROM moz_historyvisits_extra) + "
         "(SELECT count(*) FROM moz_inputhistory) + (SELECT count(*) FROM moz_places_metadata) + "
         "(SELECT count(*) FROM moz_places_metadata_search_queries) + (SELECT count(*) FROM moz_places_extra) + "
         "(SELECT count(*) FROM moz_annos)",
         "0"},
    };
    const std::string laterVisit = "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) VALUES (2, 9, 1)";
    const std::string laterInput =
        "INSERT INTO moz_inputhistory (place_id, input, use_count) VALUES (1, 'visited-marker in the log', 1)";
    return {
        {"Firefox places, closed", browser_schema::kFirefoxPlacesSchema, browser_schema::kFirefoxPlacesRows, "moz_places", {}, firefox},
        {"Firefox places, killed with visits in the log", browser_schema::kFirefoxPlacesSchema, browser_schema::kFirefoxPlacesRows,
         "moz_places", AsFirefox({laterVisit, laterInput}), firefox},
        {"Chromium History",
         browser_schema::kChromiumHistorySchema,
         browser_schema::kChromiumHistoryRows,
         "urls",
         {},
         {{"SELECT count(*) FROM urls", "0"},
          {"SELECT (SELECT count(*) FROM visits) + (SELECT count(*) FROM visit_source) + "
           "(SELECT count(*) FROM keyword_search_terms) + (SELECT count(*) FROM segments) + "
           "(SELECT count(*) FROM segment_usage) + (SELECT count(*) FROM content_annotations) + "
           "(SELECT count(*) FROM context_annotations) + (SELECT count(*) FROM clusters) + "
           "(SELECT count(*) FROM clusters_and_visits) + (SELECT count(*) FROM cluster_keywords) + "
           "(SELECT count(*) FROM cluster_visit_duplicates) + (SELECT count(*) FROM visited_links) + "
           "(SELECT count(*) FROM history_sync_metadata)",
           "0"},
          // Downloads are a template of their own; the version tells the browser its schema.
          {"SELECT group_concat(target_path) FROM downloads", "/home/u/kept-download"},
          {"SELECT value FROM meta WHERE key = 'version'", "70"}}},
    };
}

TEST(BrowserHistoryTest, NothingOfARemovedPageIsLeftAndBookmarksStay)
{
    for (const HistoryCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("history.sqlite");
        sqlite_test::MakeDatabase(path, {c.schema, c.rows});
        if (!c.killedBrowser.empty()) {
            TBrowserProcess(path, c.killedBrowser, TBrowserProcess::TEnd::Crash);
            ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
            ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
        }

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, c.table, path));

        EXPECT_TRUE(result.Done) << result.Reason;
        TestDatabase check(path);
        EXPECT_EQ(check.Text("PRAGMA integrity_check"), "ok");
        for (const auto& [query, expected] : c.after)
            EXPECT_EQ(check.Text(query), expected) << query;
        // Not in a row, a freed page, the log or the journal.
        EXPECT_EQ(FilesHolding(dir.path(), kVisitedMarker), std::vector<std::string>{});
    }
}

// Pages stay by what names them, not by the counter: with the counter stale (0 while bookmarks and
// keywords name the page), or without the column in an older schema, every bookmark and keyword
// still has its page afterwards, and a counter that is there is set to what refers to each page.
TEST(BrowserHistoryTest, BookmarksKeepTheirPagesWhateverTheCounterSays)
{
    const std::string morePages =
        "INSERT INTO moz_places (id, url, guid, foreign_count, url_hash) VALUES "
        "(3, 'https://kept.example/keyword-only', 'guid-keyword', 1, 3), "
        "(4, 'https://kept.example/two-bookmarks', 'guid-two', 2, 4); "
        "INSERT INTO moz_keywords (keyword, place_id) VALUES ('only', 3); "
        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
        "(3, 1, 4, 1, 1, 'first', 'bookmark-1st'), (4, 1, 4, 1, 2, 'second', 'bookmark-2nd')";
    const struct {
        const char* name;
        std::string change;
        const char* counts; // the counters afterwards, by page
    } cases[] = {
        {"counter stale", "UPDATE moz_places SET foreign_count = 0", "2:2,3:1,4:2"},
        {"counter stale, no indexes", "UPDATE moz_places SET foreign_count = 0; DROP INDEX moz_bookmarks_itemindex; "
         "DROP INDEX moz_places_originidindex; DROP INDEX moz_keywords_placepostdata_uniqueindex", "2:2,3:1,4:2"},
        {"no counter column", "ALTER TABLE moz_places DROP COLUMN foreign_count", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("places.sqlite");
        sqlite_test::MakeDatabase(path, {browser_schema::kFirefoxPlacesSchema, browser_schema::kFirefoxPlacesRows,
                                         morePages, c.change});

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "moz_places", path));

        EXPECT_TRUE(result.Done) << result.Reason;
        TestDatabase check(path);
        EXPECT_EQ(check.Text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(check.Text("SELECT group_concat(url) FROM (SELECT url FROM moz_places ORDER BY id)"),
                  "https://kept.example/bookmarked,https://kept.example/keyword-only,https://kept.example/two-bookmarks");
        EXPECT_EQ(check.Count("SELECT count(*) FROM moz_bookmarks WHERE fk IS NOT NULL AND fk NOT IN "
                              "(SELECT id FROM moz_places)"),
                  0);
        EXPECT_EQ(check.Count("SELECT count(*) FROM moz_keywords WHERE place_id NOT IN (SELECT id FROM moz_places)"), 0);
        if (c.counts != nullptr) {
            EXPECT_EQ(check.Text("SELECT group_concat(id || ':' || foreign_count) FROM (SELECT * FROM moz_places "
                                 "ORDER BY id)"),
                      c.counts);
        }
        EXPECT_EQ(FilesHolding(dir.path(), kVisitedMarker), std::vector<std::string>{});
    }
}

// A profile folder with a history database and the index databases beside it.
struct IndexCase {
    const char* name;
    std::vector<std::pair<const char*, std::vector<const char*>>> databases; // file name, scripts
    const char* historyFile;
    const char* table;
    // Query on an index database and the answer it must give after the item.
    std::vector<std::tuple<const char*, std::string, std::string>> after;
};

TEST(BrowserHistoryTest, IndexDatabasesLoseTheRemovedPagesAndBookmarkedPagesKeepTheirIcons)
{
    namespace schema = browser_schema;
    const IndexCase cases[] = {
        {"Firefox",
         {{"places.sqlite", {schema::kFirefoxPlacesSchema, schema::kFirefoxPlacesRows}},
          {"favicons.sqlite", {schema::kFirefoxFaviconsSchema, schema::kFirefoxFaviconsRows}}},
         "places.sqlite",
         "moz_places",
         {{"favicons.sqlite", "SELECT group_concat(page_url) FROM moz_pages_w_icons", "https://kept.example/bookmarked"},
          {"favicons.sqlite", "SELECT group_concat(icon_url) FROM (SELECT icon_url FROM moz_icons ORDER BY id)",
           "https://kept.example/icon.png,https://kept.example/favicon.ico"},
          {"favicons.sqlite", "SELECT count(*) FROM moz_icons_to_pages", "1"}}},
        {"Chromium",
         {{"History", {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows}},
          {"Favicons", {schema::kChromiumFaviconsSchema, schema::kChromiumFaviconsRows}},
          {"Top Sites", {schema::kChromiumTopSitesSchema, schema::kChromiumTopSitesRows}}},
         "History",
         "urls",
         {{"Favicons", "SELECT group_concat(page_url) FROM icon_mapping", "https://kept.example/bookmarked"},
          {"Favicons", "SELECT group_concat(url) FROM favicons", "https://kept.example/favicon.ico"},
          {"Favicons", "SELECT group_concat(image_data) FROM favicon_bitmaps", "kept bitmap"},
          {"Top Sites", "SELECT count(*) FROM top_sites", "0"},
          {"Top Sites", "SELECT value FROM meta WHERE key = 'version'", "5"}}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        for (const auto& [name, scripts] : c.databases)
            sqlite_test::MakeDatabase(dir.file(name), std::vector<std::string>(scripts.begin(), scripts.end()));
        dir.writeFile("Bookmarks", schema::kChromiumBookmarks);

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, c.table, dir.file(c.historyFile)));

        EXPECT_TRUE(result.Done) << result.Reason;
        for (const auto& [file, query, expected] : c.after)
            EXPECT_EQ(TestDatabase(dir.file(file)).Text(query), expected) << file << ": " << query;
        for (const auto& [name, scripts] : c.databases)
            EXPECT_EQ(TestDatabase(dir.file(name)).Text("PRAGMA integrity_check"), "ok") << name;
        // Not in a row, a freed page or a journal of any of the databases.
        EXPECT_EQ(FilesHolding(dir.path(), kVisitedMarker), std::vector<std::string>{});
    }
}

// Stored in the file, a conflict clause, a trigger or a view would decide what the clean deletes:
// none of them costs a bookmark its page. Where the clean cannot go on without that, it fails.
TEST(BrowserHistoryTest, HostileSchemasKeepEveryBookmark)
{
    const std::string schema = browser_schema::kFirefoxPlacesSchema;
    const auto changed = [&schema](const std::string& from, const std::string& to) {
        std::string text = schema;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Three bookmarked pages with different visit counts: resetting them all to 0 conflicts.
    const std::string morePages =
        "INSERT INTO moz_places (id, url, guid, visit_count, typed, foreign_count, url_hash) VALUES "
        "(3, 'https://kept.example/second', 'guid-second', 5, 0, 1, 3), "
        "(4, 'https://kept.example/third', 'guid-third', 6, 0, 1, 4); "
        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
        "(3, 1, 3, 1, 1, 'second', 'bookmark-2nd'), (4, 1, 4, 1, 2, 'third', 'bookmark-3rd')";
    const std::string bookmarksAsView =
        "ALTER TABLE moz_bookmarks RENAME TO bookmark_rows; ALTER TABLE bookmark_rows RENAME COLUMN fk TO page; "
        "CREATE VIEW moz_bookmarks AS SELECT id, type, page AS fk, parent, position, title FROM bookmark_rows";
    const struct {
        const char* name;
        std::string schema;
        std::string after; // run once the rows are in
        bool done;
        const char* bookmarkTable;
        const char* pageColumn;
    } cases[] = {
        {"visit count unique, replace on conflict",
         changed("visit_count INTEGER DEFAULT 0,", "visit_count INTEGER DEFAULT 0 UNIQUE ON CONFLICT REPLACE,"), "",
         false, "moz_bookmarks", "fk"},
        {"table constraint replacing on conflict",
         changed("recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);",
                 "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (visit_count, typed) ON CONFLICT REPLACE);"),
         "", false, "moz_bookmarks", "fk"},
        {"generated column unique, replace on conflict",
         changed("recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);",
                 "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, last_seen INTEGER GENERATED ALWAYS AS "
                 "(ifnull(last_visit_date, 0) + visit_count) UNIQUE ON CONFLICT REPLACE);"),
         "", false, "moz_bookmarks", "fk"},
        {"trigger deleting bookmarks", schema,
         "CREATE TRIGGER drop_bookmarks AFTER UPDATE ON moz_places BEGIN DELETE FROM moz_bookmarks; DELETE FROM "
         "moz_places; END",
         true, "moz_bookmarks", "fk"},
        {"bookmarks a view over a table of another shape", schema, bookmarksAsView, false, "bookmark_rows", "page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("places.sqlite");
        sqlite_test::MakeDatabase(path, {c.schema, browser_schema::kFirefoxPlacesRows, morePages, c.after});
        const std::string bookmarked = std::string("SELECT group_concat(p.url) FROM (SELECT * FROM ") +
                                       c.bookmarkTable + " ORDER BY id) AS b JOIN moz_places AS p ON p.id = b." +
                                       c.pageColumn;
        ASSERT_EQ(TestDatabase(path).Text(bookmarked),
                  "https://kept.example/bookmarked,https://kept.example/second,https://kept.example/third");

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "moz_places", path));

        EXPECT_EQ(result.Done, c.done) << result.Reason;
        TestDatabase check(path);
        EXPECT_EQ(check.Text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(check.Text(bookmarked),
                  "https://kept.example/bookmarked,https://kept.example/second,https://kept.example/third");
        EXPECT_EQ(check.Count("SELECT count(*) FROM " + std::string(c.bookmarkTable)), 4);
    }
}

// What keeps the icons of bookmarked pages, the Bookmarks file, in every state the browser may leave
// it. Read (through a link the user made too, bad bytes replaced), the icons of removed pages go;
// where it cannot be read, they all stay and the item fails saying the history was cleaned and
// the favicons database still holds removed addresses, while the rest is cleaned.
TEST(BrowserHistoryTest, BookmarksThatCannotBeReadKeepEveryIconAndFailTheItem)
{
    namespace schema = browser_schema;
    const std::string bookmark =
        "{\"type\": \"url\", \"name\": \"Kept \xFF\xC0\", \"url\": \"https://kept.example/bookmarked\"}";
    const auto nested = [&bookmark](int levels) {
        std::string text = R"({"roots": )";
        for (int i = 0; i < levels; ++i)
            text += R"({"type": "folder", "children": [)";
        text += bookmark;
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text + "}";
    };
    using TMake = std::function<void(const testsupport::TempDir&)>;
    const auto file = [](std::string text) {
        return TMake([text](const testsupport::TempDir& dir) { dir.writeFile("Bookmarks", text); });
    };
    const struct {
        const char* name;
        TMake make;
        bool read;
    } cases[] = {
        {"readable, invalid UTF-8 in a title", file(nested(3)), true},
        {"a link the user made",
         [&nested](const testsupport::TempDir& dir) {
             std::filesystem::create_directory(dir.file("elsewhere"));
             dir.writeFile("elsewhere/Bookmarks", nested(1));
             std::filesystem::create_symlink(dir.file("elsewhere/Bookmarks"), dir.file("Bookmarks"));
         },
         true},
        {"malformed", file(R"({"roots": {"type": "url" "url": "x"}})"), false},
        {"valid JSON without a roots object", file("{}"), false},
        {"roots not an object", file(R"({"roots": 7})"), false},
        {"truncated", file(nested(3).substr(0, 60)), false},
        {"10,000 levels", file(nested(10000)), false},
        {"100,000 levels", file(nested(100000)), false},
        {"a FIFO",
         [](const testsupport::TempDir& dir) { ASSERT_EQ(mkfifo(dir.file("Bookmarks").c_str(), 0600), 0); }, false},
        {"a folder", [](const testsupport::TempDir& dir) { std::filesystem::create_directory(dir.file("Bookmarks")); },
         false},
        {"a link to /dev/zero",
         [](const testsupport::TempDir& dir) { std::filesystem::create_symlink("/dev/zero", dir.file("Bookmarks")); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        sqlite_test::MakeDatabase(dir.file("History"), {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows});
        sqlite_test::MakeDatabase(dir.file("Favicons"), {schema::kChromiumFaviconsSchema, schema::kChromiumFaviconsRows});
        sqlite_test::MakeDatabase(dir.file("Top Sites"), {schema::kChromiumTopSitesSchema, schema::kChromiumTopSitesRows});
        c.make(dir);

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", dir.file("History")));

        EXPECT_EQ(result.Done, c.read) << result.Reason;
        if (!c.read) {
            EXPECT_NE(result.Reason.find("the history itself was cleaned"), std::string::npos) << result.Reason;
            EXPECT_NE(result.Reason.find("favicons database " + dir.file("Favicons")), std::string::npos)
                << result.Reason;
            EXPECT_NE(result.Reason.find("icons kept: the bookmarks could not be read"), std::string::npos)
                << result.Reason;
        }
        TestDatabase icons(dir.file("Favicons"));
        EXPECT_EQ(icons.Text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(icons.Text("SELECT group_concat(page_url) FROM (SELECT page_url FROM icon_mapping ORDER BY id)"),
                  c.read ? "https://kept.example/bookmarked"
                         : "https://visited-marker.example/page,https://visited-marker.example/search?q=visited-marker,"
                           "https://kept.example/bookmarked");
        EXPECT_EQ(TestDatabase(dir.file("History")).Count("SELECT count(*) FROM urls"), 0);
        EXPECT_EQ(TestDatabase(dir.file("Top Sites")).Count("SELECT count(*) FROM top_sites"), 0);
    }
}

// A favicon database another program holds once the history has committed: the item fails, saying
// the history itself was cleaned and which index still holds removed addresses, and the index that
// could be cleaned is.
TEST(BrowserHistoryTest, AnIndexInUseFailsTheItemNamingWhatIsLeft)
{
    namespace schema = browser_schema;
    testsupport::TempDir dir;
    sqlite_test::MakeDatabase(dir.file("History"), {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows});
    sqlite_test::MakeDatabase(dir.file("Favicons"), {schema::kChromiumFaviconsSchema, schema::kChromiumFaviconsRows});
    sqlite_test::MakeDatabase(dir.file("Top Sites"), {schema::kChromiumTopSitesSchema, schema::kChromiumTopSitesRows});
    dir.writeFile("Bookmarks", schema::kChromiumBookmarks);
    auto browser = std::make_unique<TBrowserProcess>(dir.file("Favicons"), std::vector<std::string>{"BEGIN EXCLUSIVE"});

    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", dir.file("History")));

    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, "the history itself was cleaned, but removed addresses are still in the favicons "
                             "database " + dir.file("Favicons") + " (" + SQLiteInUseText() + ")");
    browser.reset();
    EXPECT_EQ(TestDatabase(dir.file("History")).Count("SELECT count(*) FROM urls"), 0);
    EXPECT_EQ(TestDatabase(dir.file("Top Sites")).Count("SELECT count(*) FROM top_sites"), 0);
    EXPECT_EQ(TestDatabase(dir.file("Favicons")).Count("SELECT count(*) FROM icon_mapping"), 3);
}

TEST(BrowserHistoryTest, OtherTablesHaveNoHistoryAroundThem)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("cookies.sqlite");
    TestDatabase db(path);
    db.Run(browser_schema::kFirefoxCookiesSchema);
    db.Run("CREATE TABLE visits (id INTEGER PRIMARY KEY, url_id INTEGER)");
    db.Run("INSERT INTO visits (url_id) VALUES (7)");
    TSQLiteDatabase cleaning(path, TSQLiteAccess::ReadWriteWiping);

    RemoveDependentHistory(cleaning, "moz_cookies");

    EXPECT_EQ(CountDependentHistoryLeft(cleaning, "moz_cookies"), 0);
    EXPECT_EQ(cleaning.QueryInt64("SELECT count(*) FROM visits"), 1);
}

} // namespace

// Every index database that is there comes back: where it really is when it is the user's own link,
// and marked unusable with the reason when it is a link not followed or no regular file, so the
// history item can never count it clean.
TEST(BrowserHistoryIndexesTest, IndexesThatAreLinksOrNoFilesComeBackWithTheirState)
{
    testsupport::TempDir dir;
    const std::string history = dir.file("History");
    TestDatabase(history).Run("CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT)");
    TestDatabase(dir.file("moved-Favicons")).Run("CREATE TABLE favicons (id INTEGER PRIMARY KEY)");
    std::filesystem::create_symlink(dir.file("moved-Favicons"), dir.file("Favicons"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("Top Sites"));

    std::vector<std::string> found;
    for (const THistoryIndex& index : HistoryIndexes(history, "urls"))
        found.push_back(std::string(index.Name) + "|" + index.Database + "|" + index.Unusable);
    const std::string moved = std::filesystem::canonical(dir.file("moved-Favicons")).string();
    EXPECT_EQ(found, (std::vector<std::string>{"favicons|" + moved + "|",
                                               "top sites|" + dir.file("Top Sites") +
                                                   "|Top Sites is a link to nothing: its target is gone"}));

    std::filesystem::remove(dir.file("Top Sites"));
    ASSERT_EQ(mkfifo(dir.file("Top Sites").c_str(), 0600), 0);
    const auto indexes = HistoryIndexes(history, "urls");
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[1].Unusable, "Top Sites: a FIFO, not a regular file");
    EXPECT_TRUE(HistoryIndexes(history, "downloads").empty());
}

// A history whose top-sites database is a link to nothing: the history and the favicons are
// cleaned, and the item fails saying so and naming the index it could not reach.
TEST(BrowserHistoryIndexesTest, AnIndexThatIsALinkNotFollowedFailsTheItemNamingIt)
{
    namespace schema = browser_schema;
    testsupport::TempDir dir;
    sqlite_test::MakeDatabase(dir.file("History"), {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows});
    sqlite_test::MakeDatabase(dir.file("Favicons"), {schema::kChromiumFaviconsSchema, schema::kChromiumFaviconsRows});
    dir.writeFile("Bookmarks", schema::kChromiumBookmarks);
    std::filesystem::create_symlink(dir.file("gone"), dir.file("Top Sites"));

    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", dir.file("History")));

    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, "the history itself was cleaned, but removed addresses are still in the top sites "
                             "database " + dir.file("Top Sites") + " (Top Sites is a link to nothing: its target is gone)");
    EXPECT_EQ(TestDatabase(dir.file("History")).Count("SELECT count(*) FROM urls"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("Top Sites")));
}

// An index database that another program holds open (a browser with its icons in write-ahead-log
// mode) is not cleaned under it: the item fails as in use, found so before the index is opened
// (the log names what holds it), and the index is left as it was.
TEST(BrowserHistoryIndexesTest, AnIndexDatabaseInUseFailsTheItemAndStaysUntouched)
{
    const templates_test::TDebugLogCapture log;
    namespace schema = browser_schema;
    testsupport::TempDir dir;
    sqlite_test::MakeDatabase(dir.file("History"), {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows});
    sqlite_test::MakeDatabase(dir.file("Favicons"), {schema::kChromiumFaviconsSchema, schema::kChromiumFaviconsRows});
    dir.writeFile("Bookmarks", schema::kChromiumBookmarks);
    const std::string mappings = "SELECT count(*) FROM icon_mapping";
    const std::string before = TestDatabase(dir.file("Favicons")).Text(mappings);
    {
        const TBrowserProcess browser(dir.file("Favicons"),
                                      std::vector<std::string>{"PRAGMA journal_mode=WAL", "SELECT * FROM favicons"});
        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", dir.file("History")));
        EXPECT_FALSE(result.Done);
        EXPECT_EQ(result.Reason, "the history itself was cleaned, but removed addresses are still in the favicons "
                                 "database " + dir.file("Favicons") + " (" + SQLiteInUseText() + ")");
    }
    EXPECT_TRUE(log.HasErrorContaining("Favicons in use: an open shared-memory index"));
    EXPECT_EQ(TestDatabase(dir.file("Favicons")).Text(mappings), before);
}
