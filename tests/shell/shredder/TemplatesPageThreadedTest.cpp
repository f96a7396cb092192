// The templates page and the template files page with the real engine, on temporary files and a
// small templates database of the test's own.

#include "shell/shredder/HomePage.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"

#include "engine/shredder/ShredderController.h"
#include "engine/templates/FileTemplate.h"
#include "engine/TemplatesTestSupport.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/templates/SqliteTestSupport.h"
#include "shell/pages/ElevationPage.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include "ShredderScreensTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;
using testing::ElementsAre;
using testsupport::TempDir;

// "category: title | files | state" for every row.
std::vector<std::string> RowsOf(TFerroxTemplatesTable& table)
{
    std::vector<std::string> rows;
    for (std::int32_t c = 0; c < table.TableData().Count(); ++c) {
        const auto& category = table.TableData()[c];
        for (std::int32_t r = 0; r < category.RowCount(); ++r) {
            auto& row = category.Rows[r];
            const std::string state = row.IsCellCheckbox(2) ? (row.GetCellChecked(2) ? "[x]" : "[ ]")
                                                            : row.Cells.GetCell(2)->Text();
            rows.push_back(category.Caption() + ": " + row.Cells.GetCell(0)->Text() + " | " +
                           row.Cells.GetCell(1)->Text() + " | " + state);
        }
    }
    return rows;
}

TKorvexPravelTableDataRow& RowWithId(TFerroxTemplatesTable& table, const std::string& id)
{
    for (std::int32_t c = 0; c < table.TableData().Count(); ++c)
        for (std::int32_t r = 0; r < table.TableData()[c].RowCount(); ++r)
            if (table.TableData()[c].Rows[r].TextID == id)
                return table.TableData()[c].Rows[r];
    throw std::runtime_error("no row " + id);
}

class TemplatesFrameThreadedTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        SelectedTemplateItems().clear();
        host.resize(880, 495);
        home = CreateFrame<TFrameKorvex3Shredder>(&host);
        templates = CreateFrame<TFrameKorvex3ShredderTemplates>(&host);
        // The window's Back: the home page is shown again after the templates page.
        templates->OnClose = [this](TKorvex3Frame* sender) { home->ShownAfterFrame(sender); };
        templates->OnOpenFrame = [this](const TKorvex3FrameClass& frameClass, bool, const TKorvex3FrameParameters*) {
            opened.push_back(frameClass.Name);
        };
    }
    void TearDown() override
    {
        delete templates;
        delete home;
        SetElevationGuardHooks({});
        ShredderEngineFixture::TearDown();
    }

    TFerroxTemplatesTable& Table() { return *templates->TemplatesTable(); }
    // Shows the templates page and waits for its listing.
    void ShowTemplates()
    {
        int shown = 0;
        Table().OnListingShown = [&] { ++shown; };
        templates->AttachToHost(&host);
        EXPECT_TRUE(Table().Loading());
        ASSERT_TRUE(RunEventLoopUntil([&] { return shown > 0; }));
        Table().OnListingShown = nullptr;
        EXPECT_FALSE(Table().Loading());
    }

    // Shows the templates page over one "Browser History" template on the pages table of PLACES,
    // as a user who is no administrator.
    void ShowHistoryTemplateOf(const std::string& places)
    {
        const std::string xml = R"(<ferrox><templates>
      <template type="sqlite3table" id="History" title="Browser History" category="Browser" needsElevation="false">
        <operatingSystems><os id="osLinux"/></operatingSystems>
        <attributes><sqlite3table database=")" + places + R"(" table="moz_places"/></attributes>
      </template>
    </templates></ferrox>)";
        ShowTemplatesFrom(xml);
    }

    // Shows the templates page listing the templates of XML, as a user who is no administrator.
    void ShowTemplatesFrom(const std::string& xml)
    {
        program.writeFile("data/carnwold.bin", templates_test::Gzip(xml));
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        Table().SetAdminCheck([] { return false; });
        ShowTemplates();
        platform::SetProgramFileNameForTesting("");
    }

    TempDir files;
    TempDir program;
    QWidget host;
    TFrameKorvex3Shredder* home = nullptr;
    TFrameKorvex3ShredderTemplates* templates = nullptr;
    std::vector<std::string> opened;
};

