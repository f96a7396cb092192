/*
 * Tests the upgrade page. The pure helpers pick a download file name, format progress and build
 * the change log's HTML. TUpgradeDownload runs a download and an install through injected
 * services, and the change-log frame wires that object to table actions and row clicks. A default
 * service starts the installer through an elevation command. FakeWorld supplies the services,
 * records every request, and keeps the progress and finished callbacks so a test can play the
 * download thread by calling them.
 */
#include "shell/pages/UpgradePage.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedVariable.h"
#include "support/TempDir.h"

namespace {

struct NamingCase {
    const char* Link;
    const char* FileName; // empty: browser only
};

TEST(InstallerTargetTest, OnlyInstallerLinksAreDownloadedAndTheirNamesStayInTheUpdatesFolder)
{
    // The name is the link's last path segment without query or fragment, with .exe appended
    // unless it already ends in lowercase .exe, so get?file=setup.exe yields get.exe. An empty
    // segment, .., an .html page or a name ending in upper-case .EXE opens in the browser instead.
    const NamingCase cases[] = {
        {"https://dl.example.org/files/KorvexSetup-4.2.exe", "/u/Updates/KorvexSetup-4.2.exe"},
        {"https://dl.example.org/allocator.php", "/u/Updates/allocator.php.exe"},
        {"https://dl.example.org/allocator.php?product=ferrox&lang=de", "/u/Updates/allocator.php.exe"},
        {"https://dl.example.org/setup.exe#fragment", "/u/Updates/setup.exe"},
        {"https://dl.example.org/get?file=setup.exe", "/u/Updates/get.exe"},
        {"https://dl.example.org/setup.exe.zip", "/u/Updates/setup.exe.zip.exe"},
        // Anything else is a page to open in the browser.
        {"https://www.example.org/download/", ""},
        {"https://www.example.org/download.html", ""},
        {"https://dl.example.org/Setup.EXE", ""},
        {"https://dl.example.org/?x=a.exe", ""},
        {"https://dl.example.org/..?x=a.exe", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const TInstallerTarget target = InstallerTargetFor(c.Link, "/u/Updates/");
        // A direct download is expected exactly when a file name is.
        EXPECT_EQ(target.IsDirectDownload, *c.FileName != '\0') << c.Link;
        EXPECT_EQ(target.FileName, c.FileName) << c.Link;
    }
}

TEST(DownloadProgressTest, PercentAndTextFromBytesAndNothingWithoutATotal)
{
    // 2048 of 4096 bytes is 2048 * 100 / 4096 = 50 percent, and 2048 bytes show as 2 KB.
    const auto half = DownloadProgressFor(2048, 4096);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->Percent, 50);
    EXPECT_EQ(half->Text, "50% - 2 KB");
    EXPECT_EQ(ProgressMarkup(half->Percent, half->Text), "{progress:50|50% - 2 KB}");
    // With an empty text the markup carries only the percent.
    EXPECT_EQ(ProgressMarkup(0, ""), "{progress:0}");

    // More than announced is capped at 100 %; the byte count still shows what arrived.
    const auto over = DownloadProgressFor(8192, 4096);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->Percent, 100);
    EXPECT_EQ(over->Text, "100% - 8 KB");
    // Halves round to even.
    EXPECT_EQ(DownloadProgressFor(5, 200)->Percent, 2);
    // A total of zero or below gives no progress at all.
    EXPECT_FALSE(DownloadProgressFor(100, 0));
    EXPECT_FALSE(DownloadProgressFor(100, -1));
}

TEST(ChangeLogHtmlTest, ProductAndVersionAreTextTheChangeLogIsHtml)
{
    const TUpgradeInfo info{"Korvex Ferrox", "<ul><li>Faster</li></ul>", "https://x/setup.exe", "4.2<script>"};
    // Product and version are escaped as text, so 4.2<script> shows literally, while the change
    // log goes in as HTML unchanged.
    EXPECT_EQ(ChangeLogHtml(info), "<h2>Korvex Ferrox 4.2&lt;script&gt;</h2><ul><li>Faster</li></ul>");
}

// Records what the download asks of the outside world and lets the test play the download thread.
struct FakeWorld {
    std::set<std::string> files;
    std::vector<std::string> started;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    std::vector<std::string> folders;
    // Kept from the latest StartDownload, so the test can call them as the download thread would.
    TUpgradeDownloadServices::Progress progress;
    TUpgradeDownloadServices::Finished finished;
    int downloads = 0;
    // What StartDownload reports; false lets a test play a download that cannot start.
    bool downloadStarts = true;

