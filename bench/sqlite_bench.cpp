// Times the SQLite kind of cleanup template on a history database shaped like a browser's places
// database: listing its places table, and the worker's item that deletes the unbookmarked places.
//
//   sqlite_bench --create DB [MIB [WAL_MIB]]
//                                    makes DB of about MIB MiB (default 50): 32 KiB pages,
//                                    incremental auto-vacuum, write-ahead log; places with visits,
//                                    2% of them bookmarked, and 10% deleted earlier without secure
//                                    deletion. With WAL_MIB, a browser in exclusive locking mode then
//                                    adds places until its log holds WAL_MIB MiB and is killed: the
//                                    log stays, without "-shm", as a crashed browser leaves it
//   sqlite_bench --create-history DB [PAGES [VISITS]]
//                                    makes DB: a history of PAGES places (default 20,000; 2% of them
//                                    bookmarked) and VISITS visits (default 100,000) spread over them
//   sqlite_bench --origins DB [N]   a places database of N origins (default 100,000), each with a
//                                    bookmarked and a visited page, without the index of pages by
//                                    origin: times the history item
//   sqlite_bench --peak DB [MIB]     a cookies database of MIB MiB (default 1024) holding one cookie:
//                                    the peak resident memory of the item that deletes it
//   sqlite_bench --favicons DIR [REMOVED [KEPT [ROOTS]]]
//                                    a Firefox profile in DIR (the browser's own schemas): REMOVED
//                                    visited pages (default 20,000) and KEPT bookmarked ones (default
//                                    20,000), each with an icon, and ROOTS root icons (default 0) of
//                                    sites, half of them with a kept page; times the history item
//                                    with its favicons database, and the history alone, each in a
//                                    child process with its peak resident memory
//   sqlite_bench --stop DIR MS       on a copy of the profile --favicons left in DIR, starts the history
//                                    item, asks it to stop after MS ms and prints how long it took
//                                    to end and how it ended
//   sqlite_bench --profile DIR [PAGES [VISITS [COOKIES]]]
//                                    makes DIR/home/.mozilla/firefox/bench.default-esr, a Firefox
//                                    profile (the browser's own schemas) of PAGES pages (default
//                                    20,000; 2% bookmarked, 10% with icons), VISITS visits (default
//                                    100,000) and COOKIES cookies (default 3,000), for this program
//                                    and other cleaners to run on copies of it
//   sqlite_bench --clean-profile DIR  copies that profile to DIR/run and cleans its history and
//                                    cookies as the worker does, in a child process: time and peak
//                                    resident memory
//   sqlite_bench [--repeats N] DB    copies DB to DB.run and times the listing and the item on the
//                                    copy, N times (default 3); prints each run and the medians

#include "Median.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "tests/engine/sqlite/BrowserSchemas.h"
#include "ThrowawayStores.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool Run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error != nullptr ? error : "?");
    sqlite3_free(error);
    return false;
}

std::string AddPlaces(long from, long count, int bookmarkedPercent)
{
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(from + count - 1) +
           ") INSERT INTO moz_places (url, title, rev_host, visit_count, frecency, last_visit_date, guid, "
           "foreign_count, url_hash) SELECT 'https://www.example' || (i % 997) || '.org/articles/' || i || '/' || "
           "hex(randomblob(16)), 'Article ' || i || ' ' || hex(randomblob(12)), 'gro.' || (i % 997) || "
           "'elpmaxe.www.', 2, i % 5000, 1700000000000000 + i, substr(hex(randomblob(9)), 1, 12), CASE WHEN i % 100 < " +
           std::to_string(bookmarkedPercent) + " THEN 1 ELSE 0 END, i * 7919 FROM n";
}

// Firefox's pages and visits tables with the indexes the clean relies on.
bool CreatePlacesTables(sqlite3* db)
{
    return
        Run(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host "
                "LONGVARCHAR, visit_count INTEGER DEFAULT 0, frecency INTEGER DEFAULT -1 NOT NULL, "
                "last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER "
                "DEFAULT 0 NOT NULL)") &&
        Run(db, "CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash)") &&
        Run(db, "CREATE INDEX moz_places_hostindex ON moz_places (rev_host)") &&
        Run(db, "CREATE INDEX moz_places_frecencyindex ON moz_places (frecency)") &&
        Run(db, "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid)") &&
        Run(db, "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, "
                "visit_date INTEGER, visit_type INTEGER)") &&
        Run(db, "CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date)");
}