TEST_F(TemplatesFrameThreadedTest, TheDatabaseIsListedOffTheUiThreadIntoTheThreeGroups)
{
    files.writeFile("a.log", "a");
    files.writeFile("b.log", "b");
    files.writeFile("notes.txt", "kept");
    const std::string onLinux = R"(<operatingSystems><os id="osLinux"/></operatingSystems>)";
    const std::string xml = R"(<ferrox><templates>
      <template type="file" id="Logs" title="Old Logs" category="User" needsElevation="false">)" + onLinux + R"(
        <attributes><file path=")" + files.path().string() + R"(" mask="*.log" recursive="false"/></attributes>
      </template>
      <template type="file" id="Sys" title="System Logs" category="System" needsElevation="true">)" + onLinux + R"(
        <attributes><file path=")" + files.path().string() + R"(" mask="*.txt" recursive="false"/></attributes>
      </template>
      <template type="file" id="Win" title="Windows Only" category="Browser" needsElevation="false">
        <attributes><file path=")" + files.path().string() + R"(" mask="*.*" recursive="false"/></attributes>
      </template>
    </templates></ferrox>)";
    ShowTemplatesFrom(xml);

    EXPECT_EQ(Table().Header().Number(), "2");
    EXPECT_EQ(Table().Header().Text(), "templates available");
    EXPECT_THAT(RowsOf(Table()), ElementsAre("User Files: Old Logs | 2 | [ ]",
                                             "System Files: System Logs | 1 | click to continue as admin"));
    EXPECT_EQ(Table().BrowserFilesCategory()->RowCount(), 0);
    EXPECT_TRUE(Table().ApplyAction()->isEnabled());
    EXPECT_EQ(templates->PageCaption(), "Korvex Ferrox - Templates");
}

