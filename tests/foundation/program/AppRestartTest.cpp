/*
 * Tests closing and restarting the program. RecordingLauncher takes the place of the process
 * launcher and records the program and argument vector it is given. The AppRestartHooks callbacks
 * add named events, so each test can check the order of server stop and start, form close and
 * process exit. The fixture points the program file name into a temporary folder, which is also
 * where close.log is looked for. The last test checks that IsUserAdministrator answers only once
 * TavrinWindowsVistaStartup has loaded the check.
 */
#include "foundation/program/AppRestart.h"
#include "foundation/program/AdministratorRights.h"
#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

class RecordingLauncher : public platform::IProcessLauncher {
public:
    // Records what would be launched and returns succeed; error is filled in only when the start
    // is refused.
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        program_ = program;
        arguments_ = arguments;
        if (!succeed)
            error = "refused";
        return succeed;
    }
    bool succeed = true;
    std::string program_;
    std::vector<std::string> arguments_;
};

class AppRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Putting the program inside the temporary folder makes the launched path predictable and
        // keeps close.log there too.
        platform::SetProgramFileNameForTesting(dir_.file("Korvex3Shredder"));
        SetAppRestartLauncherForTesting(&launcher_);
        AppRestartHooks hooks;
        hooks.stopSingleInstanceServer = [this] { events_.push_back("stop-server"); };
        hooks.startSingleInstanceServer = [this] { events_.push_back("start-server"); };
        hooks.closeMainForm = [this] {
            events_.push_back("close-form");
            return true;
        };
        hooks.exitProcess = [this] { events_.push_back("exit"); };
        SetAppRestartHooks(hooks);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order so later tests see no hooks and no fake launcher.
        SetAppRestartHooks({});
        SetAppRestartLauncherForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }

    testsupport::TempDir dir_;
    RecordingLauncher launcher_;
    std::vector<std::string> events_;
};

TEST_F(AppRestartTest, RestartStartsOwnProgramWithExactArgumentVector)
{
    // With restart true, the program's own path is launched with the vector unchanged; because
    // closeMainForm returns true, exitProcess is never called.
    ASSERT_TRUE(KorvexCloseApp({"--lang", "de", "/langchange"}, "language change", true));
    EXPECT_EQ(launcher_.program_, dir_.file("Korvex3Shredder"));
    EXPECT_EQ(launcher_.arguments_, (std::vector<std::string>{"--lang", "de", "/langchange"}));
    EXPECT_EQ(events_, (std::vector<std::string>{"stop-server", "close-form"}));
}

TEST_F(AppRestartTest, ElevatedRestartGoesThroughPkexecWithoutShell)
{
    // DISPLAY is set while XAUTHORITY and the elevation command variable are unset, so pkexec is
    // used and only DISPLAY is passed on.
    const testsupport::ScopedVariable display("DISPLAY", ":7");
    const testsupport::ScopedVariable authority("XAUTHORITY", nullptr);
    const testsupport::ScopedVariable command("KORVEX_ELEVATION_COMMAND", nullptr);
    ASSERT_TRUE(KorvexRestartApp({"a b", ";rm"}, "elevation", true));
    EXPECT_EQ(launcher_.program_, "/usr/bin/pkexec");
    // Each argument stays a separate vector entry after env and the program path, so "a b" and
    // ";rm" arrive as literal text.
    EXPECT_EQ(launcher_.arguments_,
              (std::vector<std::string>{"/usr/bin/env", "DISPLAY=:7", dir_.file("Korvex3Shredder"), "a b", ";rm"}));
}

TEST_F(AppRestartTest, FailedStartKeepsProgramRunning)
{
    // A refused launch restarts the single-instance server, leaves the form open and makes the
    // call return false.
    launcher_.succeed = false;
    EXPECT_FALSE(KorvexCloseApp({"/dyslexicchange"}, "font", true));
    EXPECT_EQ(events_, (std::vector<std::string>{"stop-server", "start-server"}));
}

TEST_F(AppRestartTest, CloseWithoutMainFormEndsProcess)
{
    AppRestartHooks hooks;
    // No main form to close makes the call end the process; with no server hooks here, "exit" is
    // the only event.
    hooks.closeMainForm = [] { return false; };
    hooks.exitProcess = [this] { events_.push_back("exit"); };
    SetAppRestartHooks(hooks);
    EXPECT_TRUE(KorvexCloseApp({}, "done", false));
    EXPECT_EQ(events_, (std::vector<std::string>{"exit"}));
}

// The log is written only if close.log already exists. Each entry is a bracketed timestamp, the
// function name and the reason, ended by CRLF and followed by stack lines.
TEST_F(AppRestartTest, CloseLogGainsDatedLineOnlyWhenFileExists)
{
    EXPECT_TRUE(KorvexCloseApp({}, "first", false));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("close.log")));

    dir_.writeFile("close.log", "");
    EXPECT_TRUE(KorvexCloseApp({}, "second", false));
    const std::string log = testsupport::readFile(dir_.file("close.log"));
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] KorvexCloseApp - closing \(reason: second\)\r\n)")))
        << log;
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 1) << "stack lines follow the entry";
}

TEST(AdministratorCheckTest, AnswersFromEffectiveUserOnlyOnceCheckIsLoaded)
{
    // Before startup the answer is false even for user id 0; afterwards it follows the query on
    // every call, true for 0 and false for 1000.
    SetEffectiveUserIdQueryForTesting([] { return 0L; });
    EXPECT_FALSE(IsUserAdministrator());
    TavrinWindowsVistaStartup();
    EXPECT_TRUE(IsAdminCheckAvailable());
    EXPECT_TRUE(IsUserAdministrator());
    SetEffectiveUserIdQueryForTesting([] { return 1000L; });
    EXPECT_FALSE(IsUserAdministrator());
    TavrinWindowsVistaTeardown();
    SetEffectiveUserIdQueryForTesting({});
}

} // namespace
