#pragma once

// Starting a program with administrator rights: pkexec runs it as root after the desktop's
// authentication prompt. The command is an argument vector, so no argument is ever parsed by a
// shell. pkexec clears the environment, so the display the new window needs is handed over
// through env(1).

#include <functional>
#include <string>
#include <vector>

namespace platform {

class IProcessLauncher;

// The elevation command used unless KORVEX_ELEVATION_COMMAND names another (absolute) program,
// which end-to-end runs use to record the call instead of prompting.
inline constexpr const char* kElevationCommand = "/usr/bin/pkexec";

// Answers the value of an environment variable, "" when unset.
using ElevationEnvironment = std::function<std::string(const char* name)>;

// The argument vector (program first) that starts PROGRAM with ARGUMENTS elevated:
// {command, "/usr/bin/env", "DISPLAY=..", "XAUTHORITY=..", program, args...};
// display variables that are unset are left out.
std::vector<std::string> ElevationCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                                              const ElevationEnvironment& environment);

// Starts PROGRAM elevated through LAUNCHER and does not wait for it. False when the elevation
// command could not be started; ERROR then tells why. Whether the user then grants the rights is
// not known here.
bool StartElevated(IProcessLauncher& launcher, const std::string& program, const std::vector<std::string>& arguments,
                   std::string& error);

} // namespace platform
