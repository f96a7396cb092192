// The built-in templates on a Linux desktop: a HOME with the Chromium-family browsers installed
// natively, as snaps and as flatpaks (two profiles each), Opera's and Flash's folders, the
// thumbnail cache, the recently-used list and the machine's crash folders.

#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"
#include "tests/engine/templates/ChromiumSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using templates_test::QueryColumn;
using templates_test::RunSql;
using templates_test::ScopedPathTemplates;
using templates_test::TDebugLogCapture;

// One browser as one packaging leaves it below HOME.
struct BrowserInstall {
    // The template ids are this prefix plus -History-SQLite, -Cookies-SQLite or -Cache-Files.
    // MakeProfile builds the keys of expected the same way.
    const char* idPrefix; // of its three templates
    const char* data;     // user-data folder
    const char* cache;    // cache folder
};

// Five installs across three packagings. Native installs use .config and .cache. The snap lives
// under snap/<name>/common. The flatpaks live under .var/app/<app id> with config and cache apart.
// SetUp gives entry 0 the Bookmarks file and entry 3 the linked profile.
const BrowserInstall kBrowsers[] = {
    {"Google-Chrome", ".config/google-chrome", ".cache/google-chrome"},
    {"Chromium", "snap/chromium/common/chromium", "snap/chromium/common/.cache/chromium"},
    {"BraveBrowser", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
     ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser"},
    {"Vivaldi", ".config/vivaldi", ".cache/vivaldi"},
    {"MSEdge", ".var/app/com.microsoft.Edge/config/microsoft-edge", ".var/app/com.microsoft.Edge/cache/microsoft-edge"},
};

// MakeProfile's P indexes this array, so profile 0 is Default and profile 1 is "Profile 1". The
// row counts it writes grow with P.
const char* const kProfiles[] = {"Default", "Profile 1"};

// Repeats ROW COUNT times into one script. A count of zero gives an empty script.
std::string Insert(int count, const std::string& row)
{
    std::string sql;
    for (int i = 0; i < count; ++i)
        sql += row;
    return sql;
}

// An empty result gives "none" rather than a number, so a check for "0" fails on it instead of
// passing.
std::string Count(const std::string& database, const std::string& table)
{
    const auto values = QueryColumn(database, "SELECT count(*) FROM " + table);
    return values.empty() ? "none" : values.front();
}

class LinuxHomeTemplatesThreadedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Links in the temp path are resolved, so the paths stored in expected match the resolved
        // paths the listings report.
        home = fs::canonical(temp.path()).string();
        for (const BrowserInstall& browser : kBrowsers) {
            // Two profiles for each of the five browsers gives ten profiles.
            for (int p = 0; p < 2; ++p)
                MakeProfile(browser, p);
        }
        // Bookmarks of a Chromium-family browser are a file of their own, which no template names.
        bookmarks = Write(std::string(kBrowsers[0].data) + "/Default/Bookmarks", R"({"roots":{}})");

        expected["Opera-Cache-Files"] = {Write(".cache/opera/Cache/Cache_Data/f_000001", "page"),
                                         Write(".cache/opera/Cache/Cache_Data/index", "index")};
        expected["Macromedia-FlashPlayer-Cookie"] = {
            Write(".macromedia/Flash_Player/#SharedObjects/ABCD/example.com/game.sol", "sol")};
        // This file sits beside the .sol file but does not match, so it must still exist after the
        // shred.
        kept.push_back(Write(".macromedia/Flash_Player/#SharedObjects/ABCD/example.com/readme.txt", "x"));
        expected["Microsoft-Windows-Thumbnail-Cache"] = {
            Write(".cache/thumbnails/normal/0123456789abcdef.png", "png"),
            Write(".cache/thumbnails/large/fedcba9876543210.png", "png"),
            Write(".cache/thumbnails/fail/gnome-thumbnail-factory/00aa.png", "png")};
        expected["Microsoft-Windows-User-Recently-Used-Files-Shortcuts"] = {
            Write(".local/share/recently-used.xbel", "<xbel/>")};
        // The name only starts like the recently-used list, so it must not be taken.
        kept.push_back(Write(".local/share/recently-used.xbel.keep", "not the list"));
        expected["Microsoft-WER-User-Mode-Data"] = {Write("machine/var/crash/_usr_bin_demo.1000.crash", "report"),
                                                    Write("machine/var/crash/_usr_bin_demo.1000.upload", "up")};
        // The .lock file in the crash folder is not listed and must survive.
        kept.push_back(Write("machine/var/crash/.lock", ""));
        expected["Microsoft-WER-User-Mode-Dumps"] = {
            Write("machine/var/lib/systemd/coredump/core.demo.1000.b00t.42.1700000000000000.zst", "core")};

        // Links out of HOME: a thumbnails subfolder, which the folder walk never follows, and a whole
        // profile that the user moved and linked back, listed and cleaned where it really is.
        Write("../outside-" + std::to_string(::getpid()) + "/keep.png", "not ours");
        // The process id in the name keeps parallel test processes apart. The folder lies beside
        // HOME, so TearDown removes it itself.
        outside = fs::canonical(home + "/../outside-" + std::to_string(::getpid())).string();
        RunSql(outside + "/History", std::string(templates_test::kChromiumHistorySchema) +
                                         "INSERT INTO urls (url, title, last_visit_time) VALUES ('https://o', 'o', 1);");
        // The link lies inside the thumbnail cache and points at the folder holding keep.png.
        fs::create_directory_symlink(outside, home + "/.cache/thumbnails/x-large");
        // Vivaldi's Profile 2 is a link, so its History is listed under its real path outside
        // HOME.
        fs::create_directory_symlink(outside, home + "/" + kBrowsers[3].data + "/Profile 2");
        expected["Vivaldi-History-SQLite"].push_back("sqlite3table://1@urls@" + outside + "/History");
        // No download row was inserted in this History, so its downloads item carries a count of
        // 0.
        expected["Vivaldi-History-SQLite"].push_back("sqlite3table://0@downloads@" + outside + "/History");
        // Added so that the test also checks this History is emptied.
        histories.push_back(outside + "/History");

        // The program file name is set before the path templates are built from the environment.
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        TFillerEnvironment environment{{{"HOME", home}}};
        environment.Variables[kSystemRootVariable] = home + "/machine";
        paths = std::make_unique<ScopedPathTemplates>(environment);
        // SQLite startup comes after the path templates are in place, and TearDown undoes the two
        // in reverse order.
        ShredderTemplatesSQLiteStartup();
    }

    void TearDown() override
    {
        ShredderTemplatesSQLiteTeardown();
        paths.reset();
        platform::SetProgramFileNameForTesting("");
        // The outside folder lies beyond the temp folders, so it is removed explicitly.
        fs::remove_all(outside);
    }

    std::string Write(const std::string& relative, const std::string& content)
    {
        temp.writeFile(relative, content);
        // weakly_canonical folds the ".." of "../outside-…", which gives the resolved absolute
        // path that a listing reports.
        return fs::weakly_canonical(home + "/" + relative).string();
    }

    // Profile P of BROWSER: a History with 2 + P pages (each visited twice) and one download,
    // 3 + P cookies (the first profile in the old place, the second in "Network"), and a cache of
    // two entries plus the index's own folder.
    void MakeProfile(const BrowserInstall& browser, int p)
    {
        const std::string profile = home + "/" + browser.data + "/" + kProfiles[p];
        fs::create_directories(profile + "/Network");
        const std::string history = profile + "/History";
        RunSql(history, std::string(templates_test::kChromiumHistorySchema) +
                            Insert(2 + p, "INSERT INTO urls (url, title, visit_count, last_visit_time) "
                                          "VALUES ('https://example.org/' || random(), 'page', 2, 1);") +
                            "INSERT INTO visits (url, visit_time) SELECT id, 1 FROM urls;"
                            "INSERT INTO visits (url, visit_time) SELECT id, 2 FROM urls;"
                            "INSERT INTO downloads (id, guid, current_path, target_path, start_time, received_bytes,"
                            " total_bytes, state, danger_type, interrupt_reason, hash, end_time, opened,"
                            " last_access_time, transient, referrer, site_url, embedder_download_data, tab_url,"
                            " tab_referrer_url, http_method, by_ext_id, by_ext_name, by_web_app_id, etag,"
                            " last_modified, mime_type, original_mime_type) VALUES (1, 'g', '/d', '/d', 1, 1, 1, 1,"
                            " 0, 0, x'', 1, 0, 1, 0, '', '', '', 'https://t', '', 'GET', '', '', '', '', '', '', '');");
        // The Network folder is made for both profiles, though only profile 1 keeps its cookies
        // there.
        const std::string cookies = profile + (p == 0 ? "/Cookies" : "/Network/Cookies");
        RunSql(cookies, std::string(templates_test::kChromiumCookiesSchema) +
                            Insert(3 + p, "INSERT INTO cookies VALUES (1, 'h' || random(), '', 'n', 'v', x'', '/', 1, 0,"
                                          " 0, 1, 1, 1, 1, 0, 2, 443, 1, 0, 0);"));
        const std::string id = browser.idPrefix;
        expected[id + "-History-SQLite"].push_back("sqlite3table://" + std::to_string(2 + p) + "@urls@" + history);
        expected[id + "-History-SQLite"].push_back("sqlite3table://1@downloads@" + history);
        expected[id + "-Cookies-SQLite"].push_back("sqlite3table://" + std::to_string(3 + p) + "@cookies@" + cookies);
        const std::string cache = std::string(browser.cache) + "/" + kProfiles[p] + "/Cache/Cache_Data/";
        expected[id + "-Cache-Files"].push_back(Write(cache + "0a1b_0", "entry"));
        expected[id + "-Cache-Files"].push_back(Write(cache + "index", "index"));
        // index-dir is a subfolder, so the cache walk must go down into it to list the-real-index.
        expected[id + "-Cache-Files"].push_back(Write(cache + "index-dir/the-real-index", "index"));
        histories.push_back(history);
        cookieFiles.push_back(cookies);
    }

    testsupport::TempDir temp;
    // The folder whose Korvex3Shredder file is set as the program file name.
    testsupport::TempDir program;
    std::unique_ptr<ScopedPathTemplates> paths;
    std::string home;
    std::string outside;
    std::string bookmarks;
    // Per template: its items (files as plain paths), in listing order.
    std::map<std::string, std::vector<std::string>> expected;
    // Files close to the templates' targets that the shred must leave in place.
    std::vector<std::string> kept;
    std::vector<std::string> histories;
    std::vector<std::string> cookieFiles;
};

