#pragma once

// Starting another program from an argument vector: never through a shell, so no argument is
// ever parsed as a command.

#include <string>
#include <vector>

namespace platform {

class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;
    // Starts PROGRAM with ARGUMENTS (without the program name) and does not wait for it.
    // False when the new process could not be started; ERROR then tells why.
    [[nodiscard]] virtual bool start(const std::string& program, const std::vector<std::string>& arguments,
                                     std::string& error) = 0;
};

// Launcher over posix_spawn; the child inherits the environment.
IProcessLauncher& SystemProcessLauncher();

} // namespace platform
