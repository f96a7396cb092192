/*
 * Tests the elevation guard and the restart path that relaunches the program through an elevation
 * command. Hooks and a recording launcher stand in for the admin check, the elevation page, the
 * process start and the single-instance server, so only the order of calls is observed. Each test
 * puts the global hooks back to empty when it ends.
 */
#include "foundation/Korvex3.AppRestart.h"
#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"
#include "shell/Korvex3.UI.Frame.Elevation.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ElevationGuardTest, AsksForElevationOnlyWhenTheRightsAreKnownToBeMissing)
{
    struct Case {
        bool available;
        bool administrator;
        bool hasForm;
        bool required;
        int pagesOpened;
    };
    // Elevation is required only when the admin check is available and reports no administrator. A
    // page opens only when an open hook is also set, so the third case is required but opens
    // nothing.
    const Case cases[] = {
        {true, true, true, false, 0},   {true, false, true, true, 1},   {true, false, false, true, 0},
        {false, false, true, false, 0}, {false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        int opened = 0;
        TElevationGuardHooks hooks;
        hooks.AdminCheckAvailable = [&c] { return c.available; };
        hooks.IsAdministrator = [&c] { return c.administrator; };
        if (c.hasForm)
            hooks.OpenElevationPage = [&opened] { ++opened; };
        SetElevationGuardHooks(hooks);
        EXPECT_EQ(ElevationRequired(), c.required) << c.available << c.administrator << c.hasForm;
        EXPECT_EQ(opened, c.pagesOpened) << c.available << c.administrator << c.hasForm;
    }
    // The guard hooks are global and are reset so they do not reach other tests.
    SetElevationGuardHooks({});
}

// Records each start call and its arguments. Setting succeed to false makes every start fail with
// an error text.
class Recorder : public platform::IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        events.push_back("start " + program);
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
        platform::SetProgramFileNameForTesting("/opt/Korvex Apps/Korvex3Shredder");
        SetAppRestartLauncherForTesting(&launcher_);
        AppRestartHooks hooks;
        hooks.stopSingleInstanceServer = [this] { launcher_.events.push_back("stop server"); };
        hooks.startSingleInstanceServer = [this] { launcher_.events.push_back("start server"); };
        SetAppRestartHooks(hooks);
    }
    void TearDown() override
    {
        SetAppRestartHooks({});
        SetAppRestartLauncherForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }
    const testsupport::ScopedVariable display_{"DISPLAY", ":5"};
    // XAUTHORITY is unset for the test, so only DISPLAY is expected to be passed on through env.
    const testsupport::ScopedVariable authority_{"XAUTHORITY", nullptr};
    const testsupport::ScopedVariable command_{"KORVEX_ELEVATION_COMMAND", "/usr/local/bin/record"};
    Recorder launcher_;
};

TEST_F(ElevateTest, StopsTheServerStartsTheAbsoluteProgramWithoutArgumentsThenCloses)
{
    EXPECT_TRUE(ElevateApplication([this] { launcher_.events.push_back("close"); }));
    EXPECT_EQ(launcher_.events,
              (std::vector<std::string>{"stop server", "start /usr/local/bin/record", "close"}));
    // The program path goes through /usr/bin/env with DISPLAY set, and the program's own arguments
    // are not passed on.
    EXPECT_EQ(launcher_.line,
              (std::vector<std::string>{"/usr/bin/env", "DISPLAY=:5", "/opt/Korvex Apps/Korvex3Shredder"}));
}

TEST_F(ElevateTest, KeepsTheWindowWhenNothingCouldBeStarted)
{
    launcher_.succeed = false;
    EXPECT_FALSE(ElevateApplication([this] { launcher_.events.push_back("close"); }));
    // When the start fails, the server is started again and the close callback is never called.
    EXPECT_EQ(launcher_.events,
              (std::vector<std::string>{"stop server", "start /usr/local/bin/record", "start server"}));
}

} // namespace
