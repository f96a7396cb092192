/*
 * Exercises TKorvex3FramesForm through a test window whose home page and two pages record each
 * hook they run into one shared list, which TakeCalls reads. Each test builds a fresh shown form
 * with ShownForm, opens pages by class with Open, and checks history, status buttons, button bar,
 * menus, drops and the upgrade check against the form's counters and fields. Free functions of the
 * window, such as WindowPlacement and UpdateCheckDisplay, are tested on their own with tables of
 * cases. Another group grabs the window, its menus and its message boxes in the light and the dark
 * style, counts pixels near the style's colours and leaves the pictures in the build tree.
 */
#include "shell/window/FramesForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolTip>
#include <QUrl>

#include "support/RawUriListMimeData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "foundation/logging/LogFile.h"
#include "foundation/program/Branding.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/UrlOpener.h"
#include "shell/pages/DocumentPage.h"
#include "shell/pages/UserNotices.h"
#include "support/RecordingUrlOpener.h"

// Qt lets this one class mark an event as coming from the window system (QtTest uses it for the
// same purpose); a restore from minimised arrives that way.
class QSpontaneKeyEvent {
public:
    // setSpontaneous is not public in QEvent; Qt names this class a friend of QEvent, which is why
    // it can make the call.
    static void setSpontaneous(QEvent* event) { event->setSpontaneous(); }
};

namespace {

// What the frames did, in order, across all of them.
std::vector<std::string>& Calls()
{
    // A function-local static, so every frame in every test appends to one list; SetUp clears it
    // and TakeCalls empties it.
    static std::vector<std::string> calls;
    return calls;
}

class TTestTable : public TKorvex3FrameTable {
public:
    using TKorvex3FrameTable::TKorvex3FrameTable;

protected:
    void InitializeContent() override
    {
        Header().SetShow(true);
        Header().SetNumber("0");
        Header().SetText("files waiting");
    }
};

// Records its hooks under its class name.
template <class Base>
class TRecordingFrame : public Base {
public:
    using Base::Base;
    void Activate() override
    {
        Base::Activate();
        Record("Activate");
    }
    // The settings page decides at Deactivate whether to keep its changes, by this flag.
    void Deactivate() override { Record(this->ClosedWithoutApply ? "Deactivate" : "Deactivate after Apply"); }
    void ParametersChanged() override { Record("ParametersChanged"); }
    void Applied() override { Record("Applied"); }
    void ShownAfterFrameClass(const TKorvex3FrameClass* previous) override
    {
        // Records the previous class's name, or nil when there was none.
        Record("ShownAfterFrameClass " + (previous != nullptr ? previous->Name : std::string("nil")));
    }
    void ShownAfterFrame(TKorvex3Frame* previous) override
    {
        Record(std::string("ShownAfterFrame ") + (previous != nullptr ? "frame" : "nil"));
    }
    // Keeps the names the frame was given, for tests to read.
    void ProcessFiles(std::vector<std::string> names) override { files = std::move(names); }
    std::vector<std::string> files;

private:
    // Each record reads "<class name> <hook>", the form the expected lists use.
    void Record(const std::string& what) { Calls().push_back(this->FrameClass().Name + " " + what); }
};

class THomeFrame : public TRecordingFrame<TCustomKorvex3WheelWithBottomTableFrame<TTestTable>> {
    KORVEX3_FRAME(THomeFrame, TCustomKorvex3WheelWithBottomTableFrame<TTestTable>)
public:
    using TRecordingFrame::TRecordingFrame;
    // Only the home page handles files, so the form takes drops only while the home page is
    // current.
    static bool ClassHandlesFiles() { return true; }
    static std::string ClassFrameCaption() { return "Home"; }
};

class TPageA : public TRecordingFrame<TKorvex3Frame> {
    KORVEX3_FRAME(TPageA, TKorvex3Frame)
public:
    using TRecordingFrame::TRecordingFrame;
    static std::string ClassFrameCaption() { return "Page A"; }
};

class TPageB : public TRecordingFrame<TKorvex3Frame> {
    KORVEX3_FRAME(TPageB, TKorvex3Frame)
public:
    using TRecordingFrame::TRecordingFrame;
    // Only TPageB shows Apply and the status buttons, so the status button panel moves onto it.
    static bool ClassShowsApplyButton() { return true; }
    static bool ClassShowsStatusButtons() { return true; }
};

// Counts the events of one type a widget receives.
class TEventCounter : public QObject {
public:
    TEventCounter(QWidget* watched, QEvent::Type type, int& count) : type_(type), count_(count)
    {
        // Filters WATCHED from construction on; the count is kept by reference, so it must outlive
        // the counter.
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count_;
        // Returning false lets each event reach the widget as usual.
        return false;
    }

private:
    QEvent::Type type_;
    int& count_;
};

class TTestForm : public TKorvex3FramesForm {
public:
    using TKorvex3FramesForm::TKorvex3FramesForm;
    std::string GetAppId() const override { return "Test.Korvex3.Form"; }
    const TKorvex3FrameClass& GetHomeFrameClass() const override { return THomeFrame::StaticFrameClass(); }
    bool GetAutoCheckForUpdates() const override { return autoCheck; }
    // Counted, so tests can see the links registered once however often the form is shown.
    void RegisterCrossAppLinks() override { ++registrations; }
    void AddCrossAppLinksToButtonBar() override { ++buttonBarLinks; }
    int SettingsRowClassCount() const override { return 1; }
    // Only the manual exists, so the other help documents stay hidden.
    bool DocumentExists(std::string_view name) const override { return name == "MANUALHTML"; }
    void StartUpgradeCheck() override
    {
        ++upgradeChecks;
        // Records the paints so far, showing whether the check started after the first paint.
        paintsAtUpgradeCheck = paints;
    }
    void ApplySettings() override { ++settingsApplied; }
    void FormDropFiles(std::vector<std::string> names) override { dropped = std::move(names); }
    // An empty address means no forum, which hides the forum entry.
    bool GetSupportForumURL(std::string& url) const override
    {
        url = forum;
        return !forum.empty();
    }
    std::string forum;

