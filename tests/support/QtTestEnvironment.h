#pragma once

// What the test programs with an application object set before it exists.

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Qt wants a private runtime folder; give it one when there is none, so its warning stays out of
// every test log.
inline void EnsureRuntimeFolder(const std::string& programName)
{
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
        return;
    const std::string dir = "/tmp/korvex-" + programName + "-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

} // namespace testsupport
