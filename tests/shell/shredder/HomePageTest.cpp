/*
 * Tests the shredder home page's plain helpers and its real file dialog. Table-driven cases check
 * the counter text, the inner ring's share, how names are queued and which folder the dialog
 * starts in, using fixed values and lambdas in place of the engine and file system. The fixture
 * then opens the real dialog with a temporary program folder, a temporary home and an empty
 * remembered folder. It drives the dialog from a zero-delay timer that fires inside the modal
 * loop. SetUp changes the process's current folder, program file name and a stored setting, and
 * TearDown puts them back.
 */
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ShredFileDialog.h"

#include "foundation/settings/UserSettings.h"
#include "platform/AppPaths.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Only the category matters to the counter tests, so the item is fixed and the reason is empty.
TResultRow Row(TResultCategory category) { return {"file:///x", category, ""}; }

TEST(ShredderCountersTest, CounterFollowsTheReportOrTheResultsWhenNoTotalIsGiven)
{
    // Two shredded rows, one failed and one queued make four rows in all. Case four expects 2/4:
    // the two Shredded rows over all four rows.
    const std::vector<TResultRow> results = {Row(TResultCategory::Shredded), Row(TResultCategory::Failed),
                                             Row(TResultCategory::Shredded), Row(TResultCategory::Queued)};
    struct Case {
        int total;
        int shredded;
        std::vector<TResultRow> results;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, {}, "0/0"},
        {4, 3, results, "3/4"},      // a report's numbers win over the status list
        {1, 0, {}, "0/1"},           // queued, nothing processed yet
        {0, 0, results, "2/4"},      // no total: processed items, the shredded ones done
        {0, 9, results, "2/4"},      // and the shredded figure is not used either
    };
    // The cases carry no labels, so the streamed total and shredded figures identify a failing
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(ShredderCounterText(ShredderDisplayCounts(c.total, c.shredded, c.results)), c.text)
            << c.total << " " << c.shredded;
}

TEST(ShredderCountersTest, InnerRingIsTheShareNotFailedAndNeverDividesByZero)
{
    // The expected values are (total - failed) / total, so 4 and 1 give 0.75 and 2 and 2 give 0.0.
    // A zero total gives 1.0 whatever the failed count, so nothing divides by zero.
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(4, 1), 0.75);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(4, 0), 1.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(2, 2), 0.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(0, 3), 1.0);
}

TEST(ShredderQueueingTest, WholeListGoesInOneCallInOrder)
{
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> errors;
    const std::vector<std::string> names = {"/t/c", "/t/a", "/t/b"};
    // The add callback records each list and accepts it. The test expects exactly one call,
    // holding all three names in the given order, unsorted.
    const auto refused = QueueShredderNames(
        names, [&](const std::vector<std::string>& list) { calls.push_back(list); return true; },
        [&](const std::string& text) { errors.push_back(text); });
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(calls, std::vector<std::vector<std::string>>{names});
}

TEST(ShredderQueueingTest, ANameThatCannotBeQueuedIsLoggedAndTheOthersGoOn)
{
    std::vector<std::string> queued;
    std::vector<std::string> errors;
    // The callback refuses any list holding /t/bad. The expected errors show the whole list
    // failing first, logged with each name followed by a newline. The names are then tried one by
    // one: /t/a and /t/c are accepted, and /t/bad is logged again and returned as refused.
    const auto refused = QueueShredderNames(
        {"/t/a", "/t/bad", "/t/c"},
        [&](const std::vector<std::string>& list) {
            for (const auto& name : list)
                if (name == "/t/bad")
                    return false;
            queued.insert(queued.end(), list.begin(), list.end());
            return true;
        },
        [&](const std::string& text) { errors.push_back(text); });
    EXPECT_EQ(queued, (std::vector<std::string>{"/t/a", "/t/c"}));
    EXPECT_EQ(refused, std::vector<std::string>{"/t/bad"});
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to add file \"/t/a\n/t/bad\n/t/c\n\" to the file scanner.",
                                                "Unable to add file \"/t/bad\n\" to the file scanner."}));
}

