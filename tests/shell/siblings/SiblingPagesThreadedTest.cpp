/*
 * Drives the two sibling pages through their background checks: one reads the settings library,
 * the other asks the breach service, and both report back through the Qt dispatcher the fixture
 * installs. The fixture registers both links in a fixed order, so link 0 is the Quietlamp page and
 * link 1 the Namewarden page. CreatePages makes their frames and status buttons on one panel.
 * Tests then pump the event loop with RunEventsUntil until each wheel stops ticking, and read the
 * wheel, the table rows and the status button. A second suite repeats the set-up through a whole
 * TLinkTestForm.
 */
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/QuietlampPage.h"

#include <algorithm>
#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "foundation/online/BreachQuery.h"
#include "platform/AppPaths.h"
#include "shell/window/FramesForm.h"
#include "shell/QtUiDispatcher.h"
#include "shell/siblings/QuietlampLibrary.h"
#include "support/TempDir.h"
#include "tests/foundation/online/OnlineServicesFixture.h"
#include "tests/shell/siblings/SiblingLinksTestWindow.h"
#include "tests/shell/siblings/QuietlampStubSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

// Two breach records: the page lists their Title fields joined by a comma and counts two breaches.
constexpr const char* kTwoBreaches = R"([{"Name":"A","Title":"Adobe"},{"Name":"B","Title":"Big Site"}])";

// Runs the event loop until DONE holds; false when it did not within the limit.
bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    // The deadline is fixed once, so the limit covers the whole wait however many rounds it takes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // DONE is tested before each round, so a condition that already holds returns true without
    // pumping any events; false comes only once the deadline has passed with DONE still unmet.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Each round handles events for at most 20 ms and then sleeps 2 ms before DONE is read
        // again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// How many entries of the bar (at the top or in a group) run ACTION.
int EntriesFor(TKorvexPravelButtonBar& bar, const QAction* action)
{
    int count = 0;
    // Top-level items and the items inside each group are both counted, so an action listed twice
    // anywhere gives 2, which the window test uses to catch doubled entries.
    for (int i = 0; i < bar.MenuItems().Count(); ++i) {
        const TKorvexButtonBarMainItem* item = bar.MenuItems().Items(i);
        count += item->Action() == action ? 1 : 0;
        for (int j = 0; j < item->Items.Count(); ++j)
            count += item->Items.Items(j)->Action() == action ? 1 : 0;
    }
    return count;
}

// The sibling pages of a window: the program folder with the stand-in library (or without it),
// the Qt dispatcher for the checks' reports, and the breach service on a loopback server.
class CrossAppLinkPageThreadedTest : public OnlineServicesFixture {
protected:
    void SetUp() override
    {
        OnlineServicesFixture::SetUp();
        // Called in SetUp and TearDown alike, so no test inherits what another test left there.
        ResetBreachQuerySpacing();
        config.BreachSalt = "salt";
        SetWebServicesConfigForTesting(config);
        // Installed before the links are registered and the pages made, so every check created
        // later finds it.
        SetUiDispatcher(dispatcher);
        Korvex3UIFrameBaseStartup();
        Korvex3CrossAppLinksBaseStartup();
        QuietlampAPIStartup();
        // The program file lies in the temporary folder, so the library is whatever a test
        // installs under that folder; a test that installs nothing runs without it.
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        // Fixed text as the database source, so the check does not depend on the machine it runs
        // on.
        SetQuietlampDatabaseSource([] { return std::optional<std::string>("a;5;2\nb;3;fail\nc;4;4"); });
        // This order gives the indexes that QuietlampPage and NamewardenPage read: 0 and 1.
        RegisterCrossAppLink<TFrameCrossAppLinkQuietlamp>();
        RegisterCrossAppLink<TFrameCrossAppLinkNamewarden>();
    }

    void TearDown() override
    {
        // The window goes first, taking the pages and their running checks with it, before the
        // link registry and the library are torn down beneath them.
        window.reset();
        Korvex3CrossAppLinksBaseTeardown();
        QuietlampAPITeardown();
        platform::SetProgramFileNameForTesting("");
        Korvex3UIFrameBaseTeardown();
        ResetBreachQuerySpacing();
        OnlineServicesFixture::TearDown();
    }