    bool autoCheck = false;
    int registrations = 0;
    int buttonBarLinks = 0;
    int upgradeChecks = 0;
    int paints = 0;
    // -1 until the check starts.
    int paintsAtUpgradeCheck = -1;
    int settingsApplied = 0;
    std::vector<std::string> dropped;
};

class FramesFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears the shared record and fixes the three settings the window reads at its show, so
        // each test starts alike.
        Calls().clear();
        Korvex3UIFrameBaseStartup();
        (void)KorvexPravelSettings().UI->ShowDebugLog.SetValue(false);
        (void)KorvexPravelSettings().Network->AlwaysShowConnections.SetValue(false);
        (void)KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff);
    }
    void TearDown() override
    {
        // The form goes before the base teardown; process arguments are cleared because one test
        // sets /forcereinstall.
        form.reset();
        Korvex3UIFrameBaseTeardown();
        SetProcessArguments({});
    }
    TTestForm& ShownForm()
    {
        // Any earlier form is destroyed when the new one takes its place; the event round lets the
        // first show finish.
        form = std::make_unique<TTestForm>();
        form->show();
        QApplication::processEvents();
        return *form;
    }
    TKorvex3Frame* Open(const TKorvex3FrameClass& c, const TKorvex3FrameParameters* p = nullptr)
    {
        // Always opens in page view, then returns whatever is current, which is the existing frame
        // when the class is already open.
        form->OpenFrame(c, true, p);
        return form->CurrentFrame();
    }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        // Swaps the list out, leaving it empty for the next part of a test.
        calls.swap(Calls());
        return calls;
    }
    int CountChildren(const char* kind)
    {
        int n = 0;
        // Compares the exact meta-object class name, so only widgets of that very class count.
        for (QWidget* w : form->findChildren<QWidget*>())
            n += std::string(w->metaObject()->className()) == kind ? 1 : 0;
        return n;
    }

    std::unique_ptr<TTestForm> form;
};

} // namespace

TEST_F(FramesFormTest, TheWindowIsFramelessAndKeepsItsWidth)
{
    TTestForm& f = ShownForm();
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The width is fixed at 880, so its minimum and maximum agree; for the height only the minimum
    // is checked.
    EXPECT_EQ(f.size(), QSize(880, 495));
    EXPECT_EQ(f.minimumWidth(), 880);
    EXPECT_EQ(f.maximumWidth(), 880);
    EXPECT_EQ(f.minimumHeight(), 495);
    EXPECT_EQ(f.windowTitle().toStdString(), Korvex3Branding().DisplayName);
    EXPECT_EQ(f.CornerPreference(), wcpRound);
    EXPECT_FALSE(f.EnableFrameShadow());
}

// The window opens whole within the screen's available area, its top-left corner (the menu bar)
// on it, centred where there is room and cut to the area where the design is larger.
TEST(WindowPlacementTest, TheWholeWindowLiesWithinTheAvailableArea)
{
    // In the first case the window fits: x = (1280 − 880) / 2 = 200 and y = (800 − 495) / 2 = 152,
    // the half pixel dropped. In the third only the height fits, so the width is cut to 800 at x 0
    // and y = (600 − 495) / 2 = 52. With the panels the offsets add: x = 64 + (960 − 880) / 2 =
    // 104 and y = 32 + (568 − 495) / 2 = 68.
    const struct {
        QSize size;
        QRect available;
        QRect placed;
    } cases[] = {
        {{880, 495}, {0, 0, 1280, 800}, {200, 152, 880, 495}},
        {{1320, 742}, {0, 0, 1024, 600}, {0, 0, 1024, 600}},
        {{880, 495}, {0, 0, 800, 600}, {0, 52, 800, 495}},
        // A panel along the top and one on the left: the window stays clear of both.
        {{880, 495}, {64, 32, 960, 568}, {104, 68, 880, 495}},
        {{1320, 742}, {64, 32, 960, 568}, {64, 32, 960, 568}},
    };
    for (const auto& c : cases) {
        const QRect placed = WindowPlacement(c.size, c.available);
        EXPECT_EQ(placed, c.placed) << c.size.width() << "x" << c.size.height() << " in " << c.available.width()
                                    << "x" << c.available.height();
        // Each placement must lie wholly inside the area, the rule all cases share.
        EXPECT_TRUE(c.available.contains(placed));
    }
}

TEST_F(FramesFormTest, FirstShowOpensTheHomeFrameOnceWithTheLinkPanel)
{
    TTestForm& f = ShownForm();
    ASSERT_NE(f.HomeFrame(), nullptr);
    EXPECT_EQ(f.CurrentFrame(), f.HomeFrame());
    EXPECT_EQ(TTestForm::History().Count(), 1);
    // ApplySettings runs once at the first show; the hide and show below must neither run it again
    // nor add a history entry.
    EXPECT_EQ(f.settingsApplied, 1);
    EXPECT_TRUE(f.HomeFrame()->isVisible());
    EXPECT_EQ(f.HomeFrame()->geometry(), f.FrameArea());
    EXPECT_EQ(f.FrameArea().top(), f.MenuBar()->height());
    EXPECT_EQ(f.FrameArea().bottom(), 495 - 42 - 1);
    EXPECT_EQ(f.LinkPanel()->parentWidget(), f.HomeFrame());
    EXPECT_TRUE(f.LinkPanel()->isVisible());
    EXPECT_TRUE(f.acceptDrops()) << "the home frame takes files";
    // With no items on the bar, it shows the home page's caption from ClassFrameCaption.
    EXPECT_EQ(f.ButtonBar()->PageViewCaption(), "Home") << "a bar without items shows the page view";
    EXPECT_FALSE(f.ButtonBar()->Runtime().ShowClose);
    f.hide();
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(TTestForm::History().Count(), 1);
    EXPECT_EQ(f.settingsApplied, 1);
}