// A browser that writes places into the log until it holds WAL_MIB MiB, then is killed.
int FillLogAndKill(const std::string& path, long places, long walMebibytes)
{
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && Run(db, "PRAGMA locking_mode=EXCLUSIVE") &&
                  Run(db, "PRAGMA journal_mode=WAL") && Run(db, "PRAGMA wal_autocheckpoint=0");
        for (long from = 2 * places; ok && std::filesystem::file_size(path + "-wal") <
                                               static_cast<std::uintmax_t>(walMebibytes) * 1024 * 1024;
             from += 100)
            ok = Run(db, AddPlaces(from, 100, 2));
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || std::filesystem::exists(path + "-shm"))
        return 1;
    std::printf("killed the browser: log %.1f MiB, no -shm\n",
                static_cast<double>(std::filesystem::file_size(path + "-wal")) / (1024.0 * 1024.0));
    return 0;
}

int Create(const std::string& path, long mebibytes, long walMebibytes)
{
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 1;
    // Sizes measured for this schema: about 3,150 places (with their visits) per MiB.
    const long places = mebibytes * 3150;
    const long old = places / 10;
    const bool made =
        Run(db, "PRAGMA page_size=32768") && Run(db, "PRAGMA auto_vacuum=INCREMENTAL") &&
        Run(db, "PRAGMA journal_mode=WAL") && Run(db, "PRAGMA secure_delete=OFF") &&
        CreatePlacesTables(db) &&
        Run(db, "BEGIN") && Run(db, AddPlaces(1, old, 0)) && Run(db, AddPlaces(old + 1, places, 2)) &&
        Run(db, "INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type) SELECT 0, id, "
                "last_visit_date, 1 FROM moz_places") &&
        Run(db, "COMMIT") && Run(db, "DELETE FROM moz_places WHERE id <= " + std::to_string(old));
    sqlite3_close(db);
    if (!made)
        return 1;
    std::printf("created %s: %.1f MiB, %ld places\n", path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0), places);
    return walMebibytes > 0 ? FillLogAndKill(path, places, walMebibytes) : 0;
}

// A Firefox-shaped history of PAGES places (2% bookmarked) and VISITS visits spread over them, in a
// write-ahead log database with Firefox's page size, closed cleanly.
int CreateHistory(const std::string& path, long pages, long visits)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 1;
    const bool made =
        Run(db, "PRAGMA page_size=32768") && Run(db, "PRAGMA journal_mode=WAL") &&
        CreatePlacesTables(db) &&
        Run(db, "CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date)") &&
        Run(db, "BEGIN") && Run(db, AddPlaces(1, pages, 2)) &&
        Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(visits) +
                    ") INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type) SELECT 0, i % " +
                    std::to_string(pages) + " + 1, 1700000000000000 + i, 1 FROM n") &&
        Run(db, "COMMIT");
    sqlite3_close(db);
    if (!made)
        return 1;
    std::printf("created %s: %.1f MiB, %ld places, %ld visits\n", path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0), pages, visits);
    return 0;
}

constexpr const char* kSuffixes[] = {"", "-wal", "-shm", "-journal"};

void RemoveDatabase(const std::string& path)
{
    for (const char* suffix : kSuffixes)
        std::filesystem::remove(path + suffix);
}

void CopyDatabase(const std::string& from, const std::string& to)
{
    RemoveDatabase(to);
    for (const char* suffix : kSuffixes) {
        if (std::filesystem::exists(from + suffix))
            std::filesystem::copy_file(from + suffix, to + suffix);
    }
}

int Time(const std::string& source, int repeats)
{
    const std::string path = source + ".run";
    std::vector<double> listings;
    std::vector<double> items;
    for (int run = 0; run < repeats; ++run) {
        CopyDatabase(source, path);
        using Clock = std::chrono::steady_clock;
        const auto listStart = Clock::now();
        TFerroxDatabaseSQLiteTemplate history("History", "History-Id", "Browser", false);
        history.PopulateFrom(path, "moz_places");
        const std::chrono::duration<double> listed = Clock::now() - listStart;
        const auto itemStart = Clock::now();
        const bool done = ShredSQLiteTableItem(FormatSQLiteTableItem(history.GetCount(), "moz_places", path));
        const std::chrono::duration<double> shredded = Clock::now() - itemStart;
        listings.push_back(listed.count());
        items.push_back(shredded.count());
        std::printf("run %d: listed %lld rows in %.3f s%s; item %s in %.3f s; file now %.1f MiB\n", run + 1,
                    static_cast<long long>(history.GetCount()), listed.count(),
                    history.InUse.empty() ? "" : " (in use)", done ? "done" : "FAILED",
                    shredded.count(),
                    static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0));
    }
    std::printf("median over %d runs: listing %.3f s, item %.3f s\n", repeats, Median(listings), Median(items));
    RemoveDatabase(path);
    return 0;
}