    // Makes the pages as the window does at its first show, with every status button on PANEL.
    void CreatePages()
    {
        // Each frame is created with the fixture's window as parent, so resetting the window
        // destroys the pages.
        CreateCrossAppLinkFrames(*panel, [this](const TKorvex3FrameClass& frameClass) {
            return frameClass.Create(window.get());
        });
    }

    TFrameCrossAppLinkQuietlamp* QuietlampPage() const
    {
        // The cast rests on the registration order in SetUp; the link's frame reads null once its
        // page is destroyed, so callers make the pages first.
        return static_cast<TFrameCrossAppLinkQuietlamp*>(CrossAppLinks().at(0)->Frame.data());
    }
    TFrameCrossAppLinkNamewarden* NamewardenPage() const
    {
        return static_cast<TFrameCrossAppLinkNamewarden*>(CrossAppLinks().at(1)->Frame.data());
    }

    // Declared first, so it is destroyed last, after the window and its pages.
    std::shared_ptr<TQtUiDispatcher> dispatcher = std::make_shared<TQtUiDispatcher>();
    testsupport::TempDir program;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window through Qt parenting and destroyed with it; declared after the window,
    // so the window exists when the panel is built.
    TKorvexPravelStatusButtonPanel* panel = new TKorvexPravelStatusButtonPanel(window.get());
};