TEST_F(FramesFormTest, ShowingAgainOrRestoringBuildsNothingTwice)
{
    TTestForm& f = ShownForm();
    const int menuEntries = f.MenuBar()->MenuItems().Count();
    const int links = f.LinkPanel()->MenuItems().Count();
    EXPECT_EQ(menuEntries, 2) << "Settings and Help";
    EXPECT_EQ(links, 1) << "About";
    f.hide();
    f.show();
    // A spontaneous show event, as sent on a restore, comes on top of the hide and show.
    QShowEvent restore;
    QSpontaneKeyEvent::setSpontaneous(&restore);
    QApplication::sendEvent(&f, &restore);
    QApplication::processEvents();
    // One of each panel and unchanged entry counts mean that no show rebuilt them.
    EXPECT_EQ(CountChildren("TKorvexPravelMenuBar"), 1);
    EXPECT_EQ(CountChildren("TKorvexPravelStatusButtonPanel"), 1);
    EXPECT_EQ(CountChildren("TKorvexPravelLinkPanel"), 1);
    EXPECT_EQ(f.MenuBar()->MenuItems().Count(), menuEntries);
    EXPECT_EQ(f.LinkPanel()->MenuItems().Count(), links);
    EXPECT_EQ(f.registrations, 1);
    EXPECT_EQ(f.buttonBarLinks, 1);
}

TEST_F(FramesFormTest, HelpEntryCarriesTheHelpMenuBoundToTheActions)
{
    TTestForm& f = ShownForm();
    TKorvexPravelMenuBarItem* help = nullptr;
    for (int i = 0; i < f.MenuBar()->MenuItems().Count(); ++i) {
        // Keeps the menu bar item whose action is aHelp; help stays null if there is none.
        if (f.MenuBar()->MenuItems().Items(i)->Action() == f.aHelp)
            help = f.MenuBar()->MenuItems().Items(i);
    }
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->SubMenu(), f.popupHelp);
    // The manual entry is visible because DocumentExists accepts "MANUALHTML".
    EXPECT_EQ(f.pmiManual->text(), "Help");
    EXPECT_TRUE(f.pmiManual->isVisible());
    EXPECT_FALSE(f.pmiPrivacyPolicy->isVisible()) << "documents that do not exist stay hidden";
    EXPECT_FALSE(f.pmiEULA->isVisible());
    EXPECT_FALSE(f.pmiDebugLog->isVisible());
    EXPECT_FALSE(f.pmiHelpSeparator->isVisible());
    EXPECT_FALSE(f.pmiSupportForum->isVisible()) << "no forum address";
    EXPECT_EQ(f.SupportForumURL(), "");
    EXPECT_EQ(f.SettingsMenuItem()->Action(), f.aSettings);

    (void)KorvexPravelSettings().UI->ShowDebugLog.SetValue(true);
    // RefreshMenuState reads the setting again; the separator appears once the debug log entry
    // does.
    f.RefreshMenuState();
    EXPECT_TRUE(f.aDebugLog->isVisible());
    EXPECT_TRUE(f.pmiDebugLog->isVisible());
    EXPECT_TRUE(f.pmiHelpSeparator->isVisible());
}

TEST_F(FramesFormTest, ConnectionsEntryFollowsTheStoredChoiceFromTheStart)
{
    for (const bool always : {true, false}) {
        ASSERT_TRUE(KorvexPravelSettings().Network->AlwaysShowConnections.SetValue(always));
        // Each round makes a new form, so the entry must follow the setting already at the show,
        // not only after a refresh.
        TTestForm& f = ShownForm();
        EXPECT_EQ(f.aConnections->isVisible(), always);
        EXPECT_EQ(f.pmiConnectionLog->isVisible(), always);
        EXPECT_EQ(f.pmiHelpSeparator->isVisible(), always);
        form.reset();
    }
}

TEST_F(FramesFormTest, TheProductWindowsForumAddressShowsTheSupportForumEntry)
{
    form = std::make_unique<TTestForm>();
    // Set before the show; the entries are checked right after it.
    form->forum = "https://forum.example.org/forums/test/";
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(form->aSupportForum->isVisible());
    EXPECT_TRUE(form->pmiSupportForum->isVisible());
    EXPECT_EQ(form->SupportForumURL(), "https://forum.example.org/forums/test/");

    // The entry goes through the program's URL opener, never past it.
    testsupport::RecordingUrlOpener browser;
    // Installed only around the trigger, so nothing else goes through this opener.
    platform::SetUrlOpenerForTesting(&browser);
    form->pmiSupportForum->trigger();
    platform::SetUrlOpenerForTesting(nullptr);
    EXPECT_EQ(browser.opened, std::vector<std::string>{"https://forum.example.org/forums/test/"});
}

TEST_F(FramesFormTest, BackPopsOneFrameAtATimeAndNeverTheHomeFrame)
{
    TTestForm& f = ShownForm();
    TKorvex3Frame* home = f.HomeFrame();
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass());
    // Back is shown on the bar from the second history entry on.
    EXPECT_TRUE(f.ButtonBar()->Runtime().ShowClose) << "Back shows from the second entry on";
    EXPECT_EQ(f.ButtonBar()->PageViewCaption(), "Page A");
    EXPECT_FALSE(f.LinkPanel()->isVisible()) << "the link panel belongs to the home frame";
    EXPECT_FALSE(f.acceptDrops());
    TKorvex3Frame* b = Open(TPageB::StaticFrameClass());
    EXPECT_EQ(TTestForm::History().Count(), 3);
    EXPECT_TRUE(a->isHidden());
    f.Back();
    EXPECT_EQ(f.CurrentFrame(), a);
    EXPECT_TRUE(b->isHidden());
    f.Back();
    EXPECT_EQ(f.CurrentFrame(), home);
    EXPECT_TRUE(f.LinkPanel()->isVisible());
    EXPECT_FALSE(f.ButtonBar()->Runtime().ShowClose);
    // On the home page Back and CloseFrameWithResult do nothing, and Home keeps only the home
    // entry.
    f.Back();
    f.CloseFrameWithResult(false);
    f.Home();
    EXPECT_EQ(f.CurrentFrame(), home);
    EXPECT_EQ(TTestForm::History().Count(), 1);
}

