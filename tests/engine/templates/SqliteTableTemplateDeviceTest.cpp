// The SQLite handler against the device itself: every byte of a small loop-mounted file system
// after an item, and the database after the handler's process is killed at random moments.

#include "engine/templates/SqliteTableTemplate.h"

#include "support/LoopImage.h"
#include "support/TempDir.h"
#include "support/TestSeed.h"

#include "SqliteTestSupport.h"
#include "tests/engine/sqlite/BrowserSchemas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace sqlite_test;
namespace fs = std::filesystem;

std::size_t Occurrences(const std::string& bytes, const std::string& text)
{
    std::size_t count = 0;
    for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
        ++count;
    return count;
}

// How the browser left its history database.
struct DatabaseCase {
    const char* name; // also the case's folder
    const char* journalMode;
    std::vector<std::string> crashedBrowser; // statements of a browser that died without closing
};

std::vector<DatabaseCase> DatabaseCases()
{
    const std::string moreVisits = std::string("INSERT INTO moz_places (url, title) VALUES ('https://example.org/") +
                                   kVisitedMarker + "wal', 'in the log only')";
    return {
        {"DELETE", "DELETE", {}},
        {"PERSIST", "PERSIST", {}},
        {"WAL", "WAL", {"PRAGMA wal_autocheckpoint=0", moreVisits}},
        // Killed in exclusive locking mode: the log stays without "-shm".
        {"WAL-exclusive", "WAL", AsFirefox({moreVisits})},
    };
}

// Makes the case's database in FOLDER; returns its path and the kept places as they read.
std::pair<std::string, std::string> MakeCase(const fs::path& folder, const DatabaseCase& c, int rows)
{
    fs::create_directories(folder);
    const std::string path = (folder / "places.sqlite").string();
    MakePlaces(path, c.journalMode, rows, 5, rows);
    const std::string kept = KeptPlaces(path);
    if (!c.crashedBrowser.empty())
        TBrowserProcess(path, c.crashedBrowser, TBrowserProcess::TEnd::Crash);
    return {path, kept};
}

TEST(SQLiteTemplateDeviceTest, NoDeletedRowIsLeftAnywhereOnTheDevice)
{
    testsupport::TempDir dir;
    testsupport::LoopImage image(dir.path(), 16);
    if (!image.Mounted())
        GTEST_SKIP() << "no loop-mounted image: " << image.Reason();

    // Made off the image and copied onto it: the files' own bytes are the only copies the device
    // holds, so whatever is found later was left by the handler.
    std::vector<std::pair<std::string, std::string>> databases; // path on the image, kept places
    for (const DatabaseCase& c : DatabaseCases()) {
        const auto [made, kept] = MakeCase(dir.path() / "made" / c.name, c, 150);
        const fs::path onImage = image.MountPoint() / c.name;
        fs::copy(fs::path(made).parent_path(), onImage);
        databases.emplace_back((onImage / "places.sqlite").string(), kept);
    }
    const std::string before = image.UnmountAndRead();
    ASSERT_GT(Occurrences(before, kOldMarker), 0u) << "the scan must see the old rows first";
    ASSERT_GT(Occurrences(before, kVisitedMarker), 0u);
    ASSERT_TRUE(image.Remount()) << image.Reason();

    for (const auto& [path, kept] : databases) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ShredSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path)));
        EXPECT_EQ(KeptPlaces(path), kept);
    }

    const std::string after = image.UnmountAndRead();
    ASSERT_FALSE(after.empty()) << image.Reason();
    EXPECT_EQ(Occurrences(after, kVisitedMarker), 0u);
    EXPECT_EQ(Occurrences(after, kOldMarker), 0u);
    EXPECT_GT(Occurrences(after, kKeptMarker), 0u) << "the kept rows must still be on the device";
}

// A browser's database on the image: where it lies, what the browser wrote, and the table a
// template cleans.
struct ProfileDatabase {
    std::string path; // below the profiles folder
    std::vector<std::string> scripts;
    std::string table;
    // Statements of a Firefox killed with them in its log: empty for a browser that closed.
    std::vector<std::string> killedBrowser;
};