TEST_F(CrossAppLinkPageThreadedTest, TheChecksReportIntoThePagesAndTheirStatusButtons)
{
    // Installs the complete library in the x64 folder of the program folder, so the Quietlamp
    // check finds it and runs.
    InstallQuietlampStub(QuietlampStub::Complete, program.path().string() + "/x64/");
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(200, "OK", kTwoBreaches); });
    useServer(server);
    // Handed over again after useServer, so the breach check addresses this loopback server.
    SetWebServicesConfigForTesting(config);

    // The window's show set-up again: nothing new.
    RegisterCrossAppLink<TFrameCrossAppLinkQuietlamp>();
    CreatePages();
    CreatePages();
    // Two links and two buttons despite the repeated registration and creation; the single server
    // request checked at the end shows that no second check started either.
    ASSERT_EQ(CrossAppLinks().size(), 2u);
    ASSERT_EQ(panel->StatusButtonCount(), 2);
    TFrameCrossAppLinkQuietlamp* quietlamp = QuietlampPage();
    TFrameCrossAppLinkNamewarden* namewarden = NamewardenPage();
    ASSERT_NE(quietlamp, nullptr);
    ASSERT_NE(namewarden, nullptr);
    // Here the check has already started when CreatePages returns, unlike in the window, where the
    // checks wait for the first frame.
    EXPECT_TRUE(quietlamp->CheckStarted());
    EXPECT_EQ(quietlamp->StatusButton, panel->GetStatusButton(0));
    EXPECT_EQ(panel->GetStatusButton(1)->StatusTitle(), "Name warden");

    // A wheel ticks while its check runs; tmStatus on both means both reports arrived and were
    // drawn.
    ASSERT_TRUE(RunEventsUntil([&] {
        return quietlamp->Wheel()->TickMode() == tmStatus && namewarden->Wheel()->TickMode() == tmStatus;
    }));

    EXPECT_EQ(quietlamp->Wheel()->Title(), "Quiet-lamp");
    EXPECT_EQ(quietlamp->Wheel()->SubTitle(), "Protection Level");
    // The status button checked below shows the same 6/9, so the wheel and the button take one
    // result.
    EXPECT_DOUBLE_EQ(quietlamp->Wheel()->OuterProgress(), 6.0 / 9.0);
    const std::string quietlampRows = quietlamp->BottomTable()->AsText();
    EXPECT_NE(quietlampRows.find("Active number of available settings to reduce telemetry"), std::string::npos);
    EXPECT_NE(quietlampRows.find("6 settings"), std::string::npos) << quietlampRows;
    EXPECT_NE(quietlampRows.find("9 settings"), std::string::npos) << quietlampRows;
    EXPECT_EQ(panel->GetStatusButton(0)->SubTitle(), "6 of 9 protected");
    EXPECT_DOUBLE_EQ(panel->GetStatusButton(0)->Progress(), 6.0 / 9.0);

    EXPECT_EQ(namewarden->Wheel()->SubTitle(), "Breaches found!");
    const std::string namewardenRows = namewarden->BottomTable()->AsText();
    EXPECT_NE(namewardenRows.find("Breaches found! Use Name warden for details."), std::string::npos);
    // The two titles of kTwoBreaches, in order, joined by a comma.
    EXPECT_NE(namewardenRows.find("Adobe,Big Site"), std::string::npos) << namewardenRows;
    EXPECT_NE(namewardenRows.find(std::string(kNamewardenMonitoredAccount)), std::string::npos);
    EXPECT_EQ(panel->GetStatusButton(1)->SubTitle(), "2 breaches found");
    // Breaches found give the button no progress, so nothing is drawn as protected.
    EXPECT_DOUBLE_EQ(panel->GetStatusButton(1)->Progress(), 0);
    // One request, although CreatePages ran twice.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CrossAppLinkPageThreadedTest, WithoutTheLibraryThePageSaysNotAvailableAndAFailedQueryShowsFailed)
{
    // Every query gets a 500, so the breach check fails; this test installs no library.
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(500, "Internal Server Error", ""); });
    useServer(server);
    SetWebServicesConfigForTesting(config);

    CreatePages();
    ASSERT_TRUE(RunEventsUntil([&] { return NamewardenPage()->Wheel()->TickMode() == tmStatus; }));
    // Waits for both checks to end, not only the breach one; the extra event round then handles
    // reports posted just before.
    ASSERT_TRUE(RunEventsUntil([] { return CrossAppLinkChecksRunning() == 0; }));
    QCoreApplication::processEvents();

    // Every part of the page shows the failure: nothing is drawn as protected and no row still
    // says the check is running.
    TKorvexPravelWheel* wheel = NamewardenPage()->Wheel();
    EXPECT_EQ(wheel->SubTitle(), "Failed");
    EXPECT_DOUBLE_EQ(wheel->OuterProgress(), 0);
    const std::string rows = NamewardenPage()->BottomTable()->AsText();
    EXPECT_EQ(rows.find("Testing for breaches..."), std::string::npos) << rows;
    EXPECT_NE(rows.find("The check for breaches failed."), std::string::npos) << rows;
    // Searching for any "..." covers every running text at once, not only the one named above.
    EXPECT_EQ(rows.find("..."), std::string::npos) << rows;
    EXPECT_EQ(panel->GetStatusButton(1)->SubTitle(), "Check failed");

    // A check that cannot run is not shown as running: the wheel stands still and every part
    // says it is not available, while the page keeps its links to the product.
    TFrameCrossAppLinkQuietlamp* quietlamp = QuietlampPage();
    // Without the library the check never ticks, so the wheel is already in tmStatus without any
    // wait.
    EXPECT_EQ(quietlamp->Wheel()->TickMode(), tmStatus);
    EXPECT_EQ(quietlamp->Wheel()->Title(), "Quiet-lamp");
    EXPECT_EQ(quietlamp->Wheel()->SubTitle(), "Not available");
    EXPECT_DOUBLE_EQ(quietlamp->Wheel()->OuterProgress(), 0);
    const std::string quietlampRows = quietlamp->BottomTable()->AsText();
    EXPECT_EQ(quietlampRows.find("Testing"), std::string::npos) << quietlampRows;
    EXPECT_EQ(quietlampRows.find("..."), std::string::npos) << quietlampRows;
    EXPECT_NE(quietlampRows.find("Quiet-lamp's library is not available"), std::string::npos) << quietlampRows;
    EXPECT_EQ(panel->GetStatusButton(0)->SubTitle(), "Check not available");
    EXPECT_DOUBLE_EQ(panel->GetStatusButton(0)->Progress(), 0);
    EXPECT_TRUE(quietlamp->DownloadAction()->isVisible()) << "the product stays offered";
}