    TUpgradeDownloadServices Services()
    {
        TUpgradeDownloadServices services;
        // Each started download is counted and replaces the stored callbacks.
        services.StartDownload = [this](const std::string&, const std::string&, TUpgradeDownloadServices::Progress p,
                                        TUpgradeDownloadServices::Finished f) {
            ++downloads;
            progress = std::move(p);
            finished = std::move(f);
            return downloadStarts;
        };
        services.StartElevated = [this](const std::string& file, std::string&) {
            started.push_back(file);
            return true;
        };
        services.OpenUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        services.ShowError = [this](const std::string& caption, const std::string& text) {
            errors.push_back(caption + ": " + text);
        };
        // A file exists only when a test has put it into files.
        services.FileExists = [this](const std::string& file) { return files.contains(file); };
        // Records each folder and always reports success.
        services.MakeFolder = [this](const std::string& folder, std::string&) {
            folders.push_back(folder);
            return true;
        };
        return services;
    }
};

class UpgradeDownloadTest : public testing::Test {
protected:
    FakeWorld world;
    // download is built after world, so the services it holds capture a live FakeWorld; members
    // are destroyed in reverse order, download first.
    TUpgradeDownload download{world.Services()};
    const std::string installer = "/u/Updates/setup.exe";
    // Every test starts with version 4.2 offered as a direct installer link into the updates
    // folder.
    void SetUp() override { download.SetDownload("4.2", "https://dl.example.org/setup.exe", "/u/Updates/"); }
};

TEST_F(UpgradeDownloadTest, ACompleteDownloadShowsProgressThenOffersInstallWithoutStartingIt)
{
    // Before any download, the progress cell offers the version.
    EXPECT_EQ(download.ProgressCell(), "Download version 4.2");
    EXPECT_TRUE(download.DownloadEnabled());
    EXPECT_FALSE(download.InstallVisible());

    download.Download();
    // Download creates the updates folder first, then shows an empty progress bar.
    EXPECT_EQ(world.folders, std::vector<std::string>{"/u/Updates/"});
    EXPECT_EQ(download.GetState(), TUpgradeDownload::State::Downloading);
    EXPECT_FALSE(download.DownloadEnabled());
    EXPECT_EQ(download.ProgressCell(), "{progress:0}");
    world.progress(2048, 4096);
    EXPECT_EQ(download.ProgressCell(), "{progress:50|50% - 2 KB}");
    world.progress(3000, 0);
    EXPECT_EQ(download.ProgressCell(), "{progress:50|50% - 2 KB}") << "no total: the cell stays";

    // The installer must exist when the download finishes for Install to be offered.
    world.files.insert(installer);
    world.finished(true);
    EXPECT_EQ(download.ProgressCell(), "");
    EXPECT_TRUE(download.InstallVisible());
    EXPECT_TRUE(download.InstallEnabled());
    EXPECT_TRUE(world.started.empty()) << "the installer runs only when the user asks";

    download.Install();
    EXPECT_EQ(world.started, std::vector<std::string>{installer});
    EXPECT_FALSE(download.InstallEnabled());
    // A second Install while the first has started starts nothing more.
    download.Install();
    EXPECT_EQ(world.started.size(), 1u);
}

TEST_F(UpgradeDownloadTest, AFailedDownloadGoesBackToIdleEvenWhenAnOldFileIsThere)
{
    world.files.insert(installer); // left by an earlier try
    download.Download();
    // A failed download is not rescued by a file that is already there: Install stays hidden and
    // does nothing.
    world.finished(false);
    EXPECT_EQ(download.GetState(), TUpgradeDownload::State::Idle);
    EXPECT_TRUE(download.DownloadEnabled());
    EXPECT_FALSE(download.InstallVisible());
    download.Install();
    EXPECT_TRUE(world.started.empty());
    // Download is offered again.
    download.Download();
    EXPECT_EQ(world.downloads, 2);
}

TEST_F(UpgradeDownloadTest, AnInstallerThatVanishedBeforeInstallShowsTheErrorAndStartsNothing)
{
    download.Download();
    world.files.insert(installer);
    world.finished(true);
    // The installer disappears between the end of the download and Install, so Install checks
    // again and reports the missing path instead of starting it.
    world.files.clear();
    download.Install();
    EXPECT_TRUE(world.started.empty());
    ASSERT_EQ(world.errors.size(), 1u);
    // The error joins caption and text the way FakeWorld records them.
    EXPECT_NE(world.errors[0].find("Korvex Quiet-lamp: The downloaded upgrade was not found (" + installer + ")"),
              std::string::npos)
        << world.errors[0];
}