TEST_F(TemplatesFrameThreadedTest, TheWindowKeepsRunningWhileAListingIsMadeAndOnlyTheLatestIsShown)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> listings{0};
    Table().SetListingSource([&] {
        const int n = ++listings;
        std::unique_lock held(lock);
        released.wait(held, [&] { return release; });
        TTemplateListing listing;
        listing.Titles = {"t=Listing " + std::to_string(n)};
        listing.NeedsElevation = {"t=0"};
        return listing;
    });
    int shown = 0;
    Table().OnListingShown = [&] { ++shown; };
    templates->AttachToHost(&host);
    EXPECT_FALSE(Table().ApplyAction()->isEnabled()) << "nothing to apply before the listing is shown";
    // Meanwhile the page says what it is doing rather than showing empty groups.
    EXPECT_EQ(Table().Header().Text(), "counting template files...");
    EXPECT_EQ(Table().Header().Number(), "");
    EXPECT_EQ(Table().TableData().Count(), 0);
    // The event loop runs on while the listing waits.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(RunEventLoopUntil([&] { return timerRan && listings == 1; }));
    templates->AttachToHost(&host); // shown again before the first listing came
    {
        std::lock_guard held(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(RunEventLoopUntil([&] { return shown > 0; }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(listings, 2) << "the outdated listing was dropped and a new one made";
    EXPECT_THAT(RowsOf(Table()), ElementsAre("System Files: Listing 2 | n/a | [ ]"));
    EXPECT_EQ(Table().Header().Text(), "templates available");
    EXPECT_EQ(Table().Header().Number(), "1");
    EXPECT_TRUE(Table().ApplyAction()->isEnabled());
}

TEST_F(TemplatesFrameThreadedTest, ApplyQueuesTheMarkedTemplatesOnceAndCancelNever)
{
    const std::string a = files.writeFile("a.tmp", "a");
    const std::string b = files.writeFile("b.tmp", "b");
    const std::string c = files.writeFile("c.tmp", "c");
    Table().SetListingSource([&] {
        TTemplateListing listing;
        listing.Titles = {"one=One", "two=Two", "three=Three"};
        listing.Counts = {"one=2", "two=1", "three=0"};
        listing.Categories = {"one=User", "two=Browser", "three=System"};
        listing.NeedsElevation = {"one=0", "two=0", "three=1"};
        listing.ItemsById = {{"one", {a, b}}, {"two", {c}}, {"three", {}}};
        return listing;
    });
    Table().SetAdminCheck([] { return true; });

    // Marked, then left with Cancel: nothing is queued.
    ShowTemplates();
    Table().CellClicked(RowWithId(Table(), "one"), 2);
    EXPECT_THAT(SelectedTemplateItems().ToVector(), ElementsAre(a, b));
    Table().CloseAction()->trigger();
    EXPECT_TRUE(templates->ClosedWithoutApply);
    EXPECT_EQ(FerroxController().GetFilesQueued(), 0);

    // Two marked, one unmarked again, then Apply: that one's items, once.
    ShowTemplates();
    EXPECT_THAT(RowsOf(Table()), ElementsAre("User Files: One | 2 | [ ]", "Browser Files: Two | 1 | [ ]",
                                             "System Files: Three | 0 | [ ]"))
        << "every check box starts unmarked; an administrator gets one for every template";
    Table().CellClicked(RowWithId(Table(), "two"), 2);
    Table().CellClicked(RowWithId(Table(), "one"), 2);
    Table().CellClicked(RowWithId(Table(), "two"), 2);
    Table().ApplyAction()->trigger();
    EXPECT_EQ(FerroxController().GetFilesQueued(), 2);
    ASSERT_TRUE(RunEventLoopUntil([&] { return FerroxController().GetProcessedCount() == 2; }));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(c));
    // The home page shown once more after the same page: nothing more.
    home->ShownAfterFrame(templates);
    EXPECT_EQ(FerroxController().GetFilesQueued(), 2);

    // Back again after an earlier Apply: the selection is still there but not queued.
    ShowTemplates();
    EXPECT_TRUE(templates->ClosedWithoutApply);
    Table().CellClicked(RowWithId(Table(), "two"), 2);
    Table().CloseAction()->trigger();
    EXPECT_EQ(FerroxController().GetFilesQueued(), 2);
    EXPECT_TRUE(std::filesystem::exists(c));
}

// The keyboard alone marks templates: Tab, then Down through the groups to a template's row;
// Space or Enter there marks or unmarks it as a click on its State cell does.
TEST_F(TemplatesFrameThreadedTest, SpaceOrEnterOnATemplatesRowMarksIt)
{
    const std::string a = files.writeFile("a.tmp", "a");
    const std::string c = files.writeFile("c.tmp", "c");
    Table().SetListingSource([&] {
        TTemplateListing listing;
        listing.Titles = {"one=One", "two=Two"};
        listing.Counts = {"one=1", "two=1"};
        listing.Categories = {"one=User", "two=Browser"};
        listing.NeedsElevation = {"one=0", "two=0"};
        listing.ItemsById = {{"one", {a}}, {"two", {c}}};
        return listing;
    });
    Table().SetAdminCheck([] { return true; });
    ShowTemplates();
    host.show();
    QApplication::setActiveWindow(&host);
    Table().clearFocus();
    Table().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Table().hasFocus());
    const auto press = [this](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&Table(), &down);
        QApplication::sendEvent(&Table(), &up);
    };
    ASSERT_EQ(Table().Painter().Focus.Kind, thkHeaderAction) << "Tab lands on Apply";
    for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
        press(key);
    EXPECT_THAT(RowsOf(Table()), ElementsAre("User Files: One | 1 | [x]", "Browser Files: Two | 1 | [x]"));
    EXPECT_THAT(SelectedTemplateItems().ToVector(), ElementsAre(a, c));
    press(Qt::Key_Space);
    EXPECT_THAT(RowsOf(Table()), ElementsAre("User Files: One | 1 | [x]", "Browser Files: Two | 1 | [ ]"));
    EXPECT_THAT(SelectedTemplateItems().ToVector(), ElementsAre(a));
    EXPECT_TRUE(opened.empty()) << "the keyboard marks; it opens no template's files";

    // Up to the first group and once more: Apply holds the focus again, drawn, not the bare title.
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_Up);
    const TKorvexPravelTableHit focus = Table().Painter().Focus;
    EXPECT_EQ(focus.Kind, thkHeaderAction);
    ASSERT_GE(focus.EntryIndex, 0) << "the title line without an action: nothing shows the focus";
    EXPECT_EQ(Table().Header().GetAction(focus.EntryIndex), Table().ApplyAction());
}