std::vector<std::string> WithoutFileScheme(const std::vector<std::string>& items)
{
    std::vector<std::string> paths;
    for (const std::string& item : items)
        paths.push_back(item.starts_with("file://") ? item.substr(7) : item);
    return paths;
}

TEST_F(LinuxHomeTemplatesThreadedTest, ListsEveryBrowserAndTraceAndApplyingRemovesExactlyThat)
{
    TDebugLogCapture log;
    TFerroxTemplates templates;
    // With only the Linux bit, 24 templates must be populated.
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    ASSERT_EQ(templates.Count(), 24u);

    std::vector<std::string> selected;
    for (const auto& item : templates) {
        SCOPED_TRACE(item->Id);
        const auto wanted = expected.find(item->Id);
        // Templates with nothing expected of them here must list nothing.
        if (wanted == expected.end()) {
            // Firefox is not installed in this HOME.
            EXPECT_TRUE(item->Items.empty());
            continue;
        }
        // Folder walks list breadth-first in directory order: compare as sets, but no duplicates.
        const auto listed = WithoutFileScheme(item->Items.ToVector());
        // A multiset keeps counts, so an item listed twice fails the comparison even though order
        // is ignored.
        EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
                  std::multiset<std::string>(wanted->second.begin(), wanted->second.end()));
        // The raw items, file scheme included, are collected for the shred run.
        selected.insert(selected.end(), item->Items.begin(), item->Items.end());
    }
    // Chrome's profiles have 2 and 3 urls rows plus one download each: 3 + 4 = 7.
    EXPECT_EQ(templates.FindById("Google-Chrome-History-SQLite")->GetCount(), 7) << "3 + 4 rows of two profiles";
    // Edge's two profiles hold 3 and 4 cookies: 3 + 4 = 7.
    EXPECT_EQ(templates.FindById("MSEdge-Cookies-SQLite")->GetCount(), 7);
    // Three cache files in each of Vivaldi's two profiles give 6. The linked Profile 2 adds no
    // cache.
    EXPECT_EQ(templates.FindById("Vivaldi-Cache-Files")->GetCount(), 6);
    // Browsers and folders that are missing are no error (the loader's own lines are not ours).
    for (const std::string& error : log.Errors())
        EXPECT_EQ(error.find(home), std::string::npos) << error;

    const auto run = templates_test::ShredThroughController(selected);
    ASSERT_TRUE(run.Finished);
    // There must be exactly one status for each selected item, and every one must be Shredded.
    ASSERT_EQ(run.Statuses.size(), selected.size());
    for (const auto& status : run.Statuses)
        EXPECT_EQ(status.status, TShredOutcome::Shredded) << status.item;

    for (const auto& [id, items] : expected) {
        for (const std::string& item : items) {
            // Database items leave their file in place, so only file items are checked for
            // removal. Tables are checked below by their row counts.
            if (!item.starts_with("sqlite3table://")) {
                EXPECT_FALSE(fs::exists(item)) << id << ": " << item;
            }
        }
    }
    // This includes the History reached through Vivaldi's link, so cleaning follows that profile
    // link.
    for (const std::string& history : histories) {
        EXPECT_EQ(Count(history, "urls"), "0") << history;
        EXPECT_EQ(Count(history, "downloads"), "0") << history;
    }
    for (const std::string& cookies : cookieFiles)
        EXPECT_EQ(Count(cookies, "cookies"), "0") << cookies;
    // No template names the Bookmarks file, so its text must be unchanged.
    EXPECT_EQ(testsupport::readFile(bookmarks), R"({"roots":{}})") << "bookmarks stay";
    for (const std::string& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    // keep.png can be reached from HOME only through the x-large link.
    EXPECT_TRUE(fs::exists(outside + "/keep.png")) << "a folder walk never follows a link";
}

} // namespace