TEST_F(CrossAppLinkPageThreadedTest, ClosingTheWindowWhileACheckRunsLeavesNoThread)
{
    // The breach service holds the request until the test lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    // Runs on the server's thread and holds the request until release is set or ten seconds pass,
    // keeping the breach check busy while the window closes.
    LoopbackServer server([&](const RecordedRequest&) {
        std::unique_lock held(lock);
        changed.wait_for(held, 10s, [&] { return release; });
        return HttpReply(200, "OK", kTwoBreaches);
    });
    useServer(server);
    SetWebServicesConfigForTesting(config);

    CreatePages();
    // Waits until the request has reached the server, so the check is under way when the window
    // goes.
    ASSERT_TRUE(RunEventsUntil([&] { return !server.Requests().empty(); }));
    ASSERT_GE(CrossAppLinkChecksRunning(), 1);

    window.reset(); // the pages go with the window, and their checks with them
    // Checked right after the reset, with no event processing in between, so closing the window
    // ends the checks at once.
    EXPECT_EQ(CrossAppLinkChecksRunning(), 0);
    // The link outlives its frame; its pointer reads null once the page is destroyed.
    EXPECT_EQ(CrossAppLinks().at(1)->Frame, nullptr);
    QCoreApplication::processEvents();
    {
        // The lock guards release against the handler's predicate; the notify then wakes the held
        // request, so the server thread can return before the server is destroyed.
        std::lock_guard held(lock);
        release = true;
    }
    changed.notify_all();
}

TEST_F(CrossAppLinkPageThreadedTest, ThePageOffersDownloadWhenNotInstalledAndItsLinksOnce)
{
    // No library is installed here, so the page counts as not installed: Download is shown and
    // Start is hidden.
    CreatePages();
    TFrameCrossAppLinkQuietlamp* page = QuietlampPage();
    EXPECT_EQ(page->DownloadAction()->text(), "Download Quiet-lamp");
    EXPECT_EQ(page->StartAction()->text(), "Start Quiet-lamp");
    EXPECT_TRUE(page->DownloadAction()->isVisible());
    EXPECT_FALSE(page->StartAction()->isVisible());
    TKorvexPravelTableHeader& header = page->BottomTable()->Header();
    ASSERT_GE(header.ActionCount(), 2);
    // Download and Start are the last two actions of the table header, in that order.
    EXPECT_EQ(header.GetAction(header.ActionCount() - 2), page->DownloadAction());
    EXPECT_EQ(header.GetAction(header.ActionCount() - 1), page->StartAction());
    EXPECT_EQ(page->GetFrameCaption(), "Korvex Quiet-lamp Preview");

    QWidget host;
    // Attaching twice to the same host must leave three links, not six.
    page->AttachToHost(&host);
    page->AttachToHost(&host);
    TKorvexPravelMenuBarItemList& links = page->LinkPanel()->MenuItems();
    ASSERT_EQ(links.Count(), 3);
    EXPECT_EQ(links.Items(0)->Action(), page->VisitAction());
    EXPECT_EQ(links.Items(1)->Action(), page->DownloadAction());
    EXPECT_EQ(links.Items(2)->Action(), page->StartAction());
    // Makes the window the page's parent again before the local host goes out of scope, so the
    // page is destroyed with the window in TearDown.
    page->setParent(window.get());
}

TEST_F(CrossAppLinkPageThreadedTest, TheButtonBarEntryAndTheStatusButtonOpenThePage)
{
    std::vector<std::string> opened;
    TKorvexPravelButtonBar bar;
    // The bar is filled from the registered links without any pages; the callback only records the
    // frame class's name.
    AddCrossAppLinksToButtonBar(bar, [&opened](const TKorvex3FrameClass& frameClass) {
        opened.push_back(frameClass.Name);
    });
    ASSERT_EQ(bar.MenuItems().Count(), 2);
    // Item 1 is the Namewarden entry, because registration puts that link second.
    bar.MenuItems().Items(1)->Action()->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"TFrameCrossAppLinkNamewarden"});

    CreatePages();
    std::vector<std::pair<std::string, bool>> requested;
    QuietlampPage()->OnOpenFrame = [&requested](const TKorvex3FrameClass& frameClass, bool pageView,
                                                const TKorvex3FrameParameters*) {
        requested.emplace_back(frameClass.Name, pageView);
    };
    // The status button's click goes through the page's OnOpenFrame, asking for the page's own
    // class in page view (true).
    panel->GetStatusButton(0)->OnClick();
    EXPECT_EQ(requested, (std::vector<std::pair<std::string, bool>>{{"TFrameCrossAppLinkQuietlamp", true}}));
}