TEST_F(FramesFormTest, EscapeInAnyControlOfTheWindowGoesBack)
{
    TTestForm& f = ShownForm();
    // The key is sent to the button bar, not to the form, so Esc is shown to work from a control
    // inside the window.
    const auto escape = [&f] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(f.ButtonBar(), &key);
    };
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass());
    Open(TPageB::StaticFrameClass());
    escape();
    EXPECT_EQ(f.CurrentFrame(), a);
    EXPECT_EQ(f.ButtonBar()->Mode(), kButtonBarPageView) << "the page shown keeps its page view";
    escape();
    EXPECT_EQ(f.CurrentFrame(), f.HomeFrame());
    // On the home page the bar, opened over it, folds away on Esc.
    f.ButtonBar()->Expand();
    escape();
    EXPECT_EQ(f.ButtonBar()->Mode(), kButtonBarCollapsed);
    EXPECT_EQ(f.CurrentFrame(), f.HomeFrame());
}

TEST_F(FramesFormTest, ApplyAndCloseOfTheButtonBarMarkTheClosedFrame)
{
    TTestForm& f = ShownForm();
    TKorvex3Frame* b = Open(TPageB::StaticFrameClass());
    EXPECT_TRUE(f.ButtonBar()->Runtime().ShowApply);
    TakeCalls();
    // false is Apply: the page hears Applied, then Deactivate with ClosedWithoutApply false.
    f.ButtonBar()->DoPageViewClosed(false); // Apply
    EXPECT_FALSE(b->ClosedWithoutApply);
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(calls[0], "TPageB Applied");
    EXPECT_EQ(calls[1], "TPageB Deactivate after Apply");
    EXPECT_FALSE(f.ButtonBar()->Runtime().ShowApply);

    // Opening the class again gives the same frame b, so its flag is read again after Close.
    Open(TPageB::StaticFrameClass());
    TakeCalls();
    f.ButtonBar()->DoPageViewClosed(true); // Close (Back)
    EXPECT_TRUE(b->ClosedWithoutApply);
    const std::vector<std::string> closeCalls = TakeCalls();
    // A Close must not run Applied.
    EXPECT_EQ(std::find(closeCalls.begin(), closeCalls.end(), "TPageB Applied"), closeCalls.end());
}

TEST_F(FramesFormTest, HomePopsEverythingWithoutMarkingTheFrames)
{
    TTestForm& f = ShownForm();
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass());
    TKorvex3Frame* b = Open(TPageB::StaticFrameClass());
    // Both flags are set false first, so a true after DoGoHome would mean that Home marked them.
    a->ClosedWithoutApply = false;
    b->ClosedWithoutApply = false;
    f.ButtonBar()->DoGoHome();
    EXPECT_EQ(f.CurrentFrame(), f.HomeFrame());
    EXPECT_EQ(TTestForm::History().Count(), 1);
    EXPECT_FALSE(a->ClosedWithoutApply);
    EXPECT_FALSE(b->ClosedWithoutApply);
}

TEST_F(FramesFormTest, ReopeningTheFrameOnScreenAddsNoEntryButADeeperOneIsPushedAgain)
{
    ShownForm();
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass());
    EXPECT_EQ(Open(TPageA::StaticFrameClass()), a) << "one frame per class";
    // Home and A only: reopening the frame on screen adds nothing.
    EXPECT_EQ(TTestForm::History().Count(), 2);
    Open(TPageB::StaticFrameClass());
    Open(TPageA::StaticFrameClass());
    // Home, A, B, A: a class lower in the history is pushed again, not returned to.
    EXPECT_EQ(TTestForm::History().Count(), 4);
    EXPECT_EQ(TTestForm::History().Previous()->FrameClass().Name, "TPageB");
    // One frame per class: home, A and B.
    EXPECT_EQ(TKorvex3Frame::FrameCache().Count(), 3);
}

TEST_F(FramesFormTest, HooksRunInOrderOnEveryShow)
{
    ShownForm();
    TakeCalls();
    TKorvex3FrameFilesParameters parameters;
    parameters.Filename = "/tmp/x";
    // Expected order: the old page is deactivated, the new one activated, its parameters changed,
    // then the two shown-after hooks naming the home class and frame.
    Open(TPageA::StaticFrameClass(), &parameters);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"THomeFrame Deactivate", "TPageA Activate",
                                                     "TPageA ParametersChanged",
                                                     "TPageA ShownAfterFrameClass THomeFrame",
                                                     "TPageA ShownAfterFrame frame"}));
}

TEST_F(FramesFormTest, ParametersAreReplacedByAnotherClassAndKeptWithoutNewOnes)
{
    ShownForm();
    TKorvex3FrameFilesParameters p;
    p.Filename = "/tmp/p";
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass(), &p);
    ASSERT_NE(a->Parameters, nullptr);
    EXPECT_NE(a->Parameters.get(), static_cast<TKorvex3FrameParameters*>(&p)) << "the frame keeps its own copy";
    EXPECT_EQ(dynamic_cast<TKorvex3FrameFilesParameters&>(*a->Parameters).Filename, "/tmp/p");

    TKorvex3FrameStringsParameters q;
    q.Text = "q";
    Open(TPageB::StaticFrameClass());
    // Parameters of another type replace the ones the frame kept.
    Open(TPageA::StaticFrameClass(), &q);
    ASSERT_NE(dynamic_cast<TKorvex3FrameStringsParameters*>(a->Parameters.get()), nullptr);
    form->Back();
    // Opened with none, the frame keeps the strings parameters it had.
    Open(TPageA::StaticFrameClass());
    ASSERT_NE(dynamic_cast<TKorvex3FrameStringsParameters*>(a->Parameters.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TKorvex3FrameStringsParameters&>(*a->Parameters).Text, "q");

    // A class the registry does not know is logged and skipped; the frame still shows.
    TKorvex3FrameFilenameParameters unknown;
    TakeCalls();
    EXPECT_EQ(Open(TPageB::StaticFrameClass(), &unknown)->FrameClass().Name, "TPageB");
    // TPageB had none before, so after the unknown class it still has none.
    EXPECT_EQ(form->CurrentFrame()->Parameters, nullptr);
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "TPageB ParametersChanged"), calls.end());
}

