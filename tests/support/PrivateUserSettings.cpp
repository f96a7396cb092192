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
    // The notes an end leaves for the next start lie in the runtime folder, and a start takes every
    // note it finds there: a runtime folder of its own keeps one test process from taking another's.
    // It is short (local socket names live in it) and private, as the session's would be.
    char runtime[] = "/tmp/korvex-run-XXXXXX";
    if (::mkdtemp(runtime) != nullptr) {
        runtime_ = runtime;
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    }
}

PrivateUserSettings::~PrivateUserSettings()
{
    std::error_code error;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, error);
    if (!runtime_.empty())
        std::filesystem::remove_all(runtime_, error);
}

} // namespace testsupport
