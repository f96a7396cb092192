#include "platform/ElevationLauncher.h"

#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"

namespace platform {

std::vector<std::string> ElevationCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                                              const ElevationEnvironment& environment)
{
    std::string command = environment("KORVEX_ELEVATION_COMMAND");
    // A relative name would be looked up in whatever folder is current: only absolute paths.
    if (command.empty() || command.front() != '/')
        command = kElevationCommand;
    std::vector<std::string> line{command, "/usr/bin/env"};
    // Only the X display: the root process must not write into the user's runtime folder.
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        const std::string value = environment(name);
        if (!value.empty())
            line.push_back(std::string(name) + "=" + value);
    }
    line.push_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

bool StartElevated(IProcessLauncher& launcher, const std::string& program, const std::vector<std::string>& arguments,
                   std::string& error)
{
    std::vector<std::string> line = ElevationCommandLine(program, arguments, EnvironmentVariable);
    const std::string command = line.front();
    line.erase(line.begin());
    return launcher.start(command, line, error);
}

} // namespace platform
