// The shell's tests need one application object (and its event loop) for the whole run.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/ScreenDpi.h"
#include "support/PrivateUserSettings.h"
#include "support/QtTestEnvironment.h"
#include "support/StoreRedirection.h"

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
    return RUN_ALL_TESTS();
}