TEST_F(FramesFormTest, StatusButtonsMoveOntoTheFramesThatShowThem)
{
    TTestForm& f = ShownForm();
    // On the home page the panel is a child of the home frame, whose StatusButtons points to it.
    EXPECT_EQ(f.StatusButtons()->parentWidget(), f.HomeFrame());
    EXPECT_EQ(f.HomeFrame()->StatusButtons, f.StatusButtons());
    TKorvex3Frame* a = Open(TPageA::StaticFrameClass());
    // TPageA shows no status buttons, so the panel hides and the page gets no pointer.
    EXPECT_TRUE(f.StatusButtons()->isHidden());
    EXPECT_EQ(a->StatusButtons, nullptr);
    TKorvex3Frame* b = Open(TPageB::StaticFrameClass());
    // TPageB shows them: the panel moves onto it, and the home frame loses its pointer.
    EXPECT_EQ(f.StatusButtons()->parentWidget(), b);
    EXPECT_FALSE(f.StatusButtons()->isHidden());
    EXPECT_EQ(f.HomeFrame()->StatusButtons, nullptr);
}

TEST_F(FramesFormTest, OnlyLocalFilesAreTakenFromADropAndOnlyWhileTheFrameHandlesFiles)
{
    TTestForm& f = ShownForm();
    // Sends an enter and then a drop with the same data, returning whether the drop was accepted.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &dropped);
        return dropped.isAccepted();
    };
    EXPECT_TRUE(drop({QUrl::fromLocalFile("/tmp/a b"), QUrl::fromLocalFile("/tmp/c")}));
    EXPECT_EQ(f.dropped, (std::vector<std::string>{"/tmp/a b", "/tmp/c"}));
    f.dropped.clear();
    // A drop holding a single address that is not a local file is refused whole, with no names
    // taken.
    EXPECT_FALSE(drop({QUrl("https://example.org/x")}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile("/tmp/a"), QUrl("ftp://example.org/x")}));
    EXPECT_TRUE(f.dropped.empty()) << "a drop with anything but local files is refused whole";
    Open(TPageA::StaticFrameClass());
    // TPageA does not handle files, so even local names are not taken.
    drop({QUrl::fromLocalFile("/tmp/a")});
    EXPECT_TRUE(f.dropped.empty());
}

// A file manager sends the bytes of a name percent-escaped; the drop yields exactly those bytes,
// also where they are not UTF-8, and refuses a list it cannot decode exactly.
TEST_F(FramesFormTest, ADropYieldsTheBytesOfEachName)
{
    TTestForm& f = ShownForm();
    const auto drop = [&](const QByteArray& uriList) {
        testsupport::RawUriListMimeData data(uriList);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &dropped);
        return dropped.isAccepted();
    };
    // Each of the three names comes back as exactly its escaped bytes, the escaped newline
    // included.
    EXPECT_TRUE(drop("file:///tmp/doc-%E9t%E9.txt\r\nfile:///tmp/doc-%EF%BF%BDt%EF%BF%BD.txt\r\nfile:///tmp/a%0Ab\r\n"));
    EXPECT_EQ(f.dropped, (std::vector<std::string>{"/tmp/doc-\xE9t\xE9.txt", "/tmp/doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt",
                                                   "/tmp/a\nb"}));
    f.dropped.clear();
    // "%E" lacks its second hex digit, so the list cannot be decoded exactly and is refused whole,
    // valid first name included.
    EXPECT_FALSE(drop("file:///tmp/a\r\nfile:///tmp/b%E\r\n"));
    EXPECT_TRUE(f.dropped.empty());
}

