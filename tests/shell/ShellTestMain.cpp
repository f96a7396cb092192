// The shell's tests need one application object (and its event loop) for the whole run.

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "controls/ScreenDpi.h"
#include "support/QtTestEnvironment.h"
#include "support/StoreRedirection.h"

namespace {

// The window's tests change settings (dark mode, debug log, connections entry) in the user's
// settings store. ctest runs each test in a process of its own, many at once, so every process
// gets a settings folder of its own: a neighbour's change can never show in another test.
class PrivateUserSettings {
public:
    PrivateUserSettings()
    {
        const char* shared = std::getenv("KORVEX_REGISTRY_USER_DIR");
        if (shared == nullptr || *shared == '\0')
            return;
        folder_ = std::filesystem::path(shared) / ("shell-tests-" + std::to_string(getpid()));
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        std::filesystem::create_directories(folder_, error);
        setenv("KORVEX_REGISTRY_USER_DIR", folder_.c_str(), 1);
    }
    ~PrivateUserSettings()
    {
        std::error_code error;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, error);
    }
    PrivateUserSettings(const PrivateUserSettings&) = delete;
    PrivateUserSettings& operator=(const PrivateUserSettings&) = delete;

private:
    std::filesystem::path folder_;
};

} // namespace

int main(int argc, char** argv)
{
    const PrivateUserSettings settings;
    DisableToolkitDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::EnsureRuntimeFolder("shell-tests");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new testsupport::StoreRedirectionEnvironment);
    return RUN_ALL_TESTS();
}