// Shred and Ignore hand a template's list on as the listing holds it, and Apply queues that list:
// however many items it has, the page copies none of them.
TEST_F(TemplatesFrameThreadedTest, ShredIgnoreAndApplyCopyNoItemOfATemplate)
{
    constexpr std::size_t kItems = 1000;
    TFerroxItemList many;
    many.StartPrefix("file://" + files.file("gone") + "/");
    for (std::size_t i = 0; i < kItems; ++i)
        many.AppendWithPrefix("file-" + std::to_string(i) + ".tmp");
    Table().SetListingSource([&] {
        TTemplateListing listing;
        listing.Titles = {"many=Many"};
        listing.Counts = {"many=" + std::to_string(kItems)};
        listing.Categories = {"many=User"};
        listing.NeedsElevation = {"many=0"};
        listing.ItemsById.emplace_back("many", many);
        return listing;
    });
    Table().SetAdminCheck([] { return false; });
    ShowTemplates();
    const std::shared_ptr<const TFerroxItemList> listed = Table().Listing().ItemsOf("many");
    ASSERT_NE(listed, nullptr);

    const std::uint64_t before = TFerroxItemList::ItemsCopiedOnThisThread();
    Table().CellClicked(RowWithId(Table(), "many"), 2); // Shred
    ASSERT_EQ(SelectedTemplateItems().Lists().size(), 1U);
    EXPECT_EQ(SelectedTemplateItems().Lists()[0], listed);
    Table().CellClicked(RowWithId(Table(), "many"), 2); // Ignore
    EXPECT_TRUE(SelectedTemplateItems().empty());
    Table().CellClicked(RowWithId(Table(), "many"), 2); // Shred
    Table().ApplyAction()->trigger();
    EXPECT_EQ(TFerroxItemList::ItemsCopiedOnThisThread() - before, 0U);
    EXPECT_EQ(FerroxController().GetFilesQueued(), static_cast<int>(kItems));
    // The worker reads them from the shared list: every one is carried out (none of them exists).
    ASSERT_TRUE(RunEventLoopUntil([&] { return FerroxController().GetProcessedCount() == static_cast<int>(kItems); }));
    const std::vector<TShredStatusEntry> statuses = FerroxController().GetQueueStatusEntries();
    ASSERT_EQ(statuses.size(), kItems);
    EXPECT_EQ(statuses.back().item, many[kItems - 1]);
}