TEST(ShredderQueueingTest, NothingToQueueMakesNoCall)
{
    int calls = 0;
    // The comma expression counts the call and still returns true. An empty list must return no
    // refusals without calling the callback at all.
    EXPECT_TRUE(QueueShredderNames({}, [&](const std::vector<std::string>&) { return ++calls, true; },
                                   [](const std::string&) {})
                    .empty());
    EXPECT_EQ(calls, 0);
}

TEST(ShredderDialogFolderTest, TheRememberedFolderOrHomeButNeverTheProgramsFolder)
{
    // The set stands in for the file system: only these paths exist as folders, so
    // "/home/ann/gone" acts as a removed folder.
    const std::set<std::string> folders = {"/home/ann", "/home/ann/docs", "/opt/korvex", "/opt/korvex/help",
                                           "/opt/korvexdata", "/"};
    const auto isFolder = [&folders](const std::string& path) { return folders.count(path) != 0; };
    // Each case gives the remembered folder, home, program folder and expected start.
    // "/opt/korvexdata" shows that containment goes by whole path parts, not a shared prefix. A
    // home inside the program folder, or no home at all, falls back to "/".
    const struct {
        const char* remembered;
        const char* home;
        const char* program;
        const char* start;
    } cases[] = {
        {"", "/home/ann", "/opt/korvex", "/home/ann"},                      // the first time
        {"/home/ann/docs", "/home/ann", "/opt/korvex", "/home/ann/docs"},   // where the user was last
        {"/home/ann/gone", "/home/ann", "/opt/korvex", "/home/ann"},        // a folder since removed
        {"/opt/korvex", "/home/ann", "/opt/korvex", "/home/ann"},           // the program's own folder
        {"/opt/korvex/help", "/home/ann", "/opt/korvex", "/home/ann"},      // or one inside it
        {"/opt/korvexdata", "/home/ann", "/opt/korvex", "/opt/korvexdata"}, // a neighbour is fine
        {"", "/opt/korvex", "/opt/korvex", "/"},                            // a program kept in home
        {"", "", "/opt/korvex", "/"},                                       // no home at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShredderDialogStartFolder(c.remembered, c.home, c.program, isFolder), c.start)
            << c.remembered << " | " << c.home;
    // A folder counts as inside itself, and every path is inside "/". "/ab" is not inside "/a",
    // and an empty parent contains nothing.
    EXPECT_TRUE(IsInsideFolder("/a/b", "/a"));
    EXPECT_TRUE(IsInsideFolder("/a", "/a"));
    EXPECT_TRUE(IsInsideFolder("/a", "/"));
    EXPECT_FALSE(IsInsideFolder("/ab", "/a"));
    EXPECT_FALSE(IsInsideFolder("/a", ""));
}

// The real dialog, opened the way the page opens it, with the start-up's current folder (the
// program's), a home and a settings store of the test's own.
class ShredderFileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path() / "program");
        std::filesystem::create_directories(root.path() / "home" / "docs");
        // canonical resolves any symlink in the temp path, so the expected strings match the
        // folders the dialog reports.
        programFolder = std::filesystem::canonical(root.path() / "program").string();
        home = std::filesystem::canonical(root.path() / "home").string();
        root.writeFile("program/Korvex3Shredder", "the program");
        // The program file marks this folder as the program's own. The current folder is then
        // moved there, and the dialog must not start in it.
        platform::SetProgramFileNameForTesting(programFolder + "/Korvex3Shredder");
        oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(programFolder);
        // An empty remembered folder makes each test start as a first run. TearDown empties it
        // again so later tests start the same way.
        ASSERT_TRUE(KorvexPravelSettings().Ferrox->LastFileFolder.SetValue(""));
    }
    void TearDown() override
    {
        std::filesystem::current_path(oldFolder);
        platform::SetProgramFileNameForTesting("");
        (void)KorvexPravelSettings().Ferrox->LastFileFolder.SetValue("");
    }

    // The timer callback fills this in while the dialog is open.
    struct Seen {
        std::string folder;
        std::string selection;
    };
    // Opens the dialog; once it shows, notes where it is and what is selected, then picks CHOSEN
    // (accepted) or cancels when CHOSEN is empty.
    std::optional<std::vector<std::string>> open(Seen& seen, const std::string& chosen = {})
    {
        // ChooseFilesToShred blocks in the dialog's modal loop, so this timer runs once the dialog
        // is active. Capturing seen by reference holds because open returns only after the dialog
        // closes.
        QTimer::singleShot(0, [&seen, chosen] {
            auto* dialog = dynamic_cast<TShredFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            // The folder and selection are read only after the listing has finished.
            EXPECT_TRUE(dialog->WaitUntilListed(10000));
            seen.folder = dialog->Folder();
            seen.selection = std::to_string(dialog->View()->selectionModel()->selectedRows().size()) + " selected";
            if (chosen.empty()) {
                dialog->reject();
                return;
            }
            // The dialog moves to the chosen file's parent and waits for that listing. It then
            // selects the text after the last slash, e.g. "secret.txt" from
            // ".../home/docs/secret.txt".
            dialog->SetFolder(ParentFolder(chosen));
            EXPECT_TRUE(dialog->WaitUntilListed(10000));
            EXPECT_TRUE(dialog->SelectName(chosen.substr(chosen.rfind('/') + 1))) << chosen;
            dialog->View()->setFocus();
            dialog->accept(); // the dialog's Open button
        });
        // One asks for a single file. A cancel yields nullopt; otherwise the result holds the
        // chosen names.
        return ChooseFilesToShred(nullptr, TShredderFileChoice::One);
    }

    testsupport::TempDir root;
    std::string programFolder;
    std::string home;
    std::filesystem::path oldFolder;
    // Declared after root, so root's path exists when HOME is pointed at the temp home for the
    // fixture's lifetime.
    testsupport::ScopedVariable homeVariable{"HOME", (root.path() / "home").string()};
};

