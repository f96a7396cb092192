// The browser templates on profiles the real browsers made: Debian's firefox-esr and chromium, run
// headless against pages on 127.0.0.1 (see tests/support/RealBrowsers.h). Listing reads what the
// browser wrote and changes nothing; a browser that runs makes its templates "in use" and their
// items fail; cleaning leaves nothing of the visited pages in the databases, and the browser still
// opens the profile afterwards with its bookmarks.

#include "engine/shredder/ShredderController.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "foundation/UiDispatcher.h"
#include "platform/AppPaths.h"
#include "support/RealBrowsers.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <ostream>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::BrowserEnd;
using testsupport::BrowserTraces;
using testsupport::RealBrowser;
using templates_test::FinishedWatcher;
using templates_test::PumpUntilFinished;
using templates_test::ScopedPathTemplates;

struct BrowserCase {
    const char* Name;
    RealBrowser Browser;
    BrowserEnd End;
    const char* HistoryTemplate;
    const char* CookiesTemplate;
    // The database files of those templates, relative to the profile.
    const char* HistoryFile;
    const char* CookiesFile;
    // Whether the history table keeps bookmarked pages (Firefox's places) or only the bookmark
    // file does (Chromium).
    bool KeepsBookmarkedPlace;
};

// Named in test output by its case, not its bytes.
void PrintTo(const BrowserCase& browserCase, std::ostream* out)
{
    *out << browserCase.Name;
}

const BrowserCase kFirefoxClean{"FirefoxClean", RealBrowser::Firefox, BrowserEnd::Clean,
                                "Mozilla-Firefox-History-SQLite", "Mozilla-Firefox-Cookies-SQLite",
                                "places.sqlite", "cookies.sqlite", true};
const BrowserCase kFirefoxKilled{"FirefoxKilled", RealBrowser::Firefox, BrowserEnd::Killed,
                                 "Mozilla-Firefox-History-SQLite", "Mozilla-Firefox-Cookies-SQLite",
                                 "places.sqlite", "cookies.sqlite", true};
const BrowserCase kChromiumClean{"ChromiumClean", RealBrowser::Chromium, BrowserEnd::Clean,
                                 "Google-Chrome-History-SQLite", "Google-Chrome-Cookies-SQLite",
                                 "Default/History", "Default/Cookies", false};

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every regular file below FOLDER with its size, modification time and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        files[entry.path().string()] = std::to_string(status.st_size) + "@" + std::to_string(status.st_mtim.tv_sec) +
                                       "." + std::to_string(status.st_mtim.tv_nsec) + ":" + FileBytes(entry.path());
    }
    return files;
}

// Opened as the browser opens it (see QueryColumn).
std::vector<std::string> Query(const std::string& database, const std::string& sql)
{
    return templates_test::QueryColumn(database, sql, SQLITE_OPEN_READWRITE);
}

// A query answered by a copy of the database and its logs, so the original stays as the browser left it.
std::vector<std::string> QueryInCopy(const fs::path& database, const std::string& sql)
{
    testsupport::TempDir copy;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const fs::path source = database.string() + suffix;
        if (fs::exists(source))
            fs::copy_file(source, copy.path() / ("db" + std::string(suffix)));
    }
    return Query(copy.file("db"), sql);
}

long long CountInCopy(const fs::path& database, const std::string& sql)
{
    const auto values = QueryInCopy(database, sql);
    return values.size() == 1 && values[0] != "error" ? std::stoll(values[0]) : -1;
}

const TFerroxTemplate* Find(const TFerroxTemplates& templates, const char* id)
{
    const TFerroxTemplate* found = templates.FindById(id);
    EXPECT_NE(found, nullptr) << id;
    return found;
}

// The items of the templates IDS lists, in that order.
std::vector<std::string> ItemsOf(const TFerroxTemplates& templates, std::initializer_list<const char*> ids)
{
    std::vector<std::string> items;
    for (const char* id : ids) {
        if (const TFerroxTemplate* found = Find(templates, id))
            items.insert(items.end(), found->Items.begin(), found->Items.end());
    }
    return items;
}

// The database files of DATABASE as the engine and the browser leave them: the file and its logs.
std::vector<fs::path> DatabaseFiles(const fs::path& database)
{
    std::vector<fs::path> files;
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        if (fs::exists(database.string() + suffix))
            files.emplace_back(database.string() + suffix);
    }
    return files;
}