// The list of a drag is read once, as it enters, however often the pointer moves; the next drag
// is read anew, also when it comes with the same data object.
TEST_F(FramesFormTest, ADragsFileListIsReadOnceAsItEnters)
{
    TTestForm& f = ShownForm();
    testsupport::RawUriListMimeData data("file:///tmp/a\r\nfile:///tmp/b\r\n");
    const auto drag = [&](int moves) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        for (int i = 0; i < moves; ++i) {
            QDragMoveEvent move(QPoint(11 + i, 11), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&f, &move);
            EXPECT_TRUE(move.isAccepted());
        }
    };
    // Five moves between enter and drop still read the list only once.
    drag(5);
    QDropEvent dropped(QPointF(15, 11), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &dropped);
    EXPECT_EQ(data.Reads(), 1);
    EXPECT_EQ(f.dropped, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));

    f.dropped.clear();
    drag(2);
    QDragLeaveEvent left;
    // The leave ends the drag, so the next enter reads the list anew.
    QApplication::sendEvent(&f, &left);
    drag(1);
    QApplication::sendEvent(&f, &dropped);
    // One read for the first drag, one for the drag that left and one for the last: three.
    EXPECT_EQ(data.Reads(), 3) << "each drag reads its own list";
    EXPECT_EQ(f.dropped, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

// A file manager dragging without a modifier proposes a move; told "moved" it may delete its
// files itself. Every step of the drop answers copy, and a source that only moves is refused.
TEST_F(FramesFormTest, ADropIsTakenAsACopyWhateverTheSourceProposes)
{
    TTestForm& f = ShownForm();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a")});
    const struct {
        Qt::DropActions offered;
        bool taken;
    } cases[] = {{Qt::CopyAction | Qt::MoveAction, true}, {Qt::MoveAction, false}};
    for (const auto& c : cases) {
        f.dropped.clear();
        QDragEnterEvent enter(QPoint(10, 10), c.offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        // Shift makes Qt propose a move, the case the window must answer with a copy.
        ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(&f, &enter);
        QDragMoveEvent move(QPoint(12, 12), c.offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&f, &move);
        QDropEvent drop(QPointF(12, 12), c.offered, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&f, &drop);
        for (const QDropEvent* event : {static_cast<QDropEvent*>(&enter), static_cast<QDropEvent*>(&move), &drop}) {
            EXPECT_EQ(event->isAccepted(), c.taken) << int(c.offered);
            // Taken events never answer with a move, and refused ones never with a copy.
            EXPECT_NE(event->dropAction(), c.taken ? Qt::MoveAction : Qt::CopyAction) << int(c.offered);
        }
        EXPECT_EQ(f.dropped, c.taken ? std::vector<std::string>{"/tmp/a"} : std::vector<std::string>{});
    }
}

// A drop that is not taken says why, in a message over the window and in the log: an address
// holding a NUL, an address that is not a local file. A source that only moves is never let in
// (told "moved" it could delete its files): why is shown while it hovers, and logged.
TEST_F(FramesFormTest, ARefusedDropIsToldInTheWindowAndTheLog)
{
    TTestForm& f = ShownForm();
    const auto logged = [] {
        // Reads the whole log as bytes, so the "\r\n" line end can be matched.
        std::ifstream log(Korvex3Logger().LogFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    };
    const struct {
        QByteArray list;
        Qt::DropActions offered;
        std::string why;
    } cases[] = {
        {"file:///tmp/a%00b\r\n", Qt::CopyAction | Qt::MoveAction, "a file name cannot hold a NUL byte: file:///tmp/a%00b"},
        {"file:///tmp/a\r\nhttps://example.org/x\r\n", Qt::CopyAction, "not a local file: https://example.org/x"},
        {"file:///tmp/a\r\n", Qt::MoveAction, "its source only lets its files be moved"},
    };
    for (const auto& c : cases) {
        testsupport::RawUriListMimeData data(c.list);
        QDragEnterEvent enter(QPoint(10, 10), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        const std::string told = "The dropped files are not taken: " + c.why;
        // A source that only moves is refused at the enter, with the reason in a tooltip; the
        // others are let in and refused at the drop, with a message box.
        if (!c.offered.testFlag(Qt::CopyAction)) {
            EXPECT_FALSE(enter.isAccepted());
            EXPECT_EQ(QToolTip::text().toStdString(), told);
        } else {
            EXPECT_TRUE(enter.isAccepted()) << "let in as a copy, so that its drop comes and is answered: " << c.why;
            QDropEvent drop(QPointF(10, 10), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&f, &drop);
            EXPECT_FALSE(drop.isAccepted()) << c.why;
            EXPECT_TRUE(f.dropped.empty()) << c.why;
            QWidget* message = nullptr;
            // Keeps the last visible top-level message box; it is closed before the next case.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->inherits("QMessageBox"))
                    message = widget;
            ASSERT_NE(message, nullptr) << "nothing was said of " << c.why;
            EXPECT_EQ(message->property("text").toString().toStdString(), told);
            message->close();
            QApplication::processEvents();
        }
        // Each reason is logged on its own line ending in CR LF.
        EXPECT_NE(logged().find("Drop refused: " + c.why + "\r\n"), std::string::npos) << logged();
    }
}

TEST_F(FramesFormTest, TheUpgradeCheckStartsOnlyWhenAskedFor)
{
    TTestForm& f = ShownForm();
    EXPECT_EQ(f.UpgradeStatusButton(), nullptr);
    EXPECT_EQ(f.upgradeChecks, 0);
    f.DoUpdateCheckResult(1, "9.9", "", "");

    // /forcereinstall makes the form run an upgrade check although autoCheck stays false.
    SetProcessArguments({"/forcereinstall"});
    form = std::make_unique<TTestForm>();
    // The check loads the online libraries: it starts only once the first frame is painted.
    QWidget* shown = form.get();
    // The counter writes into form->paints, so paintsAtUpgradeCheck tells how many paints came
    // before the check.
    TEventCounter paintCounter(shown, QEvent::Paint, form->paints);
    form->show();
    ASSERT_NE(form->UpgradeStatusButton(), nullptr);
    EXPECT_EQ(form->UpgradeStatusButton()->StatusTitle().toStdString(), "Checking for updates...");
    EXPECT_EQ(form->upgradeChecks, 0) << "started inside the show, before any frame";
    // Well within the wait for a window that is never painted.
    QElapsedTimer waited;
    waited.start();
    // Bounded at one second, with events processed in rounds of 10 ms until the check runs.
    while (form->upgradeChecks == 0 && waited.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(form->upgradeChecks, 1);
    // A count above zero shows that the check ran after a paint.
    EXPECT_GT(form->paintsAtUpgradeCheck, 0);
    EXPECT_EQ(form->UpgradeStatusButton()->StatusTitle().toStdString(), "Checking for updates...");
    EXPECT_FALSE(form->UpgradeStatusButton()->OnClick) << "no upgrade is known while checking";
    // A newer version with a change-log address turns the button into an offer that opens it.
    form->DoUpdateCheckResult(1, "9.9", "", "https://example.org/get");
    EXPECT_EQ(form->UpgradeStatusButton()->StatusTitle().toStdString(), "New version 9.9 available!");
    EXPECT_DOUBLE_EQ(form->UpgradeStatusButton()->Progress(), 1.0 / 3.0);
    EXPECT_TRUE(form->UpgradeStatusButton()->OnClick) << "the change log of the version named";
}

TEST(UpdateCheckDisplayTest, ResultsAndTheForceSwitch)
{
    struct Case {
        int result;
        bool force;
        bool changes;
        const char* title;
        const char* subTitle;
        double progress;
        bool click;
    };
    // Result 0 fails and takes the error text as its subtitle, 1 is up to date, 2 offers the named
    // version, and 7, which none of these handle, shows nothing and no changes button; with force
    // set, every result offers the named version.
    const Case cases[] = {
        {0, false, true, "Unable to check for updates.", "no route", 0, false},
        {1, false, true, "You are using the latest version.", "", 1, true},
        {2, false, true, "New version 4.2 available!", "", 1.0 / 3.0, true},
        {7, false, false, "", "", 0, false},
        {0, true, true, "New version 4.2 available!", "", 1.0 / 3.0, true},
        {1, true, true, "New version 4.2 available!", "", 1.0 / 3.0, true},
        {7, true, true, "New version 4.2 available!", "", 1.0 / 3.0, true},
    };
    for (const Case& c : cases) {
        const TUpdateCheckDisplay shown = UpdateCheckDisplay(c.result, c.force, "4.2", "no route");
        const std::string label = std::to_string(c.result) + (c.force ? " forced" : "");
        EXPECT_EQ(shown.ChangesButton, c.changes) << label;
        EXPECT_EQ(shown.Title, c.title) << label;
        EXPECT_EQ(shown.SubTitle, c.subTitle) << label;
        EXPECT_DOUBLE_EQ(shown.Progress, c.progress) << label;
        EXPECT_EQ(shown.ClickOpensChangeLog, c.click) << label;
    }
}

namespace {

// Lets the button bar's height animation run to its end (bounded).
void WaitForButtonBar(TTestForm& f)
{
    QElapsedTimer waited;
    waited.start();
    // Waits at most five seconds, in rounds of at most 20 ms that may block for new events; the
    // check after the loop then says whether the animation ended.
    while (f.ButtonBar()->AnimationRunning() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_FALSE(f.ButtonBar()->AnimationRunning());
}

} // namespace

// The sibling pages' status buttons are made at the first show, after the window was styled; in
// the dark style they must not keep the light design (dark captions on the dark window).
TEST_F(FramesFormTest, StatusButtonsMadeAtTheFirstShowTakeTheChosenStyle)
{
    // Replaces the creation of the link frames with a single added status button, so the style
    // that button gets at the first show can be checked.
    class TSiblingForm : public TTestForm {
    public:
        void CreateCrossAppLinkFrames() override { sibling = StatusButtons()->AddStatusButton("Sibling"); }
        TKorvexPravelStatusButton* sibling = nullptr;
    };
    StartStyles({});
    // The font colour check below means something only if the two styles differ there.
    ASSERT_NE(DarkStyle().StatusButton.Font.FontColor, DefaultStyle().StatusButton.Font.FontColor);
    TKorvex3Branding& branding = Korvex3Branding();
    // Saved here and restored at the end, because Korvex3Branding returns one shared object.
    const bool showedLinks = branding.ShowsSiblingLinks;
    branding.ShowsSiblingLinks = true;
    (void)KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOn);
    {
        TSiblingForm siblingForm;
        siblingForm.show();
        QApplication::processEvents();
        ASSERT_NE(siblingForm.sibling, nullptr);
        EXPECT_EQ(siblingForm.sibling->DesignSettings().Font.FontColor, DarkStyle().StatusButton.Font.FontColor);
        EXPECT_EQ(siblingForm.sibling->Color(), DarkStyle().Window.BackgroundColor);
        // Still inside the panel, last of its buttons, the panel's full width.
        const TKorvexPravelStatusButtonPanel& panel = *siblingForm.StatusButtons();
        ASSERT_EQ(panel.GetStatusButton(panel.StatusButtonCount() - 1), siblingForm.sibling);
        const int h = siblingForm.sibling->height();
        // With three buttons 40 high, the last lies at y = 2 × 40 = 80, across the panel's full
        // width.
        const QRect expected(0, (panel.StatusButtonCount() - 1) * h, panel.width(), h);
        EXPECT_EQ(siblingForm.sibling->geometry(), expected);
        // A later restyling keeps them there.
        siblingForm.ApplyStyle();
        EXPECT_EQ(siblingForm.sibling->geometry(), expected);
    }
    (void)KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff);
    branding.ShowsSiblingLinks = showedLinks;
}

namespace {

// Pixels of IMAGE within 20 of COLOUR in every channel (the menu's style draws its background a
// shade lighter than the palette's).
int PixelsNear(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Within 20 on each channel, bounds included: against 30, 30, 30 a pixel of 50, 10, 30
            // counts, and one with red 51 does not.
            count += std::abs(c.red() - colour.red()) <= 20 && std::abs(c.green() - colour.green()) <= 20 &&
                std::abs(c.blue() - colour.blue()) <= 20;
        }
    return count;
}

QImage MenuPicture(QMenu& menu, QAction* active)
{
    // Pops the menu up and processes events, so it is laid out and drawn before the grab; with
    // ACTIVE null no entry is highlighted.
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    menu.setActiveAction(active);
    const QImage picture = menu.grab().toImage();
    // Hidden again, so the next picture starts from a closed menu.
    menu.hide();
    return picture;
}

} // namespace

// The Settings, Help and system menus and a page's drop-down menus are drawn in the window's style: mostly its background,
// its text colour for the entries and the bar's hover colour behind the entry under the pointer,
// in the light and the dark style alike. The pictures stay in the build tree to be looked at.
TEST_F(FramesFormTest, PopUpMenusWearTheColoursOfTheStyle)
{
    const QString folder = QDir::currentPath() + "/pictures-shell";
    QDir().mkpath(folder);
    StartStyles({});
    for (const bool dark : {false, true}) {
        (void)KorvexPravelSettings().UI->DarkMode.SetValue(dark ? k3DarkModeAlwaysOn : k3DarkModeAlwaysOff);
        TTestForm& f = ShownForm();
        const TKorvex3Style& style = dark ? DarkStyle() : DefaultStyle();
        const TKorvex3Style& other = dark ? DefaultStyle() : DarkStyle();
        // A menu that a page makes when it opens one, with no owner, made after the style.
        QMenu dropDown;
        dropDown.addAction(QStringLiteral("Always on"));
        const std::pair<const char*, QMenu*> menus[] = {
            {"system", f.SystemMenu()}, {"settings", f.popupSettings}, {"help", f.popupHelp}, {"drop-down", &dropDown}};
        for (const auto& [name, menu] : menus) {
            SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
            ASSERT_NE(menu, nullptr);
            // Two entries at least, so one is drawn plain beside the highlighted one.
            const auto shown = [target = menu] {
                const QList<QAction*> all = target->actions();
                return std::count_if(all.begin(), all.end(), [](QAction* a) { return a->isVisible() && !a->isSeparator(); });
            };
            // Adds entries until two visible non-separators exist, so the find_if below always
            // finds one.
            while (shown() < 2)
                menu->addAction(QStringLiteral("Entry"));
            const QList<QAction*> entries = menu->actions();
            QAction* first = *std::find_if(entries.begin(), entries.end(),
                                           [](QAction* a) { return a->isVisible() && !a->isSeparator(); });
            const QImage plain = MenuPicture(*menu, nullptr);
            const QImage highlighted = MenuPicture(*menu, first);
            highlighted.save(QString("%1/menu-%2-%3.png").arg(folder, name, dark ? "dark" : "light"));
            // Thresholds: over half of the plain picture near the background, some text in the
            // style's colour, no hover colour; over 50 hover pixels once the first entry is
            // active; under a twentieth near the other style's background.
            const int all = plain.width() * plain.height();
            ASSERT_GT(all, 0);
            EXPECT_GT(PixelsNear(plain, ToQColor(style.Window.BackgroundColor)), all / 2);
            EXPECT_GT(PixelsNear(plain, ToQColor(style.Window.FontColor)), 0) << "no text in the style's colour";
            EXPECT_EQ(PixelsNear(plain, ToQColor(style.ButtonBar.HoverColor)), 0);
            EXPECT_GT(PixelsNear(highlighted, ToQColor(style.ButtonBar.HoverColor)), 50) << "no highlighted entry";
            EXPECT_LT(PixelsNear(plain, ToQColor(other.Window.BackgroundColor)), all / 20);
        }
        // The form goes at the end of each round, before the setting changes for the next.
        form.reset();
    }
    (void)KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff);
}

// A message over the window (a link nothing could open) wears the style too: in the dark style a
// dark box with light text and a dark button, not the desktop's light dialog.
TEST_F(FramesFormTest, MessageBoxesWearTheColoursOfTheStyle)
{
    const QString folder = QDir::currentPath() + "/pictures-shell";
    QDir().mkpath(folder);
    StartStyles({});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        (void)KorvexPravelSettings().UI->DarkMode.SetValue(dark ? k3DarkModeAlwaysOn : k3DarkModeAlwaysOff);
        TTestForm& f = ShownForm();
        const TKorvex3Style& style = dark ? DarkStyle() : DefaultStyle();
        const TKorvex3Style& other = dark ? DefaultStyle() : DarkStyle();
        // The box is searched for among f's children, since ShowWarningMessage was given f.
        ShowWarningMessage(&f, "Nothing could open https://example.invalid/: no browser");
        QApplication::processEvents();
        auto* box = f.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        const QImage picture = box->grab().toImage();
        picture.save(QString("%1/message-box-%2.png").arg(folder, dark ? "dark" : "light"));
        const int all = picture.width() * picture.height();
        ASSERT_GT(all, 0);
        EXPECT_GT(PixelsNear(picture, ToQColor(style.Window.BackgroundColor)), all / 2);
        EXPECT_GT(PixelsNear(picture, ToQColor(style.Window.FontColor)), 0) << "no text in the style's colour";
        EXPECT_LT(PixelsNear(picture, ToQColor(other.Window.BackgroundColor)), all / 20);
        // The first push button of the box must use the style's text colour.
        auto* ok = box->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->palette().color(QPalette::ButtonText), ToQColor(style.Window.FontColor));
        box->close();
        form.reset();
    }
    (void)KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff);
}

