#include "support/PrivateUserSettings.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace testsupport {

PrivateUserSettings::PrivateUserSettings()
{
    const char* shared = std::getenv("KORVEX_REGISTRY_USER_DIR");
    if (shared == nullptr || *shared == '\0')
        return;
    folder_ = std::filesystem::path(shared) / ("process-" + std::to_string(getpid()));
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    std::filesystem::create_directories(folder_, error);
    setenv("KORVEX_REGISTRY_USER_DIR", folder_.c_str(), 1);
}

PrivateUserSettings::~PrivateUserSettings()
{
    std::error_code error;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, error);
}

} // namespace testsupport