// A places database of ORIGINS origins, each with one bookmarked page and one visited page, and
// without the index of pages by origin: the rule that removes unused origins then has no index to
// look pages up by. Times the history item once.
int Origins(const std::string& path, long origins)
{
    RemoveDatabase(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 1;
    const std::string count = std::to_string(origins);
    const bool made =
        Run(db, "PRAGMA journal_mode=WAL") &&
        Run(db, "CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, "
                "frecency INTEGER NOT NULL, UNIQUE (prefix, host))") &&
        Run(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, guid TEXT, foreign_count "
                "INTEGER DEFAULT 0 NOT NULL, origin_id INTEGER)") &&
        Run(db, "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, title TEXT)") &&
        Run(db, "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER)") &&
        Run(db, "BEGIN") &&
        Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
                    ") INSERT INTO moz_origins (id, prefix, host, frecency) SELECT i, 'https://', 'host' || i || "
                    "'.example', i FROM n") &&
        Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
                    ") INSERT INTO moz_places (url, guid, foreign_count, origin_id) SELECT 'https://host' || i || "
                    "'.example/kept', 'k' || i, 1, i FROM n UNION ALL SELECT 'https://host' || i || "
                    "'.example/visited', 'v' || i, 0, i FROM n") &&
        Run(db, "INSERT INTO moz_bookmarks (type, fk, title) SELECT 1, id, 'b' FROM moz_places WHERE foreign_count = 1") &&
        Run(db, "INSERT INTO moz_historyvisits (place_id, visit_date) SELECT id, id FROM moz_places") &&
        Run(db, "COMMIT");
    sqlite3_close(db);
    if (!made)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const TSQLiteShredResult result = CleanSQLiteTableItem(FormatSQLiteTableItem(origins, "moz_places", path));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld origins, %ld kept and %ld visited places, no index by origin: item %s in %.2f s\n", origins,
                origins, origins, result.Done ? "done" : ("FAILED: " + result.Reason).c_str(), took.count());
    RemoveDatabase(path);
    return result.Done ? 0 : 1;
}

// A cookies database of about MIB MiB: one cookie, the rest in a table that stays. The item that
// deletes the cookie (and rebuilds the whole file) runs in a child process; prints its peak
// resident memory.
int Peak(const std::string& path, long mebibytes)
{
    RemoveDatabase(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return 1;
    const std::string blobs = std::to_string(mebibytes * 16); // 64 KiB each
    const bool made =
        Run(db, "PRAGMA journal_mode=WAL") &&
        Run(db, "CREATE TABLE cookies (host_key TEXT, name TEXT, value TEXT)") &&
        Run(db, "INSERT INTO cookies VALUES ('example.org', 'session', 'secret')") &&
        Run(db, "CREATE TABLE kept (data BLOB)") &&
        Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + blobs +
                    ") INSERT INTO kept SELECT randomblob(65536) FROM n");
    sqlite3_close(db);
    if (!made)
        return 1;
    std::printf("created %s: %.1f MiB\n", path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0));
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0)
        _exit(ShredSQLiteTableItem(FormatSQLiteTableItem(1, "cookies", path)) ? 0 : 1);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    std::printf("deleting one cookie: %s, peak resident memory %.1f MiB\n",
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "done" : "FAILED",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    RemoveDatabase(path);
    return 0;
}

// Runs WORK in a child process and prints what it took: wall time and peak resident memory.
bool TimeInChild(const char* what, const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%s: %s in %.3f s, peak resident memory %.1f MiB\n", what, done ? "done" : "FAILED", took.count(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return done;
}

bool Clean(const std::string& database, const char* table)
{
    const TSQLiteShredResult result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, table, database));
    if (!result.Done)
        std::fprintf(stderr, "%s: %s\n", database.c_str(), result.Reason.c_str());
    return result.Done;
}

bool MakeDatabase(const std::string& path, const std::vector<std::string>& scripts)
{
    RemoveDatabase(path);
    sqlite3* db = nullptr;
    bool made = sqlite3_open(path.c_str(), &db) == SQLITE_OK && Run(db, "PRAGMA journal_mode=WAL") && Run(db, "BEGIN");
    for (const std::string& script : scripts)
        made = made && Run(db, script);
    made = made && Run(db, "COMMIT");
    sqlite3_close(db);
    return made;
}

std::string Numbers(long from, long to)
{
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(to) + ") ";
}

