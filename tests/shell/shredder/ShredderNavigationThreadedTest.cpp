// The shredder pages inside the real window's navigation: the home page queues the template
// selection after Apply, once, and never after Cancel, Back (Esc), the Close button or Home.

#include "shell/window/FramesForm.h"
#include "controls/menubar/MenuBar.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"

#include "support/TempDir.h"

#include "ShredderScreensTestSupport.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using shredder_screens_test::RunEventLoopUntil;
using testsupport::TempDir;

class TShredderTestForm : public TKorvex3FramesForm {
public:
    using TKorvex3FramesForm::TKorvex3FramesForm;
    std::string GetAppId() const override { return "Test.Korvex3.Shredder.Navigation"; }
    const TKorvex3FrameClass& GetHomeFrameClass() const override { return TFrameKorvex3Shredder::StaticFrameClass(); }
    void StartUpgradeCheck() override {}
};

class ShredderNavigationThreadedTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        Korvex3UIFrameBaseStartup();
        SelectedTemplateItems().clear();
        a = files.writeFile("a.tmp", "a");
        b = files.writeFile("b.tmp", "b");
        form = std::make_unique<TShredderTestForm>();
        // Never shown (nothing painted): the home page is opened as the first show would.
        home = dynamic_cast<TFrameKorvex3Shredder*>(
            form->OpenFrameByClass(&TFrameKorvex3Shredder::StaticFrameClass(), nullptr, true, nullptr));
        ASSERT_NE(home, nullptr);
        // The templates page is made before it is first opened, so its listing comes from here
        // and never from the user's real profile folders.
        templates = dynamic_cast<TFrameKorvex3ShredderTemplates*>(
            TKorvex3Frame::FrameCache().GetFrame(TFrameKorvex3ShredderTemplates::StaticFrameClass(), form.get()));
        ASSERT_NE(templates, nullptr);
        templates->TemplatesTable()->SetAdminCheck([] { return true; });
        templates->TemplatesTable()->SetListingSource([this] {
            TTemplateListing listing;
            listing.Titles = {"one=One"};
            listing.Counts = {"one=2"};
            listing.Categories = {"one=User"};
            listing.NeedsElevation = {"one=0"};
            listing.ItemsById = {{"one", {a, b}}};
            return listing;
        });
    }
    void TearDown() override
    {
        form.reset();
        Korvex3UIFrameBaseTeardown();
        ShredderEngineFixture::TearDown();
    }
    // Opens the templates page from the home page, waits for its listing and marks the template.
    TFerroxTemplatesTable& OpenTemplatesAndMark()
    {
        TFerroxTemplatesTable& table = *templates->TemplatesTable();
        int shown = 0;
        table.OnListingShown = [&] { ++shown; };
        home->AddMoreAction()->trigger();
        EXPECT_EQ(form->CurrentFrame(), templates);
        EXPECT_TRUE(RunEventLoopUntil([&] { return shown > 0; }));
        table.OnListingShown = nullptr;
        table.CellClicked(table.UserFilesCategory()->Rows[0], 2);
        return table;
    }
    int Queued() { return FerroxController().GetFilesQueued(); }
    bool Marked(TFerroxTemplatesTable& table) { return table.UserFilesCategory()->Rows[0].GetCellChecked(2); }

    TempDir files;
    std::string a;
    std::string b;
    std::unique_ptr<TShredderTestForm> form;
    TFrameKorvex3Shredder* home = nullptr;
    TFrameKorvex3ShredderTemplates* templates = nullptr;
};

TEST_F(ShredderNavigationThreadedTest, EveryWayOutButApplyQueuesNothing)
{
    const std::vector<std::function<void(TFerroxTemplatesTable&)>> waysOut = {
        [](TFerroxTemplatesTable& table) { table.CloseAction()->trigger(); }, // Cancel
        [this](TFerroxTemplatesTable&) { form->Back(); },                     // Esc
        [this](TFerroxTemplatesTable&) { form->CloseFrameWithResult(true); }, // the bar's Close
        [this](TFerroxTemplatesTable&) { form->Home(); },
    };
    for (std::size_t i = 0; i < waysOut.size(); ++i) {
        waysOut[i](OpenTemplatesAndMark());
        EXPECT_EQ(form->CurrentFrame(), home) << i;
        EXPECT_EQ(Queued(), 0) << i;
    }
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
}