// A database whose log is a FIFO would have held the listing for good: the page fills, and the
// row says why that database could not be read, in place of a count.
TEST_F(TemplatesFrameThreadedTest, ADatabaseThatCannotBeReadIsShownWithItsReasonNeverAsACount)
{
    const std::string places = files.file("places.sqlite");
    {
        sqlite_test::TestDatabase browser(places);
        browser.Run("PRAGMA journal_mode=WAL; CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                    " INSERT INTO moz_places (url) VALUES ('https://a');");
    }
    ASSERT_EQ(mkfifo((places + "-wal").c_str(), 0600), 0);
    ShowHistoryTemplateOf(places);

    EXPECT_THAT(RowsOf(Table()), ElementsAre("Browser Files: Browser History - places.sqlite-wal: a FIFO, not a "
                                             "regular file | error | [ ]"));
    EXPECT_TRUE(RowWithId(Table(), "History").Cells.GetCell(1)->IsBold);
}

TEST_F(TemplatesFrameThreadedTest, ADatabaseAnotherProcessHoldsIsShownInUseWithTheReasonNeverAsACount)
{
    const std::string places = files.file("places.sqlite");
    {
        sqlite_test::TestDatabase browser(places);
        browser.Run("PRAGMA journal_mode=WAL; CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT,"
                    " foreign_count INTEGER DEFAULT 0); INSERT INTO moz_places (url) VALUES ('https://a');");
    }
    // Held as a running browser holds it: exclusively, in the middle of its work.
    sqlite_test::TBrowserProcess running(places, {"PRAGMA locking_mode=EXCLUSIVE",
                                                  "BEGIN IMMEDIATE", "INSERT INTO moz_places (url) VALUES ('https://b')"});
    ShowHistoryTemplateOf(places);

    EXPECT_THAT(RowsOf(Table()), ElementsAre("Browser Files: Browser History - " + SQLiteInUseText() + " | in use | [ ]"));
    EXPECT_TRUE(RowWithId(Table(), "History").Cells.GetCell(1)->IsBold);

    // Too narrow for the reason on one line: the row grows to hold all of it, wrapped.
    Table().resize(420, Table().height());
    (void)Table().grab();
    const TKorvexPravelTableDataRow& row = RowWithId(Table(), "History");
    const std::int32_t titleWidth = Table().Headers().GetHeader(0).ComputedWidth;
    const QFontMetrics data(Table().Painter().Look().Data.Font);
    const QString title = QString::fromStdString(row.Cells.GetCell(0)->Text());
    ASSERT_GT(data.horizontalAdvance(title), titleWidth);
    EXPECT_GE(row.LayoutRect.Bottom - row.LayoutRect.Top,
              data.boundingRect(QRect(0, 0, titleWidth, 10000), Qt::TextWordWrap, title).height());
}

// A history the user moved elsewhere and linked back is counted where it really is, and its row
// says where that is (rows of databases in their usual place say nothing more: see the tests above).
TEST_F(TemplatesFrameThreadedTest, AHistoryReachedThroughTheUsersOwnLinkSaysWhereItReallyIs)
{
    const std::string moved = files.file("elsewhere/places.sqlite");
    std::filesystem::create_directories(files.file("elsewhere"));
    std::filesystem::create_directories(files.file("profile"));
    sqlite_test::TestDatabase(moved).Run("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                                         " INSERT INTO moz_places (url) VALUES ('https://a');");
    std::filesystem::create_symlink(moved, files.file("profile/places.sqlite"));
    ShowHistoryTemplateOf(files.file("profile/places.sqlite"));

    const std::string real = std::filesystem::canonical(moved).string();
    EXPECT_THAT(RowsOf(Table()), ElementsAre("Browser Files: Browser History (in " + real + ") | 1 | [ ]"));
}

TEST_F(TemplatesFrameThreadedTest, ANameOrCountOpensTheTemplateFilesAndTheStateCellAsksForRights)
{
    Table().SetListingSource([] {
        TTemplateListing listing;
        listing.Titles = {"logs=Logs", "sys=System"};
        listing.Counts = {"logs=2", "sys=1"};
        listing.Categories = {"logs=User", "sys=System"};
        listing.NeedsElevation = {"logs=0", "sys=1"};
        listing.ItemsById = {{"logs", {"/var/tmp/x.log", "/var/tmp/y=1.log"}}, {"sys", {"/var/log/s"}}};
        return listing;
    });
    Table().SetAdminCheck([] { return false; });
    int elevationAsked = 0;
    SetElevationGuardHooks({[] { return true; }, [] { return false; }, [&] { ++elevationAsked; }});
    ShowTemplates();

    Table().CellClicked(RowWithId(Table(), "sys"), 2);
    EXPECT_EQ(elevationAsked, 1);
    EXPECT_TRUE(SelectedTemplateItems().empty());

    Table().CellClicked(RowWithId(Table(), "logs"), 1);
    EXPECT_THAT(opened, ElementsAre("TFrameKorvex3ShredderTemplateFiles"));
    EXPECT_EQ(TemplateFilesTitle(), "Logs");

    auto* filesFrame = CreateFrame<TFrameKorvex3ShredderTemplateFiles>(&host);
    filesFrame->AttachToHost(&host);
    TFerroxTemplateFilesTable& table = *filesFrame->FilesTable();
    EXPECT_EQ(table.Header().Text(), "files found in Logs");
    EXPECT_EQ(table.Header().Number(), "2");
    ASSERT_EQ(table.TableData().Count(), 1);
    ASSERT_EQ(table.TableData()[0].RowCount(), 2);
    EXPECT_EQ(table.TableData()[0].Rows[1].Cells.GetCell(0)->Text(), "/var/tmp/y=1.log");
    EXPECT_EQ(filesFrame->PageCaption(), "Korvex Ferrox - Template Files");
    // One file is one file.
    Table().CellClicked(RowWithId(Table(), "sys"), 0);
    filesFrame->AttachToHost(&host);
    EXPECT_EQ(table.Header().Number(), "1");
    EXPECT_EQ(table.Header().Text(), "file found in System");
    // A template the listing does not know shows an empty list.
    TemplateFilesList() = Table().Listing().GetTemplateItems("gone");
    filesFrame->AttachToHost(&host);
    EXPECT_EQ(table.Header().Number(), "0");
    EXPECT_EQ(table.TableData()[0].RowCount(), 0);
    delete filesFrame;
}

// A template of database tables counts rows: its files page shows the databases by path and
// counts those lines, which are tables rather than files.
TEST_F(TemplatesFrameThreadedTest, TheFilesOfATableTemplateAreItsDatabasesWithTheListsCount)
{
    Table().SetListingSource([] {
        TTemplateListing listing;
        listing.Titles = {"history=Browser History"};
        listing.Counts = {"history=7"};
        listing.Categories = {"history=Browser"};
        listing.NeedsElevation = {"history=0"};
        listing.ItemsById = {{"history",
                              {"sqlite3table://5@moz_places@/home/u/a/places.sqlite",
                               "sqlite3table://2@moz_places@/home/u/b/places.sqlite"}}};
        return listing;
    });
    ShowTemplates();

    Table().CellClicked(RowWithId(Table(), "history"), 1);
    auto filesFrame = std::unique_ptr<TFrameKorvex3ShredderTemplateFiles>(
        CreateFrame<TFrameKorvex3ShredderTemplateFiles>(&host));
    filesFrame->AttachToHost(&host);
    TFerroxTemplateFilesTable& table = *filesFrame->FilesTable();

    EXPECT_EQ(RowWithId(Table(), "history").Cells.GetCell(1)->Text(), "7");
    EXPECT_EQ(table.Header().Number(), "2");
    EXPECT_EQ(table.Header().Text(), "entries found in Browser History");
    ASSERT_EQ(table.TableData()[0].RowCount(), 2);
    EXPECT_EQ(table.TableData()[0].Rows[0].Cells.GetCell(0)->Text(), "/home/u/a/places.sqlite (table moz_places)");
    EXPECT_EQ(table.TableData()[0].Rows[1].Cells.GetCell(0)->Text(), "/home/u/b/places.sqlite (table moz_places)");
}

// A real folder tree whose walk is slowed to 10 ms an entry: 3,000 files take the full walk over
// 30 s, so a page that waited for it could not end within the test's bounds.
class SlowWalk {
public:
    explicit SlowWalk(TempDir& folder) : root_(folder.file("tree"))
    {
        for (int f = 0; f < kFolders; ++f)
            for (int i = 0; i < kFilesPerFolder; ++i)
                folder.writeFile("tree/" + std::to_string(f) + "/" + std::to_string(i) + ".tmp", "x");
    }
    static constexpr int kFolders = 30;
    static constexpr int kFilesPerFolder = 100;

    // The listing source: the first walk slowed, later ones at full speed.
    TTemplateListing operator()(std::stop_token stop)
    {
        const bool slow = walks_++ == 0;
        started_ = true;
        TFerroxItemList items;
        ListFolderFiles(root_, "*.tmp", true, items, [&] {
            if (slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return stop.stop_requested();
        });
        if (slow)
            firstWalkListed_ = items.size();
        ended_ = true;
        TTemplateListing listing;
        listing.Titles = {"tree=Walked " + std::to_string(items.size())};
        listing.NeedsElevation = {"tree=0"};
        return listing;
    }
    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    int Walks() const { return walks_; }
    std::size_t FirstWalkListed() const { return firstWalkListed_; }

private:
    std::string root_;
    std::atomic<int> walks_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::size_t> firstWalkListed_{0};
};

TEST_F(TemplatesFrameThreadedTest, LeavingThePageCallsOffItsWalkAndComingBackListsAfresh)
{
    auto walk = std::make_shared<SlowWalk>(files);
    Table().SetListingSource([walk](std::stop_token stop) { return (*walk)(std::move(stop)); });
    int shown = 0;
    Table().OnListingShown = [&] { ++shown; };
    templates->AttachToHost(&host);
    templates->show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return walk->Started(); }));

    templates->HideFrame(); // the user goes elsewhere
    ASSERT_TRUE(RunEventLoopUntil([&] { return walk->Ended(); })) << "the walk went on after the page was left";
    EXPECT_LT(walk->FirstWalkListed(), static_cast<std::size_t>(SlowWalk::kFolders * SlowWalk::kFilesPerFolder));
    // Nothing of the walk called off is shown, and nothing new starts while the page is away.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(walk->Walks(), 1);
    EXPECT_FALSE(Table().ApplyAction()->isEnabled());

    templates->AttachToHost(&host); // back again
    templates->show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return shown > 0; }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(walk->Walks(), 2);
    EXPECT_THAT(RowsOf(Table()), ElementsAre("System Files: Walked 3000 | n/a | [ ]"));
    EXPECT_TRUE(Table().ApplyAction()->isEnabled());
}

TEST_F(TemplatesFrameThreadedTest, ClosingDuringALongWalkDoesNotWaitForIt)
{
    auto walk = std::make_shared<SlowWalk>(files);
    Table().SetListingSource([walk](std::stop_token stop) { return (*walk)(std::move(stop)); });
    templates->AttachToHost(&host);
    ASSERT_TRUE(RunEventLoopUntil([&] { return walk->Started(); }));

    // What closing the window does to the page: it goes, and with it the table waiting for its walk.
    const auto closing = std::chrono::steady_clock::now();
    delete templates;
    templates = nullptr;
    const auto closed = std::chrono::steady_clock::now() - closing;
    EXPECT_TRUE(walk->Ended());
    EXPECT_LT(closed, std::chrono::seconds(5)) << "the full walk takes over 30 s";
    EXPECT_LT(walk->FirstWalkListed(), static_cast<std::size_t>(SlowWalk::kFolders * SlowWalk::kFilesPerFolder));
}

} // namespace
