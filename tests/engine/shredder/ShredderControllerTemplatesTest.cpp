/*
 * Tests the controller's template functions. PopulateShredderTemplates loads the templates; after
 * that, GetTemplateTitles, GetTemplateCounts, GetTemplateCategories and GetTemplateNeedsElevation
 * append one "id=value" line per template, and GetTemplateItems fills in the items of a single id.
 * The first fixture reads a gzipped replacement database from the program's data folder, with an
 * in-memory registry. The second uses the built-in database against a temporary home with XDG
 * folders and browser SQLite files, queues the listed items to the worker, and pumps the UI
 * dispatcher until the finished event. It then checks the status lines and that the data is gone.
 * Each SetUp must set the program file name, registry or path environment before any populate, and
 * TearDown undoes them.
 */
#include "engine/shredder/ShredderController.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "foundation/UiDispatcher.h"
#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using templates_test::FinishedWatcher;
using templates_test::PumpUntilFinished;
using templates_test::QueryColumn;
using templates_test::RunSql;
using templates_test::ScopedPathTemplates;
using testsupport::TempDir;

// Splits status text into its lines. getline yields nothing after the final newline, so
// "a=1\nb=2\n" gives two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// --- listings, from a replacement database in the program's data folder ---

class ControllerTemplateListingsThreadedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The controller looks for its database under the folder of this program file name, so the
        // file written below is the one it loads.
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        // With the in-memory registry installed, the registryvalue template reads the key written
        // here instead of the real registry.
        platform::SetRegistryForTesting(registry);
        // The key that Broken-Pattern points at exists, so that template gets as far as its
        // pattern.
        ASSERT_TRUE(registry->writeValue(platform::RegRoot::CurrentUser, "Software\\Broken", "Value",
                                         platform::RegValue::DWord(1)));
        logA = files.writeFile("a.log", "a");
        logB = files.writeFile("b.log", "b");
        // notes.txt does not match "*.log", so System-Logs finds only the two log files.
        files.writeFile("notes.txt", "not a log");
        // Templates that carry this element are offered on Linux. Windows-Only has none and is
        // missing from every listing.
        const std::string onLinux = R"(<operatingSystems><os id="osLinux"/></operatingSystems>)";
        // The first template cannot list (a broken regular expression); the Windows-only one is not
        // offered here at all.
        const std::string xml = R"(<ferrox><templates>
          <template type="registryvalue" id="Broken-Pattern" title="Broken" category="User" needsElevation="false">)" +
                                onLinux + R"(
            <attributes><registryvalue rootkey="HKEY_CURRENT_USER" path="\Software\Broken\" value="&lt;regexpr>(unclosed"/></attributes>
          </template>
          <template type="file" id="System-Logs" title="System Logs" category="System" needsElevation="true">)" +
                                onLinux + R"(
            <attributes><file path=")" + files.path().string() + R"(" mask="*.log" recursive="false"/></attributes>
          </template>
          <template type="file" id="Windows-Only" title="Windows Only" category="System" needsElevation="false">
            <attributes><file path=")" + files.path().string() + R"(" mask="*.*" recursive="false"/></attributes>
          </template>
          <template type="powerShellCommand" id="Shell-Cleanup" title="Shell Cleanup" category="Applications" needsElevation="True">)" +
                                onLinux + R"(
            <attributes><powershellcommand command="Clear-RecycleBin"/></attributes>
          </template>
        </templates></ferrox>)";
        // The database is stored as gzipped XML.
        program.writeFile("data/carnwold.bin", templates_test::Gzip(xml));
    }
    void TearDown() override
    {
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }

    TempDir program;
    TempDir files;
    std::string logA;
    std::string logB;
    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
    std::shared_ptr<TPumpedUiDispatcher> ui = std::make_shared<TPumpedUiDispatcher>();
    // Each controller gets its own queue and a UI dispatcher that the test pumps.
    TKorvex3ControllerFerrox controller{std::make_shared<TShredderQueue>(), ui};
};