class RealBrowserTemplatesThreadedTest : public testing::TestWithParam<BrowserCase> {
protected:
    void SetUp() override
    {
        std::string error;
        const auto made = testsupport::CopyBrowserHome(GetParam().Browser, GetParam().End, home.path(), error);
        ASSERT_TRUE(made) << error;
        traces = *made;
        profile = testsupport::BrowserProfileIn(GetParam().Browser, home.path());
        history = profile / GetParam().HistoryFile;
        cookies = profile / GetParam().CookiesFile;
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        paths = std::make_unique<ScopedPathTemplates>(TFillerEnvironment{{{"HOME", home.path().string()}}});
        ShredderTemplatesSQLiteStartup();
    }

    void TearDown() override
    {
        ShredderTemplatesSQLiteTeardown();
        paths.reset();
        platform::SetProgramFileNameForTesting("");
    }

    // The visited pages a history item removes: all but the bookmarked one where the history
    // table keeps bookmarked pages.
    std::vector<std::string> RemovedUrls() const
    {
        std::vector<std::string> urls;
        for (const std::string& url : traces.Urls) {
            if (!GetParam().KeepsBookmarkedPlace || url != traces.Bookmarked)
                urls.push_back(url);
        }
        return urls;
    }

    // Runs ITEMS through the worker as the program does; their statuses.
    std::vector<TShredStatusEntry> Clean(const std::vector<std::string>& items)
    {
        auto queue = std::make_shared<TShredderQueue>();
        auto ui = std::make_shared<TPumpedUiDispatcher>();
        FinishedWatcher watcher;
        {
            TKorvex3ControllerFerrox controller(queue, ui);
            controller.AddFinishedListener(TOnFerroxFinishedEvent(&watcher, &FinishedWatcher::OnFinished));
            EXPECT_TRUE(controller.QueueShredderFile(items));
            EXPECT_TRUE(PumpUntilFinished(*ui, watcher, std::chrono::seconds(180)));
        }
        return queue->GetStatusEntries();
    }

    testsupport::TempDir home;
    testsupport::TempDir program;
    std::unique_ptr<ScopedPathTemplates> paths;
    BrowserTraces traces;
    fs::path profile;
    fs::path history;
    fs::path cookies;
};

TEST_P(RealBrowserTemplatesThreadedTest, ListingFindsWhatTheBrowserWroteAndChangesNoFile)
{
    const auto before = Snapshot(home.path());
    const std::string unbookmarked = GetParam().KeepsBookmarkedPlace ? " WHERE foreign_count = 0" : "";
    const std::string historyTable = GetParam().Browser == RealBrowser::Firefox ? "moz_places" : "urls";
    const std::string cookieTable = GetParam().Browser == RealBrowser::Firefox ? "moz_cookies" : "cookies";
    const long long historyRows = CountInCopy(history, "SELECT count(*) FROM " + historyTable + unbookmarked);
    const long long cookieRows = CountInCopy(cookies, "SELECT count(*) FROM " + cookieTable);
    ASSERT_GE(historyRows, static_cast<long long>(RemovedUrls().size()));
    ASSERT_GE(cookieRows, static_cast<long long>(traces.CookieNames.size()));

    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const TFerroxTemplate* historyTemplate = Find(templates, GetParam().HistoryTemplate);
    const TFerroxTemplate* cookiesTemplate = Find(templates, GetParam().CookiesTemplate);
    ASSERT_TRUE(historyTemplate && cookiesTemplate);

    ASSERT_FALSE(historyTemplate->Items.empty());
    EXPECT_EQ(historyTemplate->Items.front(), FormatSQLiteTableItem(historyRows, historyTable, history.string()));
    EXPECT_EQ(cookiesTemplate->Items,
              std::vector<std::string>{FormatSQLiteTableItem(cookieRows, cookieTable, cookies.string())});
    EXPECT_TRUE(historyTemplate->InUse.empty()) << "a browser that is not running holds nothing";
    EXPECT_TRUE(cookiesTemplate->InUse.empty());

    EXPECT_EQ(Snapshot(home.path()), before) << "listing changed a byte or a time in the home";
}