// Pages [FROM, TO] of Firefox's places, on 997 sites; BOOKMARKED ones get a bookmark each.
std::string PlacesRows(long from, long to, bool bookmarked)
{
    return Numbers(from, to) +
           "INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency, last_visit_date, guid, "
           "foreign_count, url_hash) SELECT i, 'https://site' || (i % 997) || '.example/articles/' || i || '/' || "
           "hex(randomblob(8)), 'Article ' || i, 'elpmaxe.' || (i % 997) || 'etis.', 2, i % 5000, "
           "1700000000000000 + i, 'g' || i, " +
           std::string(bookmarked ? "1" : "0") + ", i * 7919 FROM n" +
           (bookmarked ? "; " + Numbers(from, to) +
                             "INSERT INTO moz_bookmarks (type, fk, parent, position, title, guid) SELECT 1, i, 1, i, "
                             "'Bookmark ' || i, 'b' || i FROM n"
                       : std::string());
}

// Favicons of the pages of places.sqlite in PLACES whose id is a multiple of EVERY: an icon each, mapped
// to its page, and ROOTS root icons of sites: site i for i below 997 (where pages are), others beyond.
std::vector<std::string> FaviconsRows(const std::string& places, long every, long roots)
{
    return {browser_schema::kFirefoxFaviconsSchema,
            "ATTACH '" + places + "' AS places",
            "INSERT INTO moz_pages_w_icons (id, page_url, page_url_hash) SELECT id, url, url_hash FROM places.moz_places "
            "WHERE id % " + std::to_string(every) + " = 0",
            "INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, width, root, data) SELECT id, page_url || "
            "'/icon.png', id, 16, 0, randomblob(300) FROM moz_pages_w_icons",
            "INSERT INTO moz_icons_to_pages (page_id, icon_id) SELECT id, id FROM moz_pages_w_icons",
            Numbers(1, roots) +
                "INSERT INTO moz_icons (icon_url, fixed_icon_url_hash, width, root, data) SELECT 'https://site' || "
                "(CASE WHEN i % 2 = 0 THEN i / 2 % 997 ELSE 1000 + i END) || '.example/favicon.ico', i, 16, 1, "
                "randomblob(300) FROM n"};
}

std::string Copied(const std::string& from, const std::string& to)
{
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), to + "/" + entry.path().filename().string());
    }
    return to;
}

// A Firefox profile whose removed pages and bookmarked pages all have icons, with root icons: the
// history item with its favicons database against the history alone.
int Favicons(const std::string& dir, long removed, long kept, long roots)
{
    const std::string source = dir + "/source";
    std::filesystem::remove_all(source);
    std::filesystem::create_directories(source);
    const std::string places = source + "/places.sqlite";
    // Kept pages on sites of their own, so the root icons of the removed pages' sites can go.
    if (!MakeDatabase(places, {browser_schema::kFirefoxPlacesSchema,
                               "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES "
                               "(1, 2, 0, 0, 'root', 'root________')",
                               PlacesRows(10, removed + 9, false), PlacesRows(removed + 10, removed + kept + 9, true),
                               "UPDATE moz_places SET url = replace(url, 'https://site', 'https://kept') WHERE "
                               "foreign_count = 1 AND id % 2 = 0",
                               Numbers(1, removed) + "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) "
                                                     "SELECT i % " + std::to_string(removed + kept) +
                                   " + 10, 1700000000000000 + i, 1 FROM n"}) ||
        !MakeDatabase(source + "/favicons.sqlite", FaviconsRows(places, 1, roots)))
        return 1;
    std::printf("profile: %ld removed and %ld bookmarked pages with icons, %ld root icons\n", removed, kept, roots);
    const std::string alone = Copied(source, dir + "/alone");
    std::filesystem::remove(alone + "/favicons.sqlite");
    const bool historyDone =
        TimeInChild("history alone", [&] { return Clean(alone + "/places.sqlite", "moz_places"); });
    const std::string whole = Copied(source, dir + "/whole");
    const bool wholeDone =
        TimeInChild("history with favicons", [&] { return Clean(whole + "/places.sqlite", "moz_places"); });
    return historyDone && wholeDone ? 0 : 1;
}

int Stop(const std::string& dir, long milliseconds)
{
    const std::string copy = Copied(dir + "/source", dir + "/stop");
    std::stop_source stop;
    TSQLiteShredResult result;
    std::chrono::steady_clock::time_point ended;
    std::thread item([&] {
        result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "moz_places", copy + "/places.sqlite"), stop.get_token());
        ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    item.join();
    const std::chrono::duration<double, std::milli> took = ended - asked;
    std::printf("stop after %ld ms: ended %.1f ms after the request: %s%s\n", milliseconds,
                std::max(0.0, took.count()), result.Done ? "done" : result.Interrupted ? "interrupted: " : "failed: ",
                result.Reason.c_str());
    return 0;
}