TEST_F(ControllerTemplateListingsThreadedTest, ListingsAppendOneLinePerTemplateOfThisSystem)
{
    // The existing line shows that the listing calls append; before any populate, nothing is
    // added.
    std::vector<std::string> titles{"earlier=line"};
    controller.GetTemplateTitles(titles);
    EXPECT_THAT(titles, ElementsAre("earlier=line")) << "nothing is listed before the first populate";

    templates_test::TDebugLogCapture log;
    controller.PopulateShredderTemplates();
    // The unclosed expression is logged as an error, yet the template is still listed below with a
    // count of 0.
    EXPECT_TRUE(log.HasErrorContaining("TFerroxTemplates.PopulateAll(Broken-Pattern): "));

    std::vector<std::string> counts;
    std::vector<std::string> categories;
    std::vector<std::string> elevation;
    controller.GetTemplateTitles(titles);
    controller.GetTemplateCounts(counts);
    controller.GetTemplateCategories(categories);
    controller.GetTemplateNeedsElevation(elevation);
    EXPECT_THAT(titles, ElementsAre("earlier=line", "Broken-Pattern=Broken", "System-Logs=System Logs",
                                    "Shell-Cleanup=Shell Cleanup"));
    // System-Logs counts a.log and b.log. Shell-Cleanup lists no items, so it counts 0.
    EXPECT_THAT(counts, ElementsAre("Broken-Pattern=0", "System-Logs=2", "Shell-Cleanup=0"));
    EXPECT_THAT(categories, ElementsAre("Broken-Pattern=User", "System-Logs=System", "Shell-Cleanup=Applications"));
    // System-Logs' "true" reads as 1 and Shell-Cleanup's "True" as 0.
    EXPECT_THAT(elevation, ElementsAre("Broken-Pattern=0", "System-Logs=1", "Shell-Cleanup=0"));
}

TEST_F(ControllerTemplateListingsThreadedTest, ItemsAreFoundByIdIgnoringCaseAndRebuiltByEachPopulate)
{
    controller.PopulateShredderTemplates();

    std::vector<std::string> items{"stale item"};
    // "system-LOGS" finds System-Logs despite the different case, and the stale entry is replaced
    // by the two log items.
    controller.GetTemplateItems("system-LOGS", items);
    EXPECT_THAT(items, UnorderedElementsAre("file://" + logA, "file://" + logB));

    std::vector<std::string> untouched{"kept"};
    // An unknown id leaves the list as it was.
    controller.GetTemplateItems("No-Such-Template", untouched);
    EXPECT_THAT(untouched, ElementsAre("kept"));
    controller.GetTemplateItems("Shell-Cleanup", untouched);
    // A known id with no items still replaces the list, leaving it empty.
    EXPECT_TRUE(untouched.empty()) << "a template without items empties the list";

    // After the file is deleted, the next populate rebuilds the listings from disk.
    std::filesystem::remove(logA);
    controller.PopulateShredderTemplates();
    std::vector<std::string> titles;
    std::vector<std::string> counts;
    controller.GetTemplateTitles(titles);
    controller.GetTemplateCounts(counts);
    // Three titles, not six, because the second populate replaced the earlier list instead of
    // adding to it.
    EXPECT_EQ(titles.size(), 3u) << "a second populate replaces the list";
    EXPECT_THAT(counts, ElementsAre("Broken-Pattern=0", "System-Logs=1", "Shell-Cleanup=0"));
    controller.GetTemplateItems("System-Logs", items);
    EXPECT_THAT(items, ElementsAre("file://" + logB));
}

// --- the browsers' own data, from the built-in database, through the worker ---