// The window as it looks, kept as a picture in the build tree.
TEST_F(FramesFormTest, PicturesInTheLightAndTheDarkStyleAt96And144Dpi)
{
    const QString folder = QDir::currentPath() + "/pictures-shell";
    QDir().mkpath(folder);
    StartStyles({}); // derives the dark variant
    ASSERT_NE(DarkStyle().Window.BackgroundColor, DefaultStyle().Window.BackgroundColor);
    for (const int dpi : {96, 144}) {
        for (const bool dark : {false, true}) {
            // Pinned for one round and released when the round ends.
            const ScopedScreenDpi pinned(dpi);
            (void)KorvexPravelSettings().UI->DarkMode.SetValue(dark ? k3DarkModeAlwaysOn : k3DarkModeAlwaysOff);
            TTestForm& f = ShownForm();
            // Opens a page and goes back, then waits for the button bar's animation to end before
            // the grab.
            Open(TPageB::StaticFrameClass());
            f.Back();
            WaitForButtonBar(f);
            EXPECT_EQ(f.ButtonBar()->geometry().bottom(), f.height() - 1) << "the bar sits at the bottom";
            EXPECT_TRUE(f.ButtonBar()->isVisible());
            const QImage picture = f.grab().toImage();
            const QString name = QString("frames-form-%1-%2dpi.png").arg(dark ? "dark" : "light").arg(dpi);
            EXPECT_TRUE(picture.save(folder + "/" + name)) << name.toStdString();
            // At 144 dpi the picture is 880 × 144 / 96 = 1320 wide and 495 × 144 / 96 = 742 high,
            // the half pixel dropped.
            EXPECT_EQ(picture.width(), 880 * dpi / 96);
            EXPECT_EQ(picture.height(), 495 * dpi / 96);
            const TKorvex3Style& style = dark ? DarkStyle() : DefaultStyle();
            // A point of the page left of the wheel shows the window colour of the style.
            const QRect area = f.FrameArea();
            // 5 pixels in from the frame area's left edge and a third of the way down.
            EXPECT_EQ(picture.pixelColor(area.left() + 5, area.top() + area.height() / 3).rgb(),
                      ToQColor(style.Window.BackgroundColor).rgb())
                << name.toStdString();
            form.reset();
        }
    }
}

