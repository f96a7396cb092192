/*
 * Tests the helpers behind the sibling-product links and result pages: indexed format strings,
 * grouping link buttons into the button bar, splitting and summing the per-line QuietlampCheck
 * results, and building the result texts for both pages. The Quietlamp check runs against
 * QuietlampStub builds through TQuietlampLibrary. The Namewarden check runs against a loopback
 * HTTP server set up by OnlineServicesFixture. The installed-program tests use a file-backed
 * registry, a recording launcher and a recording URL opener to check lookup through an uninstall
 * entry and the fallback to a download page.
 */
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/QuietlampPage.h"

#include <QAction>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/IconNames.h"
#include "foundation/online/BreachQuery.h"
#include "platform/ProcessLauncher.h"
#include "platform/RegistryFiles.h"
#include "platform/UrlOpener.h"
#include "shell/siblings/QuietlampLibrary.h"
#include "support/RecordingUrlOpener.h"
#include "support/TempDir.h"
#include "tests/foundation/online/OnlineServicesFixture.h"
#include "tests/shell/siblings/QuietlampStubSupport.h"

namespace {

using testsupport::TempDir;

TEST(CrossAppLinkTextTest, FormatsIndexedDirectives)
{
    struct Case {
        const char* pattern;
        std::vector<TFormatArgument> arguments;
        const char* expected;
    };
    // Width, left justification and "%%" are handled. A directive with no matching argument, an
    // unknown type such as %x, or a trailing % is copied as written. An unindexed directive takes
    // the index after the last one used: after %0:s, %s takes argument 1, which gives "b".
    const Case cases[] = {
        {"%:0d settings", {std::int64_t{1234}}, "1234 settings"},
        {"%0:d of %01:d protected", {std::int64_t{3}, std::int64_t{7}}, "3 of 7 protected"},
        {"%1:s before %0:s, then %s", {std::string("a"), std::string("b")}, "b before a, then b"},
        {"%3d|%-3d|", {std::int64_t{1}, std::int64_t{2}}, "  1|2  |"},
        {"100%% sure", {}, "100% sure"},
        {"%d and %d", {std::int64_t{1}}, "1 and %d"},
        {"%x stays, %5:d too", {std::int64_t{1}}, "%x stays, %5:d too"},
        {"ends in %", {}, "ends in %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatIndexed(c.pattern, c.arguments), c.expected) << c.pattern;
}

TEST(CrossAppLinkButtonsTest, MoreThanSixMainItemsGroupTheLinksUnderMoreTools)
{
    QAction quietlamp("Quiet-lamp");
    QAction namewarden("Name warden");
    const std::vector<TCrossAppLinkButton> links{{&quietlamp, siButtonBarQuietlamp},
                                                 {&namewarden, siButtonBarEmailScan}};
    // Four main items plus two links fit in six slots. Five plus two would make seven, so the
    // links go into one "More Tools" group, and the count stays at six either way.
    for (const int mainItems : {4, 5}) {
        SCOPED_TRACE(mainItems);
        TKorvexButtonBarMainItems items;
        for (int i = 0; i < mainItems; ++i)
            items.Add()->Caption = "item " + std::to_string(i);
        // Called twice to check that repeated calls do not add the links again.
        AddCrossAppLinkButtons(items, links);
        // Showing the window again must not add anything.
        AddCrossAppLinkButtons(items, links);

        const bool grouped = mainItems == 5;
        ASSERT_EQ(items.Count(), 6);
        const TKorvexButtonBarItems* holder = nullptr;
        if (grouped) {
            const TKorvexButtonBarMainItem* group = items.Items(5);
            EXPECT_EQ(group->Caption, "More Tools");
            EXPECT_EQ(group->Icon, siButtonBarAdvancedTools);
            // The group only holds the links and has no action of its own.
            EXPECT_EQ(group->Action(), nullptr);
            holder = &group->Items;
            ASSERT_EQ(holder->Count(), 2);
        }
        const TKorvexButtonBarItem* first = grouped ? holder->Items(0) : items.Items(4);
        const TKorvexButtonBarItem* second = grouped ? holder->Items(1) : items.Items(5);
        EXPECT_EQ(first->Action(), &quietlamp);
        EXPECT_EQ(first->Caption, "Quiet-lamp");
        EXPECT_EQ(first->Icon, siButtonBarQuietlamp);
        EXPECT_EQ(second->Action(), &namewarden);
        EXPECT_EQ(second->Caption, "Name warden");
        EXPECT_EQ(second->Icon, siButtonBarEmailScan);
    }
}

TEST(QuietlampCheckTest, SplitsTextIntoLinesAsAStringListDoes)
{
    // "\r\n", a lone "\r" and "\n" each end a line; a final line break adds no empty line, but a
    // lone "\n" still gives one empty line.
    const std::map<std::string, std::vector<std::string>> cases{
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitTextLines(text), lines) << text;
}

TEST(QuietlampCheckTest, AddsUpOnlyTheImmunizersTheLibraryCouldMeasure)
{
    std::vector<std::int32_t> asked;
    const TQuietlampTotals totals =
        SumQuietlampChecks("one\r\ntwo\r\nthree\r\n", [&asked](std::int32_t index, std::int32_t& total, std::int32_t& active) {
            asked.push_back(index);
            total = 10 * (index + 1);
            active = index + 1;
            return index != 1;
        });
    EXPECT_EQ(asked, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(totals, (TQuietlampTotals{4, 40}));
}

TEST(QuietlampCheckTest, ResultTexts)
{
    // Progress is active over total, 3/4 = 0.75.
    const TQuietlampResultView view = QuietlampResultView({3, 4});
    EXPECT_TRUE(view.HasTotals);
    EXPECT_DOUBLE_EQ(view.Progress, 0.75);
    EXPECT_EQ(view.ActiveLabel, "Active number of available settings to reduce telemetry");
    EXPECT_EQ(view.ActiveValue, "3 settings");
    EXPECT_EQ(view.TotalLabel, "Total number of available settings to reduce telemetry");
    EXPECT_EQ(view.TotalValue, "4 settings");
    EXPECT_EQ(view.StatusSubTitle, "3 of 4 protected");

    // Zero totals clear HasTotals and the subtitle, but the value rows still show the zeros.
    const TQuietlampResultView nothing = QuietlampResultView({0, 0});
    EXPECT_FALSE(nothing.HasTotals);
    EXPECT_EQ(nothing.ActiveValue, "0 settings") << "the rows say what was measured";
    EXPECT_EQ(nothing.TotalValue, "0 settings");
    EXPECT_TRUE(nothing.StatusSubTitle.empty());
}

TEST(QuietlampCheckTest, RunsAgainstTheLibraryAndGivesUpOnAnyFailure)
{
    struct Case {
        const char* name;
        QuietlampStub variant;
        std::optional<std::string> database;
        std::optional<TQuietlampTotals> expected;
    };
    // In "complete" the line with "fail" is skipped, so the sums are active 2+4=6 and total 5+4=9.
    // An empty database and a missing check export both still give zero totals. An incomplete
    // library, a missing database or a null library give no result at all.
    const Case cases[] = {
        {"complete", QuietlampStub::Complete, "a;5;2\nb;3;fail\nc;4;4", TQuietlampTotals{6, 9}},
        {"no lines", QuietlampStub::Complete, "", TQuietlampTotals{0, 0}},
        {"no check export", QuietlampStub::WithoutCheck, "a;5;2", TQuietlampTotals{0, 0}},
        {"incomplete library", QuietlampStub::WithoutRequired, "a;5;2", std::nullopt},
        {"no database", QuietlampStub::Complete, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string path = InstallQuietlampStub(c.variant, folder.path().string() + "/");
        // The source lambda returns c.database as it stands, including nullopt for the case with
        // no database.
        auto library = CreateLibraryAPI<TQuietlampLibrary>(path, 0, [&c] { return c.database; });
        EXPECT_EQ(RunQuietlampCheck(library.get()), c.expected);
    }
    EXPECT_EQ(RunQuietlampCheck(nullptr), std::nullopt);
}

TEST(NamewardenCheckTest, JoinsTitlesQuotingWhereNeeded)
{
    // Only items containing a comma, a quote or a line break are quoted, with inner quotes
    // doubled; a plain space, as in "Big Site", needs no quoting.
    const std::map<std::vector<std::string>, std::string> cases{
        {{}, ""},
        {{"Adobe"}, "Adobe"},
        {{"Adobe", "Big Site"}, "Adobe,Big Site"},
        {{"a,b", "say \"hi\"", "line\nbreak"}, "\"a,b\",\"say \"\"hi\"\"\",\"line\nbreak\""},
    };
    for (const auto& [items, text] : cases)
        EXPECT_EQ(JoinDelimitedText(items), text) << text;
}

TEST(NamewardenCheckTest, ResultTexts)
{
    struct Case {
        std::int32_t queryResult;
        std::vector<std::string> titles;
        TNamewardenResultView expected;
    };
    const std::string failed = "The check for breaches failed. Use Name warden to check this account.";
    // Code 1 fills the wheel in the status view, and code 2 empties it and reports the title
    // count. Codes 4 and 6 both fail, and a failure drops any titles it was given.
    const Case cases[] = {
        {1, {}, {"Logon clean", {}, "No breaches found. Use Name warden to regularly check this and more accounts.", "", 1.0, "No breaches found"}},
        {2, {"Adobe", "Big Site"}, {"Breaches found!", {}, "Breaches found! Use Name warden for details.", "Adobe,Big Site", 0.0, "2 breaches found"}},
        // A failure empties the ring and says so in the row and on the status button, whose
        // progress it does not claim to know.
        {4, {"Adobe"}, {"Failed", 0.0, failed, "", {}, "Check failed"}},
        {6, {}, {"Failed", 0.0, failed, "", {}, "Check failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queryResult);
        const TNamewardenCheckResult result = NamewardenCheckResult(c.queryResult, c.titles);
        const TNamewardenResultView view = NamewardenResultView(result);
        EXPECT_EQ(view.WheelSubTitle, c.expected.WheelSubTitle);
        EXPECT_EQ(view.WheelProgress, c.expected.WheelProgress);
        EXPECT_EQ(view.ResultLabel, c.expected.ResultLabel);
        EXPECT_EQ(view.ResultValue, c.expected.ResultValue);
        EXPECT_EQ(view.StatusProgress, c.expected.StatusProgress);
        EXPECT_EQ(view.StatusSubTitle, c.expected.StatusSubTitle);
    }
}

class NamewardenCheckThreadedTest : public OnlineServicesFixture {
protected:
    // The breach-query spacing is reset on both sides of each test, so spacing left by one test
    // cannot hold up the next.
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        ResetBreachQuerySpacing();
    }
    void TearDown() override
    {
        ResetBreachQuerySpacing();
        OnlineServicesFixture::TearDown();
    }
};

TEST_F(NamewardenCheckThreadedTest, AsksTheMakersServiceAndReadsTheTitles)
{
    testsupport::LoopbackServer server([](const testsupport::RecordedRequest&) {
        // The second title contains a comma, so it comes back quoted; Count counts the entries in
        // the reply.
        return testsupport::HttpReply(200, "OK", R"([{"Name":"A","Title":"Adobe"},{"Name":"B","Title":"Big, Site"}])");
    });
    useServer(server);
    config.BreachSalt = "salt";
    SetWebServicesConfigForTesting(config);

    const TNamewardenCheckResult result = RunNamewardenCheck("someone@example.com", {});
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Titles, "Adobe,\"Big, Site\"");
    EXPECT_EQ(result.Count, 2);
    // Exactly one request reaches the server per check.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(NamewardenCheckThreadedTest, AFailedQueryIsAResultWithoutSuccess)
{
    // No salt is configured: the query refuses to send anything.
    testsupport::LoopbackServer server([](const testsupport::RecordedRequest&) {
        return testsupport::HttpReply(404, "Not Found", "");
    });
    useServer(server);
    const TNamewardenCheckResult result = RunNamewardenCheck("someone@example.com", {});
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(server.Requests().empty());
}

// Records each start and can be told to refuse. arguments starts as "untouched", so an empty list
// afterwards proves start was called with no arguments.
class RecordingLauncher : public platform::IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        started.push_back(program);
        this->arguments = arguments;
        if (!succeed)
            error = "refused";
        return succeed;
    }
    bool succeed = true;
    std::vector<std::string> started;
    std::vector<std::string> arguments{"untouched"};
};

using RecordingOpener = testsupport::RecordingUrlOpener;

class InstalledSiblingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is backed by two files in a temporary folder, and URL opening is routed to
        // the recorder until TearDown restores the default.
        registry = platform::MakeFileRegistry({store.file("user"), store.file("machine")});
        platform::SetUrlOpenerForTesting(&opener);
    }
    void TearDown() override { platform::SetUrlOpenerForTesting(nullptr); }

    // Writes the installer's app-path value under the uninstall key that is looked up for the
    // Quietlamp entry.
    void SetAppPath(const platform::RegValue& value)
    {
        ASSERT_TRUE(registry->writeValue(platform::RegRoot::LocalMachine,
                                         std::string(kUninstallKeyPath) + std::string(kQuietlampUninstallKey),
                                         "Inno Setup: App Path", value));
    }

    TempDir store;
    TempDir install;
    std::unique_ptr<platform::IRegistry> registry;
    RecordingOpener opener;
    RecordingLauncher launcher;
};

TEST_F(InstalledSiblingTest, FindsTheProgramThroughItsUninstallEntry)
{
    const std::string program = install.writeFile(std::string(kQuietlampExecutableName), "#!/bin/sh\n");
    const std::string folder = install.path().string();
    std::string backslashed = folder;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case {
        const char* name;
        std::optional<platform::RegValue> value;
        std::string expectedPath;
    };
    // A folder with or without a trailing separator, or with backslashes, leads to the program. A
    // relative folder or a value that is not a string leads to nothing.
    const Case cases[] = {
        {"no entry", std::nullopt, ""},
        {"folder without separator", platform::RegValue::String(folder), program},
        {"folder with separator", platform::RegValue::String(folder + "/"), program},
        {"backslashes", platform::RegValue::String(backslashed), program},
        {"relative folder", platform::RegValue::String("Programs/Quietlamp"), ""},
        {"not a string", platform::RegValue::DWord(7), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is deleted before each case so values from earlier cases are gone; a key that is
        // already missing is acceptable, and only Failed is not.
        ASSERT_NE(registry->deleteKey(platform::RegRoot::LocalMachine, kUninstallKeyPath),
                  platform::RegDeleteResult::Failed);
        if (c.value)
            SetAppPath(*c.value);
        EXPECT_EQ(InnoSetupInstalledExecutablePath(*registry, kQuietlampUninstallKey, kQuietlampExecutableName),
                  c.expectedPath);
        EXPECT_EQ(ExistsInnoSetupInstalledExecutable(*registry, kQuietlampUninstallKey, kQuietlampExecutableName),
                  !c.expectedPath.empty());
    }
    // An entry whose program file is gone counts as not installed.
    SetAppPath(platform::RegValue::String(folder));
    std::filesystem::remove(program);
    EXPECT_FALSE(ExistsInnoSetupInstalledExecutable(*registry, kQuietlampUninstallKey, kQuietlampExecutableName));
}

TEST_F(InstalledSiblingTest, StartsTheInstalledProgramWithoutArguments)
{
    const std::string program = install.writeFile(std::string(kQuietlampExecutableName), "#!/bin/sh\n");
    SetAppPath(platform::RegValue::String(install.path().string()));
    EXPECT_TRUE(RunInnoSetupInstalledExecutable(*registry, launcher, kQuietlampUninstallKey, kQuietlampExecutableName,
                                                "https://web.example/download"));
    EXPECT_EQ(launcher.started, std::vector<std::string>{program});
    EXPECT_TRUE(launcher.arguments.empty());
    EXPECT_TRUE(opener.opened.empty());

    launcher.succeed = false;
    // A failed start answers false and does not fall back to the download page.
    EXPECT_FALSE(RunInnoSetupInstalledExecutable(*registry, launcher, kQuietlampUninstallKey,
                                                 kQuietlampExecutableName, "https://web.example/download"));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(InstalledSiblingTest, WithoutTheProgramTheDownloadPageOpens)
{
    // With no uninstall entry the download URL is opened instead, and that counts as success.
    EXPECT_TRUE(RunInnoSetupInstalledExecutable(*registry, launcher, kQuietlampUninstallKey, kQuietlampExecutableName,
                                                "https://web.example/download"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://web.example/download"});
    // An empty URL and a file URL are both refused without opening anything, so only the first URL
    // was recorded.
    EXPECT_FALSE(RunInnoSetupInstalledExecutable(*registry, launcher, kQuietlampUninstallKey,
                                                 kQuietlampExecutableName, ""));
    EXPECT_FALSE(RunInnoSetupInstalledExecutable(*registry, launcher, kQuietlampUninstallKey,
                                                 kQuietlampExecutableName, "file:///etc/passwd"));
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(launcher.started.empty());
}

} // namespace