TEST_F(UpgradeDownloadTest, LinksThatAreNoInstallerOpenTheBrowserAndTheOnlineRowAlways)
{
    // OpenDownloadPage opens the link in the browser even when it points at an installer.
    download.OpenDownloadPage();
    EXPECT_EQ(world.opened, std::vector<std::string>{"https://dl.example.org/setup.exe"});

    // A link that is not an installer makes Download open the browser instead of downloading.
    download.SetDownload("4.2", "https://www.example.org/download/", "/u/Updates/");
    download.Download();
    EXPECT_EQ(world.downloads, 0);
    EXPECT_EQ(world.opened.back(), "https://www.example.org/download/");
}

// No version or no link: no upgrade is known, so the page offers none and opens nothing.
TEST_F(UpgradeDownloadTest, WithoutAVersionAndALinkNothingIsOffered)
{
    // An empty version or an empty link, or both, counts as no known upgrade.
    const std::pair<std::string, std::string> unknown[] = {{"", ""}, {"", "https://dl.example.org/setup.exe"}, {"4.2", ""}};
    for (const auto& [version, link] : unknown) {
        download.SetDownload(version, link, "/u/Updates/");
        EXPECT_EQ(download.ProgressCell(), "") << version << " " << link;
        EXPECT_FALSE(download.DownloadEnabled()) << version << " " << link;
        download.Download();
        download.OpenDownloadPage();
    }
    EXPECT_EQ(world.downloads, 0);
    EXPECT_TRUE(world.opened.empty());
}

TEST_F(UpgradeDownloadTest, ADownloadThatCannotStartAndReportsOfAGonePageChangeNothing)
{
    world.downloadStarts = false;
    download.Download();
    // When StartDownload reports failure, the state stays Idle.
    EXPECT_EQ(download.GetState(), TUpgradeDownload::State::Idle);

    world.downloadStarts = true;
    // This page hands its callbacks to world and is then destroyed while world still holds them.
    auto page = std::make_unique<TUpgradeDownload>(world.Services());
    page->SetDownload("4.2", "https://dl.example.org/setup.exe", "/u/Updates/");
    page->Download();
    page.reset();
    world.progress(1, 2); // the page is gone: nothing may touch it
    // The test checks only that calling the kept callbacks after the page is gone does not fail;
    // it asserts nothing further.
    world.finished(true);
}

} // namespace

namespace {

// Text of one cell in the change-log table's only category, addressed by row and column.
std::string Cell(TKorvex3ChangeLogTable& table, int row, int column)
{
    return table.TableData().GetCategory(0)->Rows.GetRow(row)->Cells.GetCell(column)->Text();
}

// The cell's type, which decides whether the cell is drawn as text or as a progress bar.
TKorvexPravelTableDataCellType Kind(TKorvex3ChangeLogTable& table, int row, int column)
{
    return table.TableData().GetCategory(0)->Rows.GetRow(row)->Cells.GetCell(column)->CellType;
}

TEST(ChangeLogFrameTest, TheDownloadRunsFromTheTableAndInstallWaitsForTheUsersClick)
{
    FakeWorld world;
    // The frame gets its services from this factory, so actions in the table reach FakeWorld's
    // recorder.
    SetUpgradeDownloadServicesForTesting([&world] { return world.Services(); });
    // UpgradeInfo is global: it is set before the frame is created and cleared at the end,
    // together with the factory, so later tests see neither.
    UpgradeInfo() = {"Korvex Ferrox", "<ul><li>Faster shredding</li></ul>", "https://dl.example.org/KorvexSetup.exe",
                     "4.2"};
    QWidget host;
    host.resize(880, 400);
    auto* page = CreateFrame<TFrameKorvex3ChangeLog>(&host);
    page->AttachToHost(&host);
    TKorvex3ChangeLogTable* table = page->ChangeLogTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(page->GetFrameCaption(), "Korvex Ferrox Upgrade available");
    // The panel shows the product and version heading, then the change log as plain text.
    EXPECT_EQ(page->Panel().toPlainText().toStdString(), "Korvex Ferrox 4.2\nFaster shredding");
    // Row 0 is the installed version and row 1 the online one, whose cells hold the offer or the
    // progress, then the version.
    EXPECT_EQ(Cell(*table, 0, 0), "Installed");
    EXPECT_EQ(Cell(*table, 1, 0), "Online");
    EXPECT_EQ(Cell(*table, 1, 1), "Download version 4.2");
    EXPECT_EQ(Cell(*table, 1, 2), "4.2");
    EXPECT_TRUE(table->DownloadAction()->isEnabled());
    EXPECT_FALSE(table->InstallAction()->isVisible());

    table->DownloadAction()->trigger();
    EXPECT_FALSE(table->DownloadAction()->isEnabled());
    world.progress(2048, 4096);
    EXPECT_EQ(Cell(*table, 1, 1), "{progress:50|50% - 2 KB}");
    EXPECT_EQ(Kind(*table, 1, 1), stdctProgress);
    // The expected installer path is the updates folder plus the link's file name.
    const std::string installer = UpdatesFolder() + "KorvexSetup.exe";
    world.files.insert(installer);
    world.finished(true);
    EXPECT_EQ(Cell(*table, 1, 1), "");
    EXPECT_EQ(Kind(*table, 1, 1), stdctText) << "a cleared cell must not keep drawing the last progress";
    EXPECT_TRUE(table->InstallAction()->isVisible());
    EXPECT_TRUE(world.started.empty());
    table->InstallAction()->trigger();
    EXPECT_EQ(world.started, std::vector<std::string>{installer});
    EXPECT_FALSE(table->InstallAction()->isEnabled());

    SetUpgradeDownloadServicesForTesting({});
    UpgradeInfo() = {};
}

// A mouse click on the label of row ROW of the change-log table, as the user makes it.
void ClickRow(TKorvex3ChangeLogTable& table, std::size_t row)
{
    (void)table.grab(); // laid out and drawn, as on screen; a new table is not scrolled
    // Row geometry comes from the painter's last layout, so the grab above must run first.
    const EdgeRect entry = table.Painter().Geometry().Categories.at(0).Entries.at(row).Entry;
    // The click lands 20 pixels in from the entry's left edge, at its vertical middle.
    const QPointF at(entry.Left + 20, (entry.Top + entry.Bottom) / 2.0);
    // A press followed by a release is sent straight to the table, which makes one left click.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, table.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&table, &event);
    }
}