// The whole window draws through Qt's own worker threads, which the thread sanitizer cannot see
// into; this suite stays out of the sanitizer's set (its name does not end in ThreadedTest).
class CrossAppLinkWindowTest : public CrossAppLinkPageThreadedTest {};

TEST_F(CrossAppLinkWindowTest, TheWindowListsTheSiblingsOnceAndOpensTheirPages)
{
    Korvex3CrossAppLinksBaseStartup(); // the window registers the links itself
    // This time the library goes into the program folder itself.
    InstallQuietlampStub(QuietlampStub::Complete, program.path().string() + "/");
    // The window expects a 404 from the breach service to show as "Logon clean" below.
    LoopbackServer server([](const RecordedRequest&) { return HttpReply(404, "Not Found", ""); });
    useServer(server);
    SetWebServicesConfigForTesting(config);

    auto form = std::make_unique<TLinkTestForm>();
    form->show();
    // The checks may load the online libraries: the pages are made at the show, their checks
    // start once the first frame is on the screen.
    ASSERT_EQ(CrossAppLinks().size(), 2u);
    // Counts links whose frame exists and whose check has started; the frame is tested first, so a
    // link without a page counts as not started.
    const auto checksStarted = [] {
        return std::count_if(CrossAppLinks().begin(), CrossAppLinks().end(),
                             [](const auto& link) { return link->Frame && link->Frame->CheckStarted(); });
    };
    // Right after the show the pages exist but no check has begun, because the checks wait for the
    // first frame on the screen.
    EXPECT_EQ(checksStarted(), 0);
    ASSERT_TRUE(RunEventsUntil([&] { return checksStarted() == 2; }));
    EXPECT_TRUE(form->FirstFramePassed());
    // Hiding and showing again must add no second button bar entry or status button, as the counts
    // below check.
    form->hide();
    form->show();
    QCoreApplication::processEvents();

    ASSERT_EQ(CrossAppLinks().size(), 2u);
    const TCrossAppLink& quietlamp = *CrossAppLinks()[0];
    const TCrossAppLink& namewarden = *CrossAppLinks()[1];
    EXPECT_EQ(EntriesFor(*form->ButtonBar(), quietlamp.Action()), 1);
    EXPECT_EQ(EntriesFor(*form->ButtonBar(), namewarden.Action()), 1);
    ASSERT_NE(quietlamp.Frame, nullptr);
    ASSERT_NE(namewarden.Frame, nullptr);
    EXPECT_FALSE(quietlamp.Frame->isVisible()) << "made at the first show, not shown";
    EXPECT_EQ(form->CurrentFrame(), form->HomeFrame());
    // Counts the sibling buttons by their titles among all of the panel's buttons.
    int siblingButtons = 0;
    for (int i = 0; i < form->StatusButtons()->StatusButtonCount(); ++i) {
        const QString title = form->StatusButtons()->GetStatusButton(i)->StatusTitle();
        siblingButtons += title == "Quiet-lamp" || title == "Name warden" ? 1 : 0;
    }
    EXPECT_EQ(siblingButtons, 2);

    ASSERT_TRUE(RunEventsUntil([&] {
        return quietlamp.Frame->Wheel()->TickMode() == tmStatus && namewarden.Frame->Wheel()->TickMode() == tmStatus;
    }));
    EXPECT_EQ(namewarden.Frame->Wheel()->SubTitle(), "Logon clean");
    EXPECT_EQ(quietlamp.StatusButton->SubTitle(), "6 of 9 protected");

    // Both the link's action and its status button open the page; the Back in between returns
    // home, so the second open also starts from the home page.
    quietlamp.Action()->trigger();
    EXPECT_EQ(form->CurrentFrame(), quietlamp.Frame.data());
    EXPECT_TRUE(quietlamp.Frame->isVisible());
    EXPECT_EQ(quietlamp.Frame->LinkPanel()->MenuItems().Count(), 3);
    form->Back();
    namewarden.StatusButton->OnClick();
    EXPECT_EQ(form->CurrentFrame(), namewarden.Frame.data());

    // Destroying the form ends any check still running.
    form.reset();
    EXPECT_EQ(CrossAppLinkChecksRunning(), 0);
}

} // namespace
