/*
 * End-to-end tests that build a fake user home holding Firefox and Chrome data, list the Linux
 * templates against it, shred the listed items through the controller's worker, and then check
 * what is left on disk. The fixture sets up the files, the program path, the path templates with
 * HOME and the SQLite handlers, in that order, and TearDown undoes them in reverse. The registry
 * test installs an in-memory registry instead, queues registry items directly, pumps the UI
 * dispatcher until the finished listener fires, and reads the outcomes from the queue.
 */
#include "engine/shredder/ShredderController.h"
#include "engine/templates/RegistryValueTemplate.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "foundation/UiDispatcher.h"
#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using templates_test::FinishedWatcher;
using templates_test::PumpUntilFinished;
using templates_test::RunSql;
using templates_test::ScopedPathTemplates;

// Returns the row count of the table, or -1 if the database cannot be opened read-only, the query
// cannot be prepared, or no row comes back. The table name is pasted into the SQL, so callers pass
// only fixed names.
long long CountRows(const std::string& path, const std::string& table)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // Both calls run on every path: SQLite treats finalize of a null statement and close of a null
    // handle as no-ops, and close also frees a handle that a failed open may still have allocated.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}


// A user's home as the browsers leave it: a Firefox profile with its cache, and a Chrome profile.
class TemplatesEndToEndThreadedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // profiles.ini marks the profile as relative, so its Path is resolved under this firefox
        // directory.
        const std::string firefox = home.file(".mozilla/firefox");
        home.writeFile(".mozilla/firefox/profiles.ini",
                       "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                       "Path=abc.default-release\nDefault=1\n");
        profile = firefox + "/abc.default-release";
        std::filesystem::create_directories(profile);
        // Four places, one of them bookmarked (foreign_count 1), and two input-history rows; the
        // test expects 3 places listed, so the bookmarked row is left out of the listing.
        RunSql(profile + "/places.sqlite",
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, foreign_count INTEGER DEFAULT 0);"
               "INSERT INTO moz_places (url, foreign_count) VALUES ('https://a', 0), ('https://b', 0), "
               "('https://c', 0), ('https://bookmarked', 1);"
               "CREATE TABLE moz_inputhistory (place_id INTEGER, input TEXT);"
               "INSERT INTO moz_inputhistory VALUES (1, 'a'), (2, 'b');");
        RunSql(profile + "/cookies.sqlite", "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, host TEXT, value TEXT);"
                                            "INSERT INTO moz_cookies (host, value) VALUES ('a', '1'), ('b', '2');");
        // Only the two files directly in entries are expected to be listed; nested/kept sits one
        // level down and must survive.
        cache = home.file(".cache/mozilla/firefox/abc.default-release/cache2/entries");
        home.writeFile(".cache/mozilla/firefox/abc.default-release/cache2/entries/0A1B2C3D4E5F", "cached page");
        home.writeFile(".cache/mozilla/firefox/abc.default-release/cache2/entries/FFEE00", "cached image");
        home.writeFile(".cache/mozilla/firefox/abc.default-release/cache2/entries/nested/kept", "not listed");

        // Chrome gets History with two urls and an empty downloads table, and no Cookies file, so
        // its cookie template has nothing to list.
        chromeHistory = home.file(".config/google-chrome/Default/History");
        std::filesystem::create_directories(home.file(".config/google-chrome/Default"));
        RunSql(chromeHistory, "CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT);"
                              "INSERT INTO urls (url) VALUES ('https://x'), ('https://y');"
                              "CREATE TABLE downloads (id INTEGER PRIMARY KEY, target_path TEXT);");

        // The program name and the HOME-based path templates must be in place before the SQLite
        // handlers start and before any template is populated.
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        paths = std::make_unique<ScopedPathTemplates>(TFillerEnvironment{{{"HOME", home.path().string()}}});
        ShredderTemplatesSQLiteStartup();
    }

    void TearDown() override
    {
        // Reverse of SetUp: handlers stop first, then the path templates and program name are
        // cleared.
        ShredderTemplatesSQLiteTeardown();
        paths.reset();
        platform::SetProgramFileNameForTesting("");
    }

    testsupport::TempDir home;
    testsupport::TempDir program;
    std::unique_ptr<ScopedPathTemplates> paths;
    std::string profile;
    std::string cache;
    std::string chromeHistory;
};

