/*
 * Checks the shredder main window form: the names it takes from the branding record at run time,
 * its answers about the product, and when dropped files or files from the command line reach its
 * home page. A test subclass makes the home page a recording frame whose ProcessFiles appends to
 * the file-scope processedFiles, so each file test clears that vector first and then compares what
 * arrived. Dropped files that come before the first show are lost, while queued ones are held
 * until it.
 */
#include "shell/shredder/ShredderWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/program/Branding.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/program/RuntimeNames.h"

namespace {

// A home page that only records the files it is handed.
std::vector<std::string> processedFiles;
class TRecordingHomeFrame : public TKorvex3Frame {
    KORVEX3_FRAME(TRecordingHomeFrame, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
    // Answers true so the frame class counts as one that takes files; ProcessFiles keeps the order
    // it is given.
    static bool ClassHandlesFiles() { return true; }
    void ProcessFiles(std::vector<std::string> fileNames) override
    {
        processedFiles.insert(processedFiles.end(), fileNames.begin(), fileNames.end());
    }
};

// Opens the protected FormDropFiles to the tests and swaps the home page for the recording frame.
class TTestShredderForm : public TFormKorvex3Shredder {
public:
    using TFormKorvex3Shredder::FormDropFiles;
    const TKorvex3FrameClass& GetHomeFrameClass() const override { return TRecordingHomeFrame::StaticFrameClass(); }
};

TEST(ShredderUIFormTest, RunTimeNamesAnswerFromTheBrandingRecordWhenAsked)
{
    BrandingNamesAndStyleFileStartup();
    EXPECT_EQ(RuntimeVendorName(), "Pellmarsh Ltd.");
    EXPECT_EQ(RuntimeApplicationName(), "Korvex Zandrel");
    // The main body renames the product after the module start-up: later queries see it.
    Korvex3Branding().DisplayName = "Korvex Ferrox";
    Korvex3Branding().CompanyName = "Other Ltd.";
    EXPECT_EQ(RuntimeApplicationName(), "Korvex Ferrox");
    EXPECT_EQ(RuntimeVendorName(), "Other Ltd.");

    // Teardown empties the runtime names but puts the record's fields back to their start-up
    // values, and both are checked.
    BrandingNamesAndStyleFileTeardown();
    EXPECT_EQ(RuntimeApplicationName(), "");
    EXPECT_EQ(RuntimeVendorName(), "");
    EXPECT_EQ(Korvex3Branding().DisplayName, "Korvex Zandrel");
    EXPECT_EQ(Korvex3Branding().CompanyName, "Pellmarsh Ltd.");
}

TEST(ShredderUIFormTest, AnswersTheProductQuestions)
{
    TFormKorvex3Shredder form;
    EXPECT_EQ(form.GetAppId(), "Pellmarsh.Korvex3.Shredder");
    EXPECT_EQ(form.GetAppId(), TFormKorvex3Shredder::kAppId);
    EXPECT_EQ(form.GetHomeFrameClass().Name, "TFrameKorvex3Shredder");
    EXPECT_EQ(form.GetProductDisplayName(), "Korvex Ferrox");
    std::string forum;
    ASSERT_TRUE(form.GetSupportForumURL(forum));
    // The prefix check is rfind at position 0; the suffix "/forums/korvex-ferrox/" is 8 + 13 + 1 =
    // 22 characters, hence size() - 22.
    EXPECT_EQ(forum.rfind("https://", 0), 0u) << forum;
    EXPECT_EQ(forum.substr(forum.size() - 22), "/forums/korvex-ferrox/") << forum;

    // Read fresh at each call.
    auto& autoCheck = KorvexPravelSettings().Ferrox->AutoCheck;
    // Flipping the setting after the form exists changes the answer, so the form does not cache it
    // when it is built.
    ASSERT_TRUE(autoCheck.SetValue(true));
    EXPECT_TRUE(form.GetAutoCheckForUpdates());
    ASSERT_TRUE(autoCheck.SetValue(false));
    EXPECT_FALSE(form.GetAutoCheckForUpdates());
}

TEST(ShredderUIFormTest, DroppedFilesReachTheHomePageOnlyAfterTheFirstShow)
{
    processedFiles.clear();
    TTestShredderForm form;
    form.FormDropFiles({"/tmp/early.bin"});
    // Dropped before the first show: discarded, not held, since only the three later names show up
    // below.
    EXPECT_TRUE(processedFiles.empty());

    form.show();
    // Lets the work that the first show leaves to the event loop run, which gives the form its
    // home frame.
    QApplication::processEvents();
    ASSERT_NE(form.HomeFrame(), nullptr);
    form.FormDropFiles({"/tmp/b.bin", "/tmp/a.bin", "/tmp/c d.bin"});
    // Drop order is kept (b before a), and the space in a name passes through unchanged.
    EXPECT_EQ(processedFiles, (std::vector<std::string>{"/tmp/b.bin", "/tmp/a.bin", "/tmp/c d.bin"}));
}

} // namespace

namespace {

// Names from the command line wait for the window, then reach the home page as their bytes and
// in order; later ones go at once.
TEST(ShredderUIFormTest, CommandLineFilesWaitForTheFirstShowThenGoToTheHomePage)
{
    processedFiles.clear();
    TTestShredderForm form;
    form.QueueFiles({"/tmp/doc-\xE9t\xE9.txt", "/tmp/a\nb"});
    // Unlike dropped files, queued names are held until the form is shown.
    EXPECT_TRUE(processedFiles.empty());

    form.show();
    QApplication::processEvents();
    // Names with byte escapes and an embedded newline come out byte for byte as they went in.
    EXPECT_EQ(processedFiles, (std::vector<std::string>{"/tmp/doc-\xE9t\xE9.txt", "/tmp/a\nb"}));
    form.QueueFiles({"/tmp/later"});
    // Once shown, QueueFiles hands names on at once, with no event processing; a size of 3 shows
    // the earlier two were not sent again.
    EXPECT_EQ(processedFiles.back(), "/tmp/later");
    EXPECT_EQ(processedFiles.size(), 3u);
}

} // namespace