// The paths of the visited pages that only the history keeps: not the bookmarked one, which the
// bookmarks keep (with its icon) in every browser.
std::vector<std::string> UnbookmarkedPaths(const BrowserTraces& traces)
{
    std::vector<std::string> paths;
    for (const std::string& url : traces.Urls) {
        if (url != traces.Bookmarked)
            paths.push_back(url.substr(url.find("/visit/")));
    }
    return paths;
}

// The files below FOLDER, relative to it, whose bytes hold one of TEXTS.
std::vector<std::string> FilesHoldingAny(const fs::path& folder, const std::vector<std::string>& texts)
{
    std::vector<std::string> holding;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const std::string bytes = FileBytes(entry.path());
        if (std::any_of(texts.begin(), texts.end(),
                        [&](const std::string& text) { return bytes.find(text) != std::string::npos; }))
            holding.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(holding.begin(), holding.end());
    return holding;
}

// Files that may still name a visited page after the history templates ran: the open tabs and
// windows the browser restores at its next start (a session is not history: no template names it), and
// the segmentation platform's database of Chromium, which lies beside the profiles and belongs to
// them all, so one profile's history item does not clean it.
bool MayStillNameAPage(const std::string& file)
{
    return file == "sessionstore.jsonlz4" || file.starts_with("sessionstore-backups/") ||
           file.starts_with("Default/Sessions/") || file == "Default/Current Session" ||
           file == "Default/Current Tabs" || file == "Default/Last Session" || file == "Default/Last Tabs" ||
           file.starts_with("segmentation_platform/");
}