TEST(ChangeLogFrameTest, ClickingTheOnlineRowOpensTheDownloadPageAndTheInstalledRowDoesNot)
{
    FakeWorld world;
    SetUpgradeDownloadServicesForTesting([&world] { return world.Services(); });
    UpgradeInfo() = {"Korvex Ferrox", "<p>news</p>", "https://www.example.org/download/", "4.2"};
    QWidget host;
    host.resize(880, 400);
    auto* page = CreateFrame<TFrameKorvex3ChangeLog>(&host);
    page->AttachToHost(&host);
    page->setGeometry(0, 0, 880, 400);
    TKorvex3ChangeLogTable* table = page->ChangeLogTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(Cell(*table, 1, 0), "Online");

    // The installed row opens nothing, while the online row opens the link in the browser.
    ClickRow(*table, 0);
    EXPECT_TRUE(world.opened.empty()) << "the installed version's row opens nothing";
    ClickRow(*table, 1);
    EXPECT_EQ(world.opened, std::vector<std::string>{"https://www.example.org/download/"});
    EXPECT_EQ(world.downloads, 0) << "the click opens the page; it downloads nothing";

    SetUpgradeDownloadServicesForTesting({});
    UpgradeInfo() = {};
}

TEST(UpgradeDownloadServicesTest, InstallGoesThroughTheProgramsElevationLauncher)
{
    // The recorder stands in for pkexec: it writes the argument vector it was given.
    const testsupport::TempDir folder;
    const std::string record = folder.file("record");
    // The recorder writes its arguments one per line to a .part file and then renames it, so the
    // test never reads a half-written record.
    const std::string recorder =
        folder.writeFile("recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part'\nmv '" + record +
                                         ".part' '" + record + "'\n");
    ASSERT_EQ(::chmod(recorder.c_str(), 0700), 0);
    const testsupport::ScopedVariable command("KORVEX_ELEVATION_COMMAND", recorder);
    const testsupport::ScopedVariable display("DISPLAY", ":7");
    // With XAUTHORITY unset, DISPLAY is the only variable expected on the command line.
    const testsupport::ScopedVariable authority("XAUTHORITY", nullptr);

    std::string error;
    ASSERT_TRUE(DefaultUpgradeDownloadServices().StartElevated("/u/Updates/setup.exe", error)) << error;
    // The recorder runs on its own, so the test polls for the record up to 500 times every 10 ms,
    // about five seconds in all.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The launcher runs env with DISPLAY set and the installer path, each as a separate argument.
    EXPECT_EQ(testsupport::readFile(record), "/usr/bin/env\nDISPLAY=:7\n/u/Updates/setup.exe\n");
}

} // namespace