// A user's home with XDG folders of its own: Firefox with a profile, its cache, history (one place
// bookmarked) and cookies; Chrome with the cookies where version 96 and later keep them.
class ControllerBrowserTemplatesThreadedTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string config = home.file("xdg-config");
        const std::string cacheHome = home.file("xdg-cache");
        // The default profile's path is relative, so it resolves under the mozilla/firefox folder
        // in the XDG config home.
        home.writeFile("xdg-config/mozilla/firefox/profiles.ini",
                       "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                       "Path=k3.default-release\nDefault=1\n");
        profile = config + "/mozilla/firefox/k3.default-release";
        std::filesystem::create_directories(profile);
        RunSql(profile + "/places.sqlite",
               "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT, foreign_count INTEGER DEFAULT 0);"
               "INSERT INTO moz_places (url, foreign_count) VALUES ('https://a', 0), ('https://bookmarked', 2), "
               "('https://b', 0);"
               "CREATE TABLE moz_inputhistory (place_id INTEGER, input TEXT);"
               "INSERT INTO moz_inputhistory VALUES (1, 'a');");
        RunSql(profile + "/cookies.sqlite", "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, host TEXT, value TEXT);"
                                            "INSERT INTO moz_cookies (host, value) VALUES ('a', '1'), ('b', '2');");
        cacheEntry = home.writeFile("xdg-cache/mozilla/firefox/k3.default-release/cache2/entries/0A1B2C", "page");

        // The Chrome cookies database goes in Default/Network.
        std::filesystem::create_directories(config + "/google-chrome/Default/Network");
        chromeCookies = config + "/google-chrome/Default/Network/Cookies";
        RunSql(chromeCookies, "CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT);"
                              "INSERT INTO cookies VALUES (1, '.x.test', 'sid', 'a'), (2, '.y.test', 'sid', 'b'), "
                              "(3, '.z.test', 'id', 'c');");

        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        // The path templates expand with this environment, so every template path points into the
        // temporary home.
        paths = std::make_unique<ScopedPathTemplates>(TFillerEnvironment{{{"HOME", home.path().string()},
                                                                          {"XDG_CONFIG_HOME", config},
                                                                          {"XDG_CACHE_HOME", cacheHome},
                                                                          {"XDG_DATA_HOME", home.file("xdg-data")}}});
        ShredderTemplatesSQLiteStartup();
    }

    void TearDown() override
    {
        // The controller is released first; SQLite teardown and the path templates come after it,
        // in reverse of SetUp.
        controller.reset();
        ShredderTemplatesSQLiteTeardown();
        paths.reset();
        platform::SetProgramFileNameForTesting("");
    }

    // A controller whose reports the test plays on its own UI thread.
    TKorvex3ControllerFerrox& StartController()
    {
        // The fixture keeps a handle to the UI dispatcher so that PumpUntilFinished can run its
        // queued calls.
        controller = std::make_unique<TKorvex3ControllerFerrox>(std::make_shared<TShredderQueue>(), ui);
        // The watcher is attached before anything is queued, so it cannot miss the finished event.
        controller->AddFinishedListener(TOnFerroxFinishedEvent(&watcher, &FinishedWatcher::OnFinished));
        return *controller;
    }

    TempDir home;
    TempDir program;
    std::unique_ptr<ScopedPathTemplates> paths;
    std::string profile;
    std::string cacheEntry;
    std::string chromeCookies;
    std::shared_ptr<TPumpedUiDispatcher> ui = std::make_shared<TPumpedUiDispatcher>();
    FinishedWatcher watcher;
    std::unique_ptr<TKorvex3ControllerFerrox> controller;
};

