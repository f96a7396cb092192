#pragma once

// Starting another program from an argument vector: never through a shell, so no argument is
// ever parsed as a command.

#include <functional>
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

// Launcher over posix_spawn; the child inherits the environment and is reaped when it ends
// (platform/ChildReaper), so none is left defunct.
IProcessLauncher& SystemProcessLauncher();

// Starts PROGRAM as SystemProcessLauncher does and calls ONEXIT with its exit status once it has
// ended (see ReapChild). False with the reason in ERROR when it could not be started.
[[nodiscard]] bool StartProcessWatched(const std::string& program, const std::vector<std::string>& arguments,
                                       std::string& error, std::function<void(int status)> onExit);

} // namespace platform