TEST(SQLiteTemplateDeviceTest, BrowserProfilesLeaveNoPageVisitOrCookieOnTheDevice)
{
    namespace schema = browser_schema;
    testsupport::TempDir dir;
    testsupport::LoopImage image(dir.path(), 16);
    if (!image.Mounted())
        GTEST_SKIP() << "no loop-mounted image: " << image.Reason();
    const std::vector<ProfileDatabase> databases{
        {"firefox/places.sqlite", {schema::kFirefoxPlacesSchema, schema::kFirefoxPlacesRows}, "moz_places",
         AsFirefox({"INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) VALUES (1, 7, 1)",
                    "INSERT INTO moz_inputhistory (place_id, input) VALUES (1, 'visited-marker in the log')"})},
        {"firefox/cookies.sqlite", {schema::kFirefoxCookiesSchema, schema::kFirefoxCookiesRows}, "moz_cookies",
         AsFirefox({"INSERT INTO moz_cookies (name, value, host, path) VALUES ('late', 'cookie-marker-log', "
                    "'.example.org', '/')"})},
        {"chromium/Default/History", {schema::kChromiumHistorySchema, schema::kChromiumHistoryRows}, "urls", {}},
        {"chromium/Default/Cookies", {schema::kChromiumCookiesSchema, schema::kChromiumCookiesRows}, "cookies", {}},
    };
    // Made off the image and copied onto it: the files' own bytes are the only copies the device
    // holds, so whatever is found later was left by the handler.
    for (const ProfileDatabase& database : databases) {
        const fs::path made = dir.path() / "made" / database.path;
        fs::create_directories(made.parent_path());
        MakeDatabase(made.string(), database.scripts);
        if (!database.killedBrowser.empty())
            TBrowserProcess(made.string(), database.killedBrowser, TBrowserProcess::TEnd::Crash);
    }
    fs::copy(dir.path() / "made", image.MountPoint() / "profiles", fs::copy_options::recursive);
    const std::string before = image.UnmountAndRead();
    ASSERT_GT(Occurrences(before, browser_schema::kVisitedMarker), 0u) << "the scan must see the history first";
    ASSERT_GT(Occurrences(before, browser_schema::kCookieMarker), 0u);
    ASSERT_GT(Occurrences(before, "cookie-marker-log"), 0u) << "the killed browser's log must be on the image";
    ASSERT_TRUE(image.Remount()) << image.Reason();

    for (const ProfileDatabase& database : databases) {
        SCOPED_TRACE(database.path);
        const std::string path = (image.MountPoint() / "profiles" / database.path).string();
        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(0, database.table, path));
        EXPECT_TRUE(result.Done) << result.Reason;
        EXPECT_EQ(TestDatabase(path).Text("PRAGMA integrity_check"), "ok");
    }

    const std::string after = image.UnmountAndRead();
    ASSERT_FALSE(after.empty()) << image.Reason();
    EXPECT_EQ(Occurrences(after, browser_schema::kVisitedMarker), 0u);
    EXPECT_EQ(Occurrences(after, browser_schema::kCookieMarker), 0u);
    EXPECT_GT(Occurrences(after, "https://kept.example/bookmarked"), 0u) << "the bookmarked page must stay";
}

// Takes all the free space of the file system at FOLDER but LEFT bytes.
void FillAllBut(const fs::path& folder, long long left)
{
    const fs::space_info space = fs::space(folder);
    const auto free = static_cast<long long>(space.free);
    ASSERT_GT(free, left);
    const std::string filler = (folder / "filler").string();
    const int fd = open(filler.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const int error = posix_fallocate(fd, 0, free - left);
    close(fd);
    ASSERT_EQ(error, 0) << std::strerror(error);
}

// A file system that will not take the clean of a Firefox history: what the item then says.
struct RefusingFileSystemCase {
    const char* name;
    void (*refuse)(const fs::path& mountPoint);
    std::vector<std::string> reasonHolds;
    bool rowsDeleted;
    bool iconsCleaned;
};

TEST(SQLiteTemplateDeviceTest, AFileSystemThatRefusesTheCleanIsNamedWithWhatWasDoneAndWhatIsLeft)
{
    namespace schema = browser_schema;
    const RefusingFileSystemCase cases[] = {
        // Room for the deletion and the icons' rebuild, none for the copy the history's rebuild makes.
        {"disk full", [](const fs::path& at) { FillAllBut(at, 512 * 1024); },
         {"the rows were deleted, but rebuild the database: database or disk is full",
          "removed addresses were taken out of the favicons database "},
         true, true},
        {"read-only mount",
         [](const fs::path& at) { ASSERT_EQ(std::system(("mount -o remount,ro '" + at.string() + "'").c_str()), 0); },
         {"cannot be written: Read-only file system"}, false, false},
    };
    for (const RefusingFileSystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::LoopImage image(dir.path(), 16);
        if (!image.Mounted())
            GTEST_SKIP() << "no loop-mounted image: " << image.Reason();
        const fs::path profile = image.MountPoint() / "profile";
        fs::create_directories(profile);
        const std::string places = (profile / "places.sqlite").string();
        const std::string icons = (profile / "favicons.sqlite").string();
        // Kept data the rebuild has to copy: four mebibytes in a table of its own.
        MakeDatabase(places, {schema::kFirefoxPlacesSchema, schema::kFirefoxPlacesRows,
                              "CREATE TABLE kept_blobs (data BLOB)",
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
                              "INSERT INTO kept_blobs SELECT zeroblob(65536) FROM n"});
        MakeDatabase(icons, {schema::kFirefoxFaviconsSchema, schema::kFirefoxFaviconsRows});
        c.refuse(image.MountPoint());

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", places));

        EXPECT_FALSE(result.Done);
        for (const std::string& part : c.reasonHolds)
            EXPECT_NE(result.Reason.find(part), std::string::npos) << result.Reason;
        if (c.iconsCleaned) {
            EXPECT_NE(result.Reason.find(icons), std::string::npos) << result.Reason;
        }
        const std::string visited = "SELECT count(*) FROM moz_places WHERE url LIKE '%visited-marker%'";
        EXPECT_EQ(TestDatabase(places).Count(visited), c.rowsDeleted ? 0 : 1);
        const std::string visitedIcons = "SELECT count(*) FROM moz_pages_w_icons WHERE page_url LIKE '%visited-marker%'";
        EXPECT_EQ(TestDatabase(icons).Count(visitedIcons), c.iconsCleaned ? 0 : 1);
    }
}

TEST(SQLiteTemplateDeviceTest, OnACopyOnWriteFileSystemTheRowsGoButTheItemFails)
{
    testsupport::TempDir dir;
    testsupport::LoopImage image(dir.path(), 120, "mkfs.btrfs -q -f");
    if (!image.Mounted())
        GTEST_SKIP() << "no loop-mounted btrfs image: " << image.Reason();
    const std::string path = (image.MountPoint() / "places.sqlite").string();
    MakePlaces(path, "WAL");
    const std::string kept = KeptPlaces(path);

    const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path));

    EXPECT_FALSE(result.Done);
    EXPECT_EQ(result.Reason, "copy-on-write file system: the old pages stay on the device");
    EXPECT_EQ(KeptPlaces(path), kept);
    EXPECT_EQ(TestDatabase(path).Count("SELECT count(*) FROM moz_places WHERE foreign_count = 0"), 0);
}