TEST_F(ShredderFileDialogTest, OpensAtHomeFirstThenWhereTheUserLastChoseFiles)
{
    Seen first;
    EXPECT_EQ(open(first), std::nullopt) << "a cancelled dialog chooses nothing";
    EXPECT_EQ(first.folder, home) << "not the current folder, which is the program's";
    EXPECT_EQ(first.selection, "0 selected") << "nothing offered pre-selected";
    EXPECT_EQ(KorvexPravelSettings().Ferrox->LastFileFolder.GetValue(), "") << "a cancel remembers nothing";

    const std::string secret = root.writeFile("home/docs/secret.txt", "s");
    Seen second;
    const auto chosen = open(second, secret);
    ASSERT_TRUE(chosen);
    // The chosen name comes back canonical, so the expectation resolves the written path the same
    // way.
    EXPECT_EQ(*chosen, std::vector<std::string>{std::filesystem::canonical(secret).string()});
    // Accepting a file stores its folder. The third open starts there, still with nothing
    // pre-selected.
    EXPECT_EQ(KorvexPravelSettings().Ferrox->LastFileFolder.GetValue(), home + "/docs");

    Seen third;
    (void)open(third);
    EXPECT_EQ(third.folder, home + "/docs");
    EXPECT_EQ(third.selection, "0 selected");
}

TEST_F(ShredderFileDialogTest, ARememberedFolderThatIsGoneOrTheProgramsOwnGivesWayToHome)
{
    // These are a missing folder, the program folder, and the program folder spelled with a
    // trailing "/.". All three must give way to home.
    for (const std::string& remembered : {home + "/removed", programFolder, programFolder + "/."}) {
        ASSERT_TRUE(KorvexPravelSettings().Ferrox->LastFileFolder.SetValue(remembered));
        Seen seen;
        (void)open(seen);
        EXPECT_EQ(seen.folder, home) << remembered;
    }
}

} // namespace