TEST_F(TemplatesEndToEndThreadedTest, LinuxTemplatesFindBrowserDataAndTheWorkerCleansIt)
{
    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    // The Linux population yields exactly 24 templates; the lookups below depend on these IDs.
    ASSERT_EQ(templates.Count(), 24u);

    const TFerroxTemplate* firefoxCache = templates.FindById("Mozilla-Firefox-Cache-Files");
    const TFerroxTemplate* firefoxCookies = templates.FindById("Mozilla-Firefox-Cookies-SQLite");
    const TFerroxTemplate* firefoxHistory = templates.FindById("Mozilla-Firefox-History-SQLite");
    const TFerroxTemplate* chromeHistoryTemplate = templates.FindById("Google-Chrome-History-SQLite");
    const TFerroxTemplate* chromeCookies = templates.FindById("Google-Chrome-Cookies-SQLite");
    ASSERT_TRUE(firefoxCache && firefoxCookies && firefoxHistory && chromeHistoryTemplate && chromeCookies);

    EXPECT_EQ(firefoxCache->GetCount(), 2);
    EXPECT_EQ(firefoxCookies->Items, std::vector<std::string>{"sqlite3table://2@moz_cookies@" + profile + "/cookies.sqlite"});
    EXPECT_EQ(firefoxHistory->Items, (std::vector<std::string>{"sqlite3table://3@moz_places@" + profile + "/places.sqlite",
                                                               "sqlite3table://2@moz_inputhistory@" + profile + "/places.sqlite"}));
    EXPECT_EQ(firefoxHistory->GetCount(), 5);
    // An empty table is still listed, with a row count of 0.
    EXPECT_EQ(chromeHistoryTemplate->Items, (std::vector<std::string>{"sqlite3table://2@urls@" + chromeHistory,
                                                                      "sqlite3table://0@downloads@" + chromeHistory}));
    EXPECT_TRUE(chromeCookies->Items.empty());

    // Items are flattened in template order, because the statuses below are matched to them by
    // position.
    std::vector<std::string> selected;
    for (const TFerroxTemplate* item : {firefoxCache, firefoxCookies, firefoxHistory, chromeHistoryTemplate})
        selected.insert(selected.end(), item->Items.begin(), item->Items.end());

    // The worker gets up to 60 seconds; Finished is false if it did not report completion in that
    // time.
    const auto run = templates_test::ShredThroughController(selected, std::chrono::seconds(60));
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.SuccessRate, 1.0);
    const auto& statuses = run.Statuses;
    ASSERT_EQ(statuses.size(), selected.size());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i].item, selected[i]);
        EXPECT_EQ(statuses[i].status, TShredOutcome::Shredded) << statuses[i].item;
    }
    EXPECT_FALSE(std::filesystem::exists(cache + "/0A1B2C3D4E5F"));
    EXPECT_FALSE(std::filesystem::exists(cache + "/FFEE00"));
    // Cache cleaning is not recursive: the nested file stays.
    EXPECT_TRUE(std::filesystem::exists(cache + "/nested/kept"));
    EXPECT_EQ(CountRows(profile + "/cookies.sqlite", "moz_cookies"), 0);
    // Only the bookmarked place remains, matching the 3-of-4 listing.
    EXPECT_EQ(CountRows(profile + "/places.sqlite", "moz_places"), 1) << "the bookmarked place stays";
    EXPECT_EQ(CountRows(profile + "/places.sqlite", "moz_inputhistory"), 0);
    EXPECT_EQ(CountRows(chromeHistory, "urls"), 0);
}