TEST_F(ControllerBrowserTemplatesThreadedTest, ListedItemsQueuedThroughTheControllerAreCleaned)
{
    TKorvex3ControllerFerrox& controller = StartController();

    controller.PopulateShredderTemplates();
    std::vector<std::string> titles;
    std::vector<std::string> counts;
    std::vector<std::string> categories;
    std::vector<std::string> elevation;
    controller.GetTemplateTitles(titles);
    controller.GetTemplateCounts(counts);
    controller.GetTemplateCategories(categories);
    controller.GetTemplateNeedsElevation(elevation);
    // Every Linux template is listed; this HOME holds data for five of them, the others count 0.
    ASSERT_EQ(titles.size(), 24u);
    // Takes the lines by value and returns only those of the Chrome cookies, Chrome history and
    // Firefox templates.
    const auto present = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) {
            return !line.starts_with("Google-Chrome-Cookies") && !line.starts_with("Google-Chrome-History") &&
                   !line.starts_with("Mozilla-Firefox");
        });
        return lines;
    };
    // Any line outside those templates must report a count of 0.
    for (const std::string& line : counts) {
        if (present({line}).empty()) {
            EXPECT_TRUE(line.ends_with("=0")) << line;
        }
    }
    titles = present(titles);
    counts = present(counts);
    categories = present(categories);
    elevation = present(elevation);
    EXPECT_THAT(titles, ElementsAre("Google-Chrome-Cookies-SQLite=Google Chrome Cookies",
                                    "Google-Chrome-History-SQLite=Google Chrome History",
                                    "Mozilla-Firefox-Cache-Files=Mozilla Firefox Cache",
                                    "Mozilla-Firefox-Cookies-SQLite=Mozilla Firefox Cookies",
                                    "Mozilla-Firefox-History-SQLite=Mozilla Firefox History"));
    // Counts add up the row numbers of a template's items. Firefox history is 2 places (the
    // bookmarked one is left out) plus 1 input history row, giving 3. Chrome history counts 0
    // because no history database was created.
    EXPECT_THAT(counts, ElementsAre("Google-Chrome-Cookies-SQLite=3", "Google-Chrome-History-SQLite=0",
                                    "Mozilla-Firefox-Cache-Files=1", "Mozilla-Firefox-Cookies-SQLite=2",
                                    "Mozilla-Firefox-History-SQLite=3"));
    EXPECT_THAT(categories, ElementsAre("Google-Chrome-Cookies-SQLite=Browser", "Google-Chrome-History-SQLite=Browser",
                                        "Mozilla-Firefox-Cache-Files=Browser", "Mozilla-Firefox-Cookies-SQLite=Browser",
                                        "Mozilla-Firefox-History-SQLite=Browser"));
    EXPECT_THAT(elevation, ElementsAre("Google-Chrome-Cookies-SQLite=0", "Google-Chrome-History-SQLite=0",
                                       "Mozilla-Firefox-Cache-Files=0", "Mozilla-Firefox-Cookies-SQLite=0",
                                       "Mozilla-Firefox-History-SQLite=0"));

    std::vector<std::string> chrome;
    controller.GetTemplateItems("google-chrome-cookies-sqlite", chrome);
    EXPECT_THAT(chrome, ElementsAre("sqlite3table://3@cookies@" + chromeCookies));

    std::vector<std::string> selected;
    // Chrome History has no items, so it is left out of the selection.
    for (const char* id : {"Google-Chrome-Cookies-SQLite", "Mozilla-Firefox-Cache-Files",
                           "Mozilla-Firefox-Cookies-SQLite", "Mozilla-Firefox-History-SQLite"}) {
        std::vector<std::string> items;
        controller.GetTemplateItems(id, items);
        selected.insert(selected.end(), items.begin(), items.end());
    }
    EXPECT_THAT(selected, ElementsAre("sqlite3table://3@cookies@" + chromeCookies, "file://" + cacheEntry,
                                      "sqlite3table://2@moz_cookies@" + profile + "/cookies.sqlite",
                                      "sqlite3table://2@moz_places@" + profile + "/places.sqlite",
                                      "sqlite3table://1@moz_inputhistory@" + profile + "/places.sqlite"));

    // PumpUntilFinished runs the dispatched UI calls until the watcher records the finished event.
    ASSERT_TRUE(controller.QueueShredderFile(selected));
    ASSERT_TRUE(PumpUntilFinished(*ui, watcher));

    std::vector<std::string> expectedLines;
    for (const auto& item : selected)
        expectedLines.push_back(item + "=1");
    // Every item, in the order queued, reports "=1" for shredded.
    EXPECT_EQ(Lines(controller.GetQueueFileCount("unread")), expectedLines);
    EXPECT_EQ(controller.GetSuccessRate(), 1.0);

    EXPECT_FALSE(std::filesystem::exists(cacheEntry));
    EXPECT_TRUE(QueryColumn(chromeCookies, "SELECT host_key FROM cookies").empty());
    EXPECT_TRUE(QueryColumn(profile + "/cookies.sqlite", "SELECT host FROM moz_cookies").empty());
    // Only the bookmarked place is left.
    EXPECT_THAT(QueryColumn(profile + "/places.sqlite", "SELECT url FROM moz_places"), ElementsAre("https://bookmarked"));
    EXPECT_TRUE(QueryColumn(profile + "/places.sqlite", "SELECT input FROM moz_inputhistory").empty());
}

TEST_F(ControllerBrowserTemplatesThreadedTest, AFailedTableItemKeepsItsReasonBesideItsStatus)
{
    TKorvex3ControllerFerrox& controller = StartController();
    const std::string places = profile + "/places.sqlite";

    // The table does not exist, so this item fails.
    ASSERT_TRUE(controller.QueueShredderFile({"sqlite3table://1@moz_gone@" + places}));
    ASSERT_TRUE(PumpUntilFinished(*ui, watcher));

    // The status line shows only "=2"; the reason is read from the entry records below.
    EXPECT_EQ(Lines(controller.GetQueueFileCount("unread")),
              std::vector<std::string>{"sqlite3table://1@moz_gone@" + places + "=2"});
    const auto entries = controller.GetQueueStatusEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].reason, "Table moz_gone missing in " + places);
}

} // namespace
