// Widget tests need one application object for the whole run. CTest runs this program once with
// KORVEX_TEST_DPI=96 and once with 144, which picks an offscreen screen of that resolution; run by
// hand it falls back to the plain offscreen platform.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "controls/ScreenDpi.h"
#include "support/PrivateUserSettings.h"
#include "support/QtTestEnvironment.h"
#include "support/StoreRedirection.h"

int main(int argc, char** argv)
{
    const testsupport::PrivateUserSettings settings;
    DisableToolkitDpiScaling();
    if (const char* dpi = std::getenv("KORVEX_TEST_DPI")) {
        const std::string platform =
            std::string("offscreen:configfile=") + KORVEX_TEST_SCREEN_DIR + "/offscreen-" + dpi + "dpi.json";
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::EnsureRuntimeFolder("controls-tests");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new testsupport::StoreRedirectionEnvironment);
    return RUN_ALL_TESTS();
}