// A profile-sync service links the profile in after the program started: each listing looks again,
// so the next one finds the profile and it is cleaned; once the link leads nowhere, the listing says
// so instead of naming a database that cannot be opened.
TEST_F(TemplatesEndToEndThreadedTest, AProfileLinkedWhileTheProgramRunsIsFoundAtTheNextListing)
{
    // Moving the profile away leaves profiles.ini pointing at a missing directory, so the first
    // listing finds no cookie database.
    const std::string moved = home.file("run-user/profile-sync/abc.default-release");
    std::filesystem::create_directories(home.file("run-user/profile-sync"));
    std::filesystem::rename(profile, moved);
    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const TFerroxTemplate* cookies = templates.FindById("Mozilla-Firefox-Cookies-SQLite");
    ASSERT_NE(cookies, nullptr);
    EXPECT_TRUE(cookies->Items.empty()) << "no profile there yet";

    // A directory symlink at the original path makes the profile reachable again; the listed item
    // names the link's target (moved), not the link.
    std::filesystem::create_directory_symlink(moved, profile);
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    cookies = templates.FindById("Mozilla-Firefox-Cookies-SQLite");
    ASSERT_NE(cookies, nullptr);
    ASSERT_EQ(cookies->Items, std::vector<std::string>{"sqlite3table://2@moz_cookies@" + moved + "/cookies.sqlite"});
    EXPECT_TRUE(cookies->Unreadable.empty());
    // The controller helper takes a vector of strings, so the listed items are copied into one.
    const std::vector<std::string> listed(cookies->Items.begin(), cookies->Items.end());
    const auto run = templates_test::ShredThroughController(listed, std::chrono::seconds(60));
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.SuccessRate, 1.0);
    EXPECT_EQ(CountRows(moved + "/cookies.sqlite", "moz_cookies"), 0);

    // Deleting the target leaves the symlink dangling; the next listing reports one Unreadable
    // entry for the link path instead of an item.
    std::filesystem::remove_all(moved);
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    cookies = templates.FindById("Mozilla-Firefox-Cookies-SQLite");
    ASSERT_NE(cookies, nullptr);
    EXPECT_TRUE(cookies->Items.empty());
    ASSERT_EQ(cookies->Unreadable.size(), 1u);
    EXPECT_EQ(cookies->Unreadable[0].Path, profile);
    EXPECT_EQ(cookies->Unreadable[0].Text, profile + " is a link to nothing: its target is gone");
}

} // namespace

namespace {

TEST(TemplatesRegistryEndToEndThreadedTest, RegistryItemsReachTheirHandlerInTheWorker)
{
    // The in-memory registry replaces the platform registry for this test and must be installed
    // before the registry handlers start.
    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
    platform::SetRegistryForTesting(registry);
    ASSERT_TRUE(registry->writeValue(platform::RegRoot::CurrentUser, "Software\\paint.net", "File/DialogDirectory",
                                     platform::RegValue::String("/home")));
    ShredderTemplatesRegistryStartup();

    // The queue and dispatcher are shared with the controller, so the statuses can still be read
    // from the queue after the controller is gone.
    auto queue = std::make_shared<TShredderQueue>();
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    FinishedWatcher watcher;
    {
        // The controller lives in this inner scope so that it is destroyed before the registry
        // handlers are torn down and the test registry is removed.
        TKorvex3ControllerFerrox controller(queue, ui);
        controller.AddFinishedListener(TOnFerroxFinishedEvent(&watcher, &FinishedWatcher::OnFinished));
        // The second item names a key that was never written, so it is expected to fail while the
        // first succeeds.
        EXPECT_TRUE(controller.QueueShredderFile({"regdeletevalue://HKEY_CURRENT_USER\\Software\\paint.net\\File/DialogDirectory",
                                      "regdeletevalue://HKEY_CURRENT_USER\\Software\\Missing\\Value"}));
        // Runs the dispatched UI callbacks until the watcher sees the finished event, giving up
        // after 30 seconds.
        PumpUntilFinished(*ui, watcher, std::chrono::seconds(30));
    }
    ShredderTemplatesRegistryTeardown();
    platform::SetRegistryForTesting(nullptr);

    // The finished listener must fire exactly once for the whole batch.
    ASSERT_EQ(watcher.finished, 1);
    const auto statuses = queue->GetStatusEntries();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].status, TShredOutcome::Shredded);
    EXPECT_EQ(statuses[1].status, TShredOutcome::Failed);
    // After a successful delete, reading the value yields nothing.
    EXPECT_FALSE(registry->readValue(platform::RegRoot::CurrentUser, "Software\\paint.net", "File/DialogDirectory"));
}

} // namespace
