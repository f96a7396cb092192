/*
 * Tests the elevation guard, the restart-as-administrator path and the elevation page, using
 * injected hooks and a recording process launcher. The guard test installs new hook functions for
 * each case and resets them to empty at the end. The fixture sends the app-restart code to a
 * Recorder, and its hooks append to the same event list, so one vector shows the order of server
 * stop, launch, and close or server restart. The page test builds the page without a parent,
 * checks its wheel and information label, then fires the elevate action through the same fixture.
 */
#include "foundation/program/AppRestart.h"
#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"
#include "shell/pages/ElevationPage.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/wheel/Wheel.h"

#include <QAction>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ElevationGuardTest, AsksForElevationOnlyWhenTheRightsAreKnownToBeMissing)
{
    // Each row holds whether the admin check can run, its answer, and whether a page-opening hook
    // is set, then the expected ElevationRequired result and how often that hook should fire.
    struct Case {
        bool available;
        bool administrator;
        bool hasForm;
        bool required;
        int pagesOpened;
    };
    // Row two (check available, not administrator, hook set) expects required and one page opened;
    // row three is the same without the hook, still required but nothing opened. When the check is
    // unavailable the answer is false even for a non-administrator.
    const Case cases[] = {
        {true, true, true, false, 0},   {true, false, true, true, 1},   {true, false, false, true, 0},
        {false, false, true, false, 0}, {false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        int opened = 0;
        // A fresh hooks struct for each case, so an OpenElevationPage from an earlier case cannot
        // linger into a case with hasForm false.
        TElevationGuardHooks hooks;
        hooks.AdminCheckAvailable = [&c] { return c.available; };
        hooks.IsAdministrator = [&c] { return c.administrator; };
        if (c.hasForm)
            hooks.OpenElevationPage = [&opened] { ++opened; };
        SetElevationGuardHooks(hooks);
        // The streamed flags identify the failing row in the failure message.
        EXPECT_EQ(ElevationRequired(), c.required) << c.available << c.administrator << c.hasForm;
        EXPECT_EQ(opened, c.pagesOpened) << c.available << c.administrator << c.hasForm;
    }
    // Default-constructed hooks replace the lambdas, which captured this test's stack variables.
    SetElevationGuardHooks({});
}

// Process launcher that records each start call and, when succeed is false, reports failure with
// an error text.
class Recorder : public platform::IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        events.push_back("start " + program);
        // Only the arguments of the most recent start are kept.
        line = arguments;
        if (!succeed)
            error = "not installed";
        return succeed;
    }
    bool succeed = true;
    std::vector<std::string> events;
    std::vector<std::string> line;
};

class ElevateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Inside the test's own folder: a failed restart writes its log beside the program.
        platform::SetProgramFileNameForTesting(program());
        // Cleared again in TearDown, before launcher_ is destroyed with the fixture.
        SetAppRestartLauncherForTesting(&launcher_);
        AppRestartHooks hooks;
        // Every hook appends to launcher_.events, so hook calls and launches interleave in one
        // list in the order they happened.
        hooks.stopSingleInstanceServer = [this] { launcher_.events.push_back("stop server"); };
        hooks.startSingleInstanceServer = [this] { launcher_.events.push_back("start server"); };
        // Records the close and reports it as done.
        hooks.closeMainForm = [this] {
            launcher_.events.push_back("close");
            return true;
        };
        SetAppRestartHooks(hooks);
    }
    void TearDown() override
    {
        SetAppRestartHooks({});
        SetAppRestartLauncherForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }
    // A path inside the temporary folder whose folder name contains a space.
    std::string program() const { return folder_.file("Korvex Apps/Korvex3Shredder"); }

    const testsupport::TempDir folder_;
    // The environment is fixed for each test: DISPLAY is ":5", XAUTHORITY is given as null, and
    // the elevation command is a fixed path, so the expected launch line below is predictable.
    const testsupport::ScopedVariable display_{"DISPLAY", ":5"};
    const testsupport::ScopedVariable authority_{"XAUTHORITY", nullptr};
    const testsupport::ScopedVariable command_{"KORVEX_ELEVATION_COMMAND", "/usr/local/bin/record"};
    Recorder launcher_;
};

TEST_F(ElevateTest, StopsTheServerStartsTheAbsoluteProgramWithoutArgumentsThenCloses)
{
    EXPECT_TRUE(ElevateApplication());
    EXPECT_EQ(launcher_.events,
              (std::vector<std::string>{"stop server", "start /usr/local/bin/record", "close"}));
    // The program gets its arguments through /usr/bin/env with DISPLAY passed on. No XAUTHORITY
    // entry appears because that variable is null here, and the program path stays one argument
    // despite its space.
    EXPECT_EQ(launcher_.line,
              (std::vector<std::string>{"/usr/bin/env", "DISPLAY=:5", program()}));
}

TEST_F(ElevateTest, KeepsTheWindowWhenNothingCouldBeStarted)
{
    launcher_.succeed = false;
    EXPECT_FALSE(ElevateApplication());
    // After a failed launch the server is started again and the close hook never runs, so the
    // window stays open.
    EXPECT_EQ(launcher_.events,
              (std::vector<std::string>{"stop server", "start /usr/local/bin/record", "start server"}));
}

TEST_F(ElevateTest, ThePageExplainsItselfAtEveryShowAndItsWheelElevates)
{
    QWidget host;
    // Created without a parent and owned by the unique_ptr.
    const std::unique_ptr<TFrameKorvex3Elevation> page(CreateFrame<TFrameKorvex3Elevation>(nullptr));
    EXPECT_EQ(page->GetFrameCaption(), "Elevation required");
    ASSERT_NE(page->Wheel(), nullptr);
    EXPECT_EQ(page->Wheel()->Title(), "Elevate");
    EXPECT_EQ(page->Wheel()->Action(), page->ElevateAction());

    page->AttachToHost(&host);
    ASSERT_NE(page->InformationLabel(), nullptr);
    EXPECT_EQ(page->InformationLabel()->HeaderText(), "Why do I see this?");
    const QString body = page->InformationLabel()->BodyText();
    EXPECT_TRUE(body.startsWith("The action you tried requires administrator privileges."));
    // The body is overwritten. After a hide and a new attach the original text is back, so the
    // page sets its explanation on every attach.
    page->InformationLabel()->SetBodyText("changed meanwhile");
    page->HideFrame();
    page->AttachToHost(&host);
    EXPECT_EQ(page->InformationLabel()->BodyText(), body);

    // The page's action runs the same sequence as ElevateApplication, recorded by the fixture's
    // launcher.
    page->ElevateAction()->trigger();
    EXPECT_EQ(launcher_.events, (std::vector<std::string>{"stop server", "start /usr/local/bin/record", "close"}));
    // Leaves the page without a parent, so only the unique_ptr deletes it when the test ends.
    page->setParent(nullptr);
}

} // namespace