TEST_F(ShredderNavigationThreadedTest, ApplyQueuesOnceAndTheResultsPageShowsTheItems)
{
    OpenTemplatesAndMark().ApplyAction()->trigger();
    EXPECT_EQ(form->CurrentFrame(), home);
    EXPECT_EQ(Queued(), 2);
    ASSERT_TRUE(RunEventLoopUntil([&] { return FerroxController().GetProcessedCount() == 2; }));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));

    // Details, then back: the home page is shown after the results page, nothing more is queued.
    home->DetailsAction()->trigger();
    auto* results = dynamic_cast<TFrameKorvex3ShredderResults*>(form->CurrentFrame());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->ResultsTable()->Header().Number(), "2");
    EXPECT_EQ(results->ResultsTable()->ShreddedCategory()->RowCount(), 2);
    form->Back();
    EXPECT_EQ(form->CurrentFrame(), home);
    // Templates again, left with Cancel after the earlier Apply.
    OpenTemplatesAndMark().CloseAction()->trigger();
    EXPECT_EQ(Queued(), 2);
}

// A look at a template's files is part of choosing: coming back (Esc or the bar's Close) finds
// the marks as they were, and Apply queues them. A new visit from the home page starts unmarked.
TEST_F(ShredderNavigationThreadedTest, MarksSurviveALookAtATemplatesFiles)
{
    int listed = 0;
    const std::vector<std::function<void()>> waysBack = {
        [this] { form->Back(); },
        [this] { form->CloseFrameWithResult(true); },
    };
    for (std::size_t i = 0; i < waysBack.size(); ++i) {
        TFerroxTemplatesTable& table = OpenTemplatesAndMark();
        ASSERT_TRUE(Marked(table)) << i;
        table.OnListingShown = [&] { ++listed; };
        table.CellClicked(table.UserFilesCategory()->Rows[0], 0); // the title: its files
        ASSERT_NE(dynamic_cast<TFrameKorvex3ShredderTemplateFiles*>(form->CurrentFrame()), nullptr) << i;
        waysBack[i]();
        ASSERT_EQ(form->CurrentFrame(), templates) << i;
        EXPECT_FALSE(table.Loading()) << i;
        ASSERT_NE(table.UserFilesCategory(), nullptr) << i;
        EXPECT_TRUE(Marked(table)) << i;
        table.OnListingShown = nullptr;
        form->Home();
    }
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(Queued(), 0);

    // Files, then Home, then templates anew: unmarked.
    TFerroxTemplatesTable& table = OpenTemplatesAndMark();
    table.CellClicked(table.UserFilesCategory()->Rows[0], 0);
    form->Home();
    int shown = 0;
    table.OnListingShown = [&] { ++shown; };
    home->AddMoreAction()->trigger();
    ASSERT_TRUE(RunEventLoopUntil([&] { return shown > 0; }));
    table.OnListingShown = nullptr;
    EXPECT_FALSE(Marked(table));

    // Marked, files, back, Apply: queued.
    table.CellClicked(table.UserFilesCategory()->Rows[0], 2);
    table.CellClicked(table.UserFilesCategory()->Rows[0], 0);
    form->Back();
    table.ApplyAction()->trigger();
    EXPECT_EQ(form->CurrentFrame(), home);
    EXPECT_EQ(Queued(), 2);
}

// A page opened while the menu bar holds the keyboard (its entry was clicked) takes the keyboard:
// the arrows then move on the page, not along the menu bar.
TEST_F(ShredderNavigationThreadedTest, APageOpenedFromTheMenuBarTakesTheKeyboard)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_NE(form->MenuBar(), nullptr);
    form->MenuBar()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(RunEventLoopUntil([&] { return form->MenuBar()->hasFocus(); }));
    home->AddMoreAction()->trigger();
    ASSERT_EQ(form->CurrentFrame(), templates);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(templates->isAncestorOf(focused)) << focused->metaObject()->className();
}

} // namespace