// ---- Document pages and the button bar --------------------------------------------------------

namespace {

class TLongLinePage : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TLongLinePage, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;
};

} // namespace

// The button bar's shadow lies over the bottom strip of the page; a document's scroll bars must
// end above the bar, or the horizontal one of a long log line can be neither seen nor clicked.
TEST_F(FramesFormTest, DocumentScrollBarsEndAboveTheButtonBarAt96And144Dpi)
{
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pinned(dpi);
        TTestForm& f = ShownForm();
        auto* page = dynamic_cast<TLongLinePage*>(Open(TLongLinePage::StaticFrameClass()));
        ASSERT_NE(page, nullptr);
        // 400 characters on one line force a horizontal scroll bar, and 80 line breaks a vertical
        // one.
        const std::string lines(std::string("<pre>") + std::string(400, 'x') + "\n" + std::string(80, '\n') + "</pre>");
        page->SetHtmlText("<body>" + lines + "</body>");
        WaitForButtonBar(f);
        QApplication::processEvents();
        const int barTop = f.ButtonBar()->y();
        for (QScrollBar* bar : {page->Panel().horizontalScrollBar(), page->Panel().verticalScrollBar()}) {
            ASSERT_TRUE(bar->isVisible()) << dpi << " dpi";
            // Maps the bar's last row into form coordinates, where it can be compared with the top
            // of the button bar.
            const int bottom = bar->mapTo(&f, QPoint(0, bar->height() - 1)).y();
            EXPECT_LT(bottom, barTop) << dpi << " dpi, " << (bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical");
        }
        form.reset();
    }
}