std::string ProfileOf(const std::string& dir)
{
    return dir + "/home/.mozilla/firefox/bench.default-esr";
}

int Profile(const std::string& dir, long pages, long visits, long cookies)
{
    const std::string root = dir + "/home/.mozilla/firefox";
    std::filesystem::remove_all(dir + "/home");
    std::filesystem::create_directories(ProfileOf(dir));
    FILE* ini = std::fopen((root + "/profiles.ini").c_str(), "w");
    if (ini == nullptr)
        return 1;
    std::fputs("[Profile0]\nName=default-esr\nIsRelative=1\nPath=bench.default-esr\nDefault=1\n\n[General]\n"
               "StartWithLastProfile=1\nVersion=2\n",
               ini);
    std::fclose(ini);
    const std::string profile = ProfileOf(dir);
    const long bookmarked = pages / 50;
    const bool made =
        MakeDatabase(profile + "/places.sqlite",
                     {browser_schema::kFirefoxPlacesSchema,
                      "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES "
                      "(1, 2, 0, 0, 'root', 'root________')",
                      PlacesRows(10, pages - bookmarked + 9, false), PlacesRows(pages - bookmarked + 10, pages + 9, true),
                      Numbers(1, visits) + "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) SELECT "
                                           "i % " + std::to_string(pages) + " + 10, 1700000000000000 + i, 1 FROM n"}) &&
        MakeDatabase(profile + "/favicons.sqlite", FaviconsRows(profile + "/places.sqlite", 10, 0)) &&
        MakeDatabase(profile + "/cookies.sqlite",
                     {browser_schema::kFirefoxCookiesSchema,
                      Numbers(1, cookies) + "INSERT INTO moz_cookies (originAttributes, name, value, host, path, "
                                            "expiry, lastAccessed, creationTime, isSecure, isHttpOnly) SELECT '', "
                                            "'c' || i, hex(randomblob(32)), 'site' || (i % 997) || '.example', '/', "
                                            "1900000000, 1700000000000000, 1700000000000000, 1, 0 FROM n"});
    if (!made)
        return 1;
    std::printf("made %s: %ld pages (%ld bookmarked), %ld visits, %ld cookies\n", profile.c_str(), pages, bookmarked,
                visits, cookies);
    return 0;
}

int CleanProfile(const std::string& dir)
{
    const std::string run = Copied(ProfileOf(dir), dir + "/run");
    return TimeInChild("history and cookies", [&] {
               return Clean(run + "/places.sqlite", "moz_places") && Clean(run + "/cookies.sqlite", "moz_cookies");
           })
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--create")
        return Create(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 50,
                      args.size() >= 4 ? std::atol(args[3].c_str()) : 0);
    if (args.size() >= 2 && args[0] == "--create-history")
        return CreateHistory(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 20000,
                             args.size() >= 4 ? std::atol(args[3].c_str()) : 100000);
    if (args.size() >= 2 && args[0] == "--origins")
        return Origins(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 100000);
    if (args.size() >= 2 && args[0] == "--peak")
        return Peak(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 1024);
    const auto number = [&args](std::size_t at, long otherwise) {
        return args.size() > at ? std::atol(args[at].c_str()) : otherwise;
    };
    if (args.size() >= 2 && args[0] == "--favicons")
        return Favicons(args[1], number(2, 20000), number(3, 20000), number(4, 0));
    if (args.size() == 3 && args[0] == "--stop")
        return Stop(args[1], number(2, 0));
    if (args.size() >= 2 && args[0] == "--profile")
        return Profile(args[1], number(2, 20000), number(3, 100000), number(4, 3000));
    if (args.size() == 2 && args[0] == "--clean-profile")
        return CleanProfile(args[1]);
    if (args.size() == 3 && args[0] == "--repeats")
        return Time(args[2], std::max(1, std::atoi(args[1].c_str())));
    if (args.size() == 1)
        return Time(args[0], 3);
    std::fprintf(stderr, "usage: sqlite_bench --create DB [MIB [WAL_MIB]] | sqlite_bench --create-history DB [PAGES "
                         "[VISITS]] | sqlite_bench --origins DB [N] | sqlite_bench --peak DB [MIB] | "
                         "sqlite_bench --favicons DIR [REMOVED [KEPT [ROOTS]]] | sqlite_bench --stop DIR MS | sqlite_bench --profile DIR [PAGES "
                         "[VISITS [COOKIES]]] | sqlite_bench --clean-profile DIR | sqlite_bench [--repeats N] DB\n");
    return 2;
}