TEST_P(RealBrowserTemplatesThreadedTest, CleaningLeavesNoVisitedPageAndTheBrowserStillOpensTheProfile)
{
    const std::vector<std::string> paths = UnbookmarkedPaths(traces);
    const std::vector<std::string> heldBefore = FilesHoldingAny(profile, paths);
    const bool firefox = GetParam().Browser == RealBrowser::Firefox;
    const fs::path icons = profile / (firefox ? "favicons.sqlite" : "Default/Favicons");
    const std::string iconPages = firefox ? "SELECT DISTINCT page_url FROM moz_pages_w_icons ORDER BY page_url"
                                          : "SELECT DISTINCT page_url FROM icon_mapping ORDER BY page_url";
    // Pages with an icon that a bookmark keeps: Firefox's own bookmarks and the one the test made.
    std::vector<std::string> bookmarked =
        firefox ? QueryInCopy(history, "SELECT url FROM moz_places WHERE foreign_count > 0")
                : std::vector<std::string>{traces.Bookmarked};
    std::vector<std::string> keptIconPages;
    for (const std::string& page : QueryInCopy(icons, iconPages)) {
        if (std::find(bookmarked.begin(), bookmarked.end(), page) != bookmarked.end())
            keptIconPages.push_back(page);
    }
    std::printf("files holding a visited page before the clean: %s\n", testing::PrintToString(heldBefore).c_str());
    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const auto items = ItemsOf(templates, {GetParam().HistoryTemplate, GetParam().CookiesTemplate});
    ASSERT_GE(items.size(), 2u);

    const auto statuses = Clean(items);
    ASSERT_EQ(statuses.size(), items.size());
    for (const TShredStatusEntry& status : statuses)
        EXPECT_EQ(status.status, TShredOutcome::Shredded) << status.item << ": " << status.reason;

    // Nothing of a removed page, cookie or search in the databases, their logs or journals: the
    // pages by their path (Chromium's segments keep the address without its port), the cookies by
    // value and name (Chromium encrypts the values), the search term.
    std::vector<std::string> gone = traces.CookieNames;
    gone.insert(gone.end(), traces.CookieValues.begin(), traces.CookieValues.end());
    gone.push_back(traces.SearchTerm);
    for (const std::string& url : RemovedUrls())
        gone.push_back(url.substr(url.find("/visit/")));
    for (const fs::path& database : {history, cookies}) {
        for (const fs::path& file : DatabaseFiles(database)) {
            const std::string bytes = FileBytes(file);
            for (const std::string& text : gone)
                EXPECT_EQ(bytes.find(text), std::string::npos) << text << " is still in " << file;
        }
        EXPECT_EQ(Query(database.string(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << database;
    }
    if (GetParam().Browser == RealBrowser::Firefox) {
        EXPECT_EQ(Query(history.string(), "SELECT count(*) FROM moz_historyvisits WHERE place_id NOT IN "
                                          "(SELECT id FROM moz_places)"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(Query(history.string(), "SELECT url FROM moz_places WHERE url = '" + traces.Bookmarked + "'"),
                  std::vector<std::string>{traces.Bookmarked})
            << "the bookmarked page stays";
    } else {
        for (const char* table : {"visits", "segments", "segment_usage", "keyword_search_terms"})
            EXPECT_EQ(Query(history.string(), std::string("SELECT count(*) FROM ") + table),
                      std::vector<std::string>{"0"})
                << table;
    }

    // The whole profile folder: what still names a visited page after the history and its indexes
    // are clean.
    const std::vector<std::string> heldAfter = FilesHoldingAny(profile, paths);
    std::printf("files holding a visited page after the clean: %s\n", testing::PrintToString(heldAfter).c_str());
    for (const std::string& file : heldAfter)
        EXPECT_TRUE(MayStillNameAPage(file)) << file << " still names a visited page";
    // The icons were there to remove, and the bookmarked pages keep theirs.
    const std::string iconsName = fs::relative(icons, profile).string();
    EXPECT_TRUE(std::any_of(heldBefore.begin(), heldBefore.end(),
                            [&](const std::string& file) { return file.starts_with(iconsName); }))
        << "the browser stored no icon of a visited page";
    EXPECT_FALSE(keptIconPages.empty()) << "no bookmarked page had an icon to keep";
    EXPECT_EQ(Query(icons.string(), iconPages), keptIconPages);

    const testsupport::ReopenedProfile reopened = testsupport::ReopenBrowser(GetParam().Browser, home.path());
    EXPECT_TRUE(reopened.Clean) << reopened.Error;
    if (GetParam().Browser == RealBrowser::Firefox) {
        EXPECT_NE(std::find(reopened.Bookmarks.begin(), reopened.Bookmarks.end(), traces.Bookmarked),
                  reopened.Bookmarks.end())
            << "the browser no longer shows the bookmark";
    } else {
        EXPECT_NE(FileBytes(profile / "Default/Bookmarks").find(traces.Bookmarked), std::string::npos)
            << "the browser dropped the bookmark";
    }
    for (const fs::path& database : {history, cookies})
        EXPECT_EQ(Query(database.string(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << database;
}

// FIFOs where the history's and the cookies' journal, log and -shm belong: the listing (in a child
// with a time limit) never waits, shows both databases with the reason and their items fail with
// it; with the FIFOs gone the databases are sound and the browser opens the profile with its
// bookmarks.
TEST_P(RealBrowserTemplatesThreadedTest, FifosBesideTheDatabasesHoldNothingAndAreShownWithTheReason)
{
    // A log the killed browser left holds its last writes (the bookmark among them): it stays.
    std::vector<std::string> fifos;
    for (const fs::path& database : {history, cookies}) {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (fs::exists(database.string() + suffix))
                continue;
            fifos.push_back(database.string() + suffix);
            ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
        }
    }
    const auto listed = templates_test::RunWithin(std::chrono::seconds(60), [&] {
        TFerroxTemplates templates;
        templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
        std::string answer;
        for (const char* id : {GetParam().HistoryTemplate, GetParam().CookiesTemplate}) {
            const TFerroxTemplate* found = templates.FindById(id);
            if (found == nullptr || found->Unreadable.empty() || found->Items.empty()) {
                answer += std::string(id) + ": not shown as unreadable, or no item\n";
                continue;
            }
            answer += found->Unreadable.front().Text + "\n";
            for (const std::string& item : found->Items) {
                const auto result = CleanSQLiteTableItem(item);
                if (result.Done || result.Reason != found->Unreadable.front().Text)
                    answer += item + " ended otherwise: " + result.Reason + "\n";
            }
        }
        return answer;
    });
    ASSERT_TRUE(listed.has_value()) << "the listing or the clean waited";
    // Each is shown by its first FIFO, in the order journal, log, -shm.
    std::string expected;
    for (const fs::path& database : {history, cookies}) {
        const auto first = std::find_if(fifos.begin(), fifos.end(), [&](const std::string& fifo) {
            return fifo.starts_with(database.string() + "-");
        });
        ASSERT_NE(first, fifos.end());
        expected += fs::path(*first).filename().string() + ": a FIFO, not a regular file\n";
    }
    EXPECT_EQ(*listed, expected);

    for (const std::string& fifo : fifos)
        fs::remove(fifo);
    for (const fs::path& database : {history, cookies})
        EXPECT_EQ(Query(database.string(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << database;
    const testsupport::ReopenedProfile reopened = testsupport::ReopenBrowser(GetParam().Browser, home.path());
    EXPECT_TRUE(reopened.Clean) << reopened.Error;
    if (GetParam().Browser == RealBrowser::Firefox) {
        EXPECT_NE(std::find(reopened.Bookmarks.begin(), reopened.Bookmarks.end(), traces.Bookmarked),
                  reopened.Bookmarks.end());
    }
}

// The profile is moved away between the listing and the clean: nothing was there to clean, so every
// item fails as not found, and the moved profile still holds the history and the cookies.
TEST_P(RealBrowserTemplatesThreadedTest, AProfileMovedAwayAfterTheListingFailsAsNotFound)
{
    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const auto items = ItemsOf(templates, {GetParam().HistoryTemplate, GetParam().CookiesTemplate});
    ASSERT_GE(items.size(), 2u);
    const fs::path moved = home.path() / "moved-profile";
    fs::rename(profile, moved);

    for (const TShredStatusEntry& status : Clean(items)) {
        EXPECT_EQ(status.status, TShredOutcome::Failed) << status.item;
        EXPECT_EQ(status.reason, ItemNotFoundText()) << status.item;
    }
    const fs::path movedHistory = moved / fs::relative(history, profile);
    const std::string table = GetParam().Browser == RealBrowser::Firefox ? "moz_places" : "urls";
    for (const std::string& url : traces.Urls)
        EXPECT_EQ(CountInCopy(movedHistory, "SELECT count(*) FROM " + table + " WHERE url = '" + url + "'"), 1) << url;
}

// A profile kept where the user put it and linked back, as tools that keep profiles in memory leave
// it: the Firefox profile folder, or Chromium's "Default", moved to a folder of the user's own (the
// stand-in for /run/user/UID) with a link in its place. Listed where it really is, cleaned there
// (its icons too), and the browser opens the profile through the link afterwards.
TEST_P(RealBrowserTemplatesThreadedTest, AProfileMovedAndLinkedBackIsListedAndCleanedWhereItIs)
{
    const testsupport::TempDir memory;
    const bool firefox = GetParam().Browser == RealBrowser::Firefox;
    const fs::path linked = firefox ? profile : profile / "Default";
    const fs::path real = fs::canonical(memory.path()) / (firefox ? "firefox-profile" : "chromium-Default");
    fs::rename(linked, real);
    fs::create_directory_symlink(real, linked);
    // The path templates are filled anew, as at a start of the program.
    paths.reset();
    paths = std::make_unique<ScopedPathTemplates>(TFillerEnvironment{{{"HOME", home.path().string()}}});

    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const TFerroxTemplate* historyTemplate = Find(templates, GetParam().HistoryTemplate);
    ASSERT_NE(historyTemplate, nullptr);
    EXPECT_TRUE(historyTemplate->Unreadable.empty()) << historyTemplate->Unreadable.front().Text;
    const auto items = ItemsOf(templates, {GetParam().HistoryTemplate, GetParam().CookiesTemplate});
    ASSERT_GE(items.size(), 2u);
    for (const std::string& item : items)
        EXPECT_NE(item.find(real.string() + "/"), std::string::npos) << item << " is not where the data is";
    EXPECT_GT(historyTemplate->GetCount(), 0);

    for (const TShredStatusEntry& status : Clean(items))
        EXPECT_EQ(status.status, TShredOutcome::Shredded) << status.item << ": " << status.reason;
    EXPECT_TRUE(fs::is_symlink(linked)) << "the user's link is gone";
    const fs::path realHistory = real / (firefox ? "places.sqlite" : "History");
    const fs::path realIcons = real / (firefox ? "favicons.sqlite" : "Favicons");
    // Gone from the history and its icons, but the bookmarked page keeps its icon.
    for (const std::string& url : RemovedUrls()) {
        const std::string path = url.substr(url.find("/visit/"));
        for (const fs::path& database : {realHistory, realIcons}) {
            if (database == realIcons && url == traces.Bookmarked)
                continue;
            for (const fs::path& file : DatabaseFiles(database))
                EXPECT_EQ(FileBytes(file).find(path), std::string::npos) << path << " is still in " << file;
        }
    }
    EXPECT_EQ(Query(realHistory.string(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    const testsupport::ReopenedProfile reopened = testsupport::ReopenBrowser(GetParam().Browser, home.path());
    EXPECT_TRUE(reopened.Clean) << reopened.Error;
    if (firefox) {
        EXPECT_NE(std::find(reopened.Bookmarks.begin(), reopened.Bookmarks.end(), traces.Bookmarked),
                  reopened.Bookmarks.end());
    }
    EXPECT_TRUE(fs::is_symlink(linked)) << "the browser replaced the link";
}

// Links the rule does not follow, where the history database or the profile belongs: listed with
// the reason, never as "done", and nothing behind them is touched.
TEST_P(RealBrowserTemplatesThreadedTest, LinksThatAreNotFollowedAreShownWithTheReasonAndFail)
{
    const bool firefox = GetParam().Browser == RealBrowser::Firefox;
    const fs::path away = home.path() / "away-history";
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        if (fs::exists(history.string() + suffix))
            fs::rename(history.string() + suffix, away.string() + suffix);
    }
    fs::create_symlink(home.path() / "gone", history);

    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    const TFerroxTemplate* historyTemplate = Find(templates, GetParam().HistoryTemplate);
    ASSERT_NE(historyTemplate, nullptr);
    ASSERT_EQ(historyTemplate->Unreadable.size(), 1u);
    EXPECT_EQ(historyTemplate->Unreadable[0].Path, history.string());
    EXPECT_NE(historyTemplate->Unreadable[0].Text.find("target is gone"), std::string::npos)
        << historyTemplate->Unreadable[0].Text;
    const auto items = ItemsOf(templates, {GetParam().HistoryTemplate});
    const auto ofTheLink = std::count_if(items.begin(), items.end(), [&](const std::string& item) {
        return item.ends_with("@" + history.string());
    });
    EXPECT_GT(ofTheLink, 0) << "the link is not listed";
    for (const TShredStatusEntry& status : Clean(items)) {
        if (status.item.ends_with("@" + history.string())) {
            EXPECT_EQ(status.status, TShredOutcome::Failed) << status.item;
        }
    }

    // Another user's: only root can make one.
    if (geteuid() != 0)
        return;
    fs::remove(history);
    fs::create_symlink(away, history);
    ASSERT_EQ(lchown(history.c_str(), 4242, 4242), 0);
    TFerroxTemplates again;
    again.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    historyTemplate = Find(again, GetParam().HistoryTemplate);
    ASSERT_NE(historyTemplate, nullptr);
    ASSERT_EQ(historyTemplate->Unreadable.size(), 1u);
    EXPECT_NE(historyTemplate->Unreadable[0].Text.find("another user"), std::string::npos)
        << historyTemplate->Unreadable[0].Text;
    for (const TShredStatusEntry& status : Clean(ItemsOf(again, {GetParam().HistoryTemplate}))) {
        if (status.item.ends_with("@" + history.string())) {
            EXPECT_EQ(status.status, TShredOutcome::Failed) << status.item;
        }
    }
    const std::string table = firefox ? "moz_places" : "urls";
    for (const std::string& url : RemovedUrls())
        EXPECT_EQ(CountInCopy(away, "SELECT count(*) FROM " + table + " WHERE url = '" + url + "'"), 1) << url;
}

INSTANTIATE_TEST_SUITE_P(Profiles, RealBrowserTemplatesThreadedTest,
                         testing::Values(kFirefoxClean, kFirefoxKilled, kChromiumClean),
                         [](const testing::TestParamInfo<BrowserCase>& info) { return std::string(info.param.Name); });

// A Firefox profile whose places keep their bookmarks by the bookmarks themselves: with the counter
// stale (0 everywhere), the history clean keeps every bookmarked page, sets the counter right, and
// the browser still shows the bookmark. With the column dropped (an older schema) every bookmark
// still has its page.
TEST(RealFirefoxBookmarksThreadedTest, EveryBookmarkKeepsItsPageWhateverTheCounterSays)
{
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "column dropped" : "counter stale");
        testsupport::TempDir home;
        testsupport::TempDir program;
        std::string error;
        const auto traces = testsupport::CopyBrowserHome(RealBrowser::Firefox, BrowserEnd::Clean, home.path(), error);
        ASSERT_TRUE(traces) << error;
        const std::string places = (testsupport::BrowserProfileIn(RealBrowser::Firefox, home.path()) / "places.sqlite").string();
        const std::string bookmarked = "SELECT count(*) FROM moz_bookmarks WHERE fk IS NOT NULL";
        const auto bookmarks = Query(places, bookmarked);
        templates_test::RunSql(places, dropped ? "ALTER TABLE moz_places DROP COLUMN foreign_count"
                                               : "UPDATE moz_places SET foreign_count = 0");

        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "moz_places", places));

        EXPECT_TRUE(result.Done) << result.Reason;
        EXPECT_EQ(Query(places, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(Query(places, bookmarked + " AND fk IN (SELECT id FROM moz_places)"), bookmarks);
        EXPECT_EQ(Query(places, "SELECT count(*) FROM moz_places WHERE url = '" + traces->Bookmarked + "'"),
                  std::vector<std::string>{"1"});
        if (dropped)
            continue;
        EXPECT_EQ(Query(places, "SELECT count(*) FROM moz_places WHERE foreign_count <> (SELECT count(*) FROM "
                                "moz_bookmarks WHERE fk = moz_places.id) + (SELECT count(*) FROM moz_keywords WHERE "
                                "place_id = moz_places.id)"),
                  std::vector<std::string>{"0"});
        const testsupport::ReopenedProfile reopened = testsupport::ReopenBrowser(RealBrowser::Firefox, home.path());
        EXPECT_TRUE(reopened.Clean) << reopened.Error;
        EXPECT_NE(std::find(reopened.Bookmarks.begin(), reopened.Bookmarks.end(), traces->Bookmarked),
                  reopened.Bookmarks.end());
    }
}

// The browser is running while its templates are listed and while their items are queued.
class RunningBrowserTemplatesThreadedTest : public RealBrowserTemplatesThreadedTest {};

TEST_P(RunningBrowserTemplatesThreadedTest, ItsDatabasesAreInUseAndTheirItemsFailWithThatReason)
{
    testsupport::RunningBrowser running(GetParam().Browser, home.path());
    ASSERT_TRUE(running.Ready()) << running.Error();

    TFerroxTemplates templates;
    templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
    for (const char* id : {GetParam().HistoryTemplate, GetParam().CookiesTemplate}) {
        const TFerroxTemplate* found = Find(templates, id);
        ASSERT_TRUE(found);
        ASSERT_FALSE(found->Items.empty()) << id << " looks empty while the browser runs";
        ASSERT_FALSE(found->InUse.empty()) << id << " is not shown in use";
        EXPECT_EQ(found->InUse.front().Text, SQLiteInUseText());
    }
    const auto items = ItemsOf(templates, {GetParam().HistoryTemplate, GetParam().CookiesTemplate});

    const auto statuses = Clean(items);
    ASSERT_EQ(statuses.size(), items.size());
    for (const TShredStatusEntry& status : statuses) {
        EXPECT_EQ(status.status, TShredOutcome::Failed) << status.item;
        EXPECT_EQ(status.reason, SQLiteInUseText()) << status.item;
    }

    EXPECT_TRUE(running.Quit()) << running.Error();
    // Nothing was taken from under the browser: the visits are all still there.
    const std::string table = GetParam().Browser == RealBrowser::Firefox ? "moz_places" : "urls";
    for (const std::string& url : traces.Urls)
        EXPECT_EQ(CountInCopy(history, "SELECT count(*) FROM " + table + " WHERE url = '" + url + "'"), 1) << url;
}

INSTANTIATE_TEST_SUITE_P(Profiles, RunningBrowserTemplatesThreadedTest, testing::Values(kFirefoxClean, kChromiumClean),
                         [](const testing::TestParamInfo<BrowserCase>& info) { return std::string(info.param.Name); });

} // namespace
