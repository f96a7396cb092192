#pragma once

// Short trace lines for whoever watches the process, outside the debug log: silent unless switched
// to standard error. Nothing in the program reads them back.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

void SystemDebugOutput(std::string_view text);

// Copies every line to standard error while set.
void SetSystemDebugOutputToStderr(bool value);
// Receives every line instead of standard error; an empty function restores the default.
void SetSystemDebugOutputSinkForTesting(std::function<void(const std::string&)> sink);

} // namespace platform
