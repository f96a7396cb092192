// The shell's tests need one application object (and its event loop) for the whole run. They run
// in one process too (not only one test per process through ctest), so each test starts from
// settings of its own, and no restart a test sets off (a queued one left by an earlier test
// included) ever starts this program again or ends it.

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "controls/ScreenDpi.h"
#include "controls/style/StyleRecord.h"
#include "foundation/program/AppRestart.h"
#include "foundation/settings/UserSettings.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "support/PrivateUserSettings.h"
#include "support/QtTestEnvironment.h"
#include "support/StoreRedirection.h"

namespace {

// Stands in for the system's launcher: a test that restarts the program without a launcher of its
// own is refused here, so the restart stops before the window closes or the process ends.
class RefusingLauncher : public platform::IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        std::string line = program;
        for (const std::string& argument : arguments)
            line += " " + argument;
        std::fprintf(stderr, "shell tests: a restart without a test's own launcher was refused: %s\n", line.c_str());
        error = "tests never start the program again";
        return false;
    }
};

// Around every test: a settings folder of its own (the process-wide store and settings object
// start over from it), the built-in styles and no dialog left open afterwards, and the restart
// seams in place before and after the test's own.
class PerTestIsolation : public testing::EmptyTestEventListener {
public:
    PerTestIsolation()
    {
        if (const char* folder = std::getenv("KORVEX_REGISTRY_USER_DIR"))
            processFolder_ = folder;
    }

    void OnTestStart(const testing::TestInfo&) override
    {
        InstallSafeRestart();
        if (processFolder_.empty())
            return;
        testFolder_ = processFolder_ / ("test-" + std::to_string(++tests_));
        std::error_code error;
        std::filesystem::remove_all(testFolder_, error);
        std::filesystem::create_directories(testFolder_, error);
        setenv("KORVEX_REGISTRY_USER_DIR", testFolder_.c_str(), 1);
        ForgetSettings();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // A test's tear-down may have put the system's launcher back while a restart it set off is
        // still queued: that call runs now, against the seam.
        InstallSafeRestart();
        QCoreApplication::sendPostedEvents();
        ForgetSettings();
        // A test that switched the dyslexic typeface on (or changed a style) leaves the built-in
        // styles behind, as a new process has them: else the next settings page would see the face
        // differ from its setting and restart.
        Korvex3StyleTeardown();
        // A message a test left open would be taken by the next one for its own.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("QDialog"))
                widget->close();
        if (testFolder_.empty())
            return;
        setenv("KORVEX_REGISTRY_USER_DIR", processFolder_.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all(testFolder_, error);
        testFolder_.clear();
    }

private:
    void InstallSafeRestart()
    {
        SetAppRestartLauncherForTesting(&launcher_);
        AppRestartHooks hooks;
        hooks.exitProcess = [] { std::fprintf(stderr, "shell tests: a test tried to end the process\n"); };
        SetAppRestartHooks(hooks);
    }

    // The settings object and the store keep what they read: both are read again from the folder
    // now named.
    static void ForgetSettings()
    {
        KorvexPravelSettingsTeardown();
        platform::SetRegistryForTesting(nullptr);
    }

    RefusingLauncher launcher_;
    std::filesystem::path processFolder_;
    std::filesystem::path testFolder_;
    int tests_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const testsupport::PrivateUserSettings settings;
    DisableToolkitDpiScaling();
    // A screen that holds the window at 96 dpi: on a smaller one the controls scale down to fit.
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KORVEX_TEST_SCREEN_DIR "/offscreen-96dpi.json", 0);
    // The tests never reach the user's own session bus (its portal would answer them); those that
    // need a bus start one of their own.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    testsupport::EnsureRuntimeFolder("shell-tests");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new testsupport::StoreRedirectionEnvironment);
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestIsolation);
    return RUN_ALL_TESTS();
}