// Runs the item in a child process; its pid.
pid_t StartItem(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(ShredSQLiteTableItem(FormatSQLiteTableItem(0, "moz_places", path)) ? 0 : 1);
    return child;
}

TEST(SQLiteTemplateDeviceTest, KilledAtAnyMomentTheDatabaseIsAsBeforeOrAsAfter)
{
    testsupport::TempDir dir;
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.Value());
    constexpr int kRows = 400;
    constexpr int kKills = 8;
    // Slow builds (sanitizers, a busy machine) kill fewer times rather than run long.
    constexpr auto kBudgetPerMode = std::chrono::milliseconds(1500);
    int run = 0;

    for (const DatabaseCase& c : DatabaseCases()) {
        if (c.journalMode == std::string("PERSIST"))
            continue; // the handler's own connection uses the same journal as for DELETE
        SCOPED_TRACE(c.name);
        const auto [made, kept] = MakeCase(dir.path() / "made" / c.name, c, kRows);
        const fs::path source = fs::path(made).parent_path();
        const long long visitedBefore = kRows + (c.crashedBrowser.empty() ? 0 : 1);
        const auto freshCopy = [&] {
            const fs::path copy = dir.path() / ("run-" + std::to_string(run++));
            fs::copy(source, copy);
            return (copy / "places.sqlite").string();
        };

        // One run to the end tells how long an item takes here.
        const std::string whole = freshCopy();
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        ASSERT_EQ(waitpid(StartItem(whole), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        const auto duration = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(KeptPlaces(whole), kept);

        std::uniform_int_distribution<long long> moment(
            0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
        const auto budgetEnd = std::chrono::steady_clock::now() + kBudgetPerMode;
        for (int kill = 0; kill < kKills && std::chrono::steady_clock::now() < budgetEnd; ++kill) {
            const std::string path = freshCopy();
            const auto delay = std::chrono::microseconds(moment(random));
            SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
            const pid_t child = StartItem(path);
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);

            EXPECT_EQ(KeptPlaces(path), kept);
            const long long visited =
                TestDatabase(path).Count(std::string("SELECT count(*) FROM moz_places WHERE url LIKE '%") +
                                         kVisitedMarker + "%'");
            EXPECT_TRUE(visited == 0 || visited == visitedBefore) << visited << " visited places left";
            fs::remove_all(fs::path(path).parent_path());
        }
    }
}

// A Firefox profile folder with a history as large as a year of browsing: PAGES places (one in a
// hundred bookmarked), VISITS visits spread over them, and an icon for every page in favicons.sqlite.
// Rollback journals, as the handler's own connection writes them.
void MakeLargeHistory(const fs::path& folder, int pages, int visits)
{
    namespace schema = browser_schema;
    fs::create_directories(folder);
    const std::string upTo = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    MakeDatabase((folder / "places.sqlite").string(),
                 {schema::kFirefoxPlacesSchema, "BEGIN",
                  "INSERT INTO moz_origins (id, prefix, host, frecency) VALUES (1, 'https://', 'example.org', 1)",
                  upTo + std::to_string(pages) +
                      ") INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency, last_visit_date, "
                      "guid, foreign_count, url_hash, origin_id) SELECT i, 'https://example.org/" +
                      kVisitedMarker + "' || i, 'Page ' || i, 'gro.elpmaxe.', 5, i, i, 'guid' || i, " +
                      "i % 100 = 0, i, 1 FROM n",
                  "INSERT INTO moz_bookmarks (type, fk, parent, title) SELECT 1, id, 1, 'kept' FROM moz_places "
                  "WHERE foreign_count > 0",
                  upTo + std::to_string(visits) +
                      ") INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type) SELECT 0, "
                      "i % " + std::to_string(pages) + " + 1, i, 1 FROM n",
                  "COMMIT"});
    MakeDatabase((folder / "favicons.sqlite").string(),
                 {schema::kFirefoxFaviconsSchema, "BEGIN",
                  upTo + std::to_string(pages) +
                      ") INSERT INTO moz_pages_w_icons (id, page_url, page_url_hash) SELECT i, "
                      "'https://example.org/" + kVisitedMarker + "' || i, i FROM n",
                  upTo + std::to_string(pages) +
                      ") INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, data) SELECT i, "
                      "'https://example.org/icon' || i, i, randomblob(200) FROM n",
                  "INSERT INTO moz_icons_to_pages (page_id, icon_id) SELECT id, id FROM moz_pages_w_icons", "COMMIT"});
}

// What a kill may leave of the large history: pages not bookmarked, visits, pages with an icon.
struct HistoryCounts {
    long long pages = 0;
    long long visits = 0;
    long long iconPages = 0;
    bool operator==(const HistoryCounts&) const = default;
};

HistoryCounts CountHistory(const fs::path& folder)
{
    TestDatabase places((folder / "places.sqlite").string());
    TestDatabase icons((folder / "favicons.sqlite").string());
    EXPECT_EQ(places.Text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(icons.Text("PRAGMA integrity_check"), "ok");
    return {places.Count("SELECT count(*) FROM moz_places WHERE foreign_count = 0"),
            places.Count("SELECT count(*) FROM moz_historyvisits"),
            icons.Count("SELECT count(*) FROM moz_pages_w_icons")};
}

std::string PrintCounts(const HistoryCounts& counts)
{
    return std::to_string(counts.pages) + " pages, " + std::to_string(counts.visits) + " visits, " +
           std::to_string(counts.iconPages) + " pages with icons";
}

TEST(SQLiteTemplateDeviceTest, KilledAtAnyMomentPagesVisitsAndIconsAreAsBeforeOrAsAfter)
{
    testsupport::TempDir dir;
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.Value());
    constexpr int kPages = 20000;
    constexpr int kVisits = 100000;
    constexpr int kKills = 16;
    // Slow builds (sanitizers, a busy machine) kill fewer times rather than run long.
    constexpr auto kBudget = std::chrono::seconds(20);
    const fs::path source = dir.path() / "made";
    MakeLargeHistory(source, kPages, kVisits);
    const HistoryCounts before = CountHistory(source);
    ASSERT_EQ(before.visits, kVisits);
    const HistoryCounts after{0, 0, kPages / 100};
    int run = 0;
    const auto freshCopy = [&] {
        const fs::path copy = dir.path() / ("run-" + std::to_string(run++));
        fs::copy(source, copy);
        return copy;
    };

    const fs::path whole = freshCopy();
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(StartItem((whole / "places.sqlite").string()), &status, 0) > 0 && WIFEXITED(status)
                  ? WEXITSTATUS(status)
                  : -1,
              0);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(CountHistory(whole), after) << PrintCounts(CountHistory(whole));

    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    const auto budgetEnd = std::chrono::steady_clock::now() + kBudget;
    std::set<std::string> seen;
    for (int kill = 0; kill < kKills && std::chrono::steady_clock::now() < budgetEnd; ++kill) {
        const fs::path folder = freshCopy();
        const auto delay = std::chrono::microseconds(moment(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const pid_t child = StartItem((folder / "places.sqlite").string());
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);

        // Each database is as before or as after; the icons go only once the history has gone.
        const HistoryCounts left = CountHistory(folder);
        const HistoryCounts iconsNotYet{after.pages, after.visits, before.iconPages};
        EXPECT_TRUE(left == before || left == after || left == iconsNotYet) << PrintCounts(left);
        seen.insert(PrintCounts(left));
        fs::remove_all(folder);
    }
    // Which states the kills found, for whoever reads the log.
    for (const std::string& state : seen)
        std::printf("left: %s\n", state.c_str());
}

} // namespace
