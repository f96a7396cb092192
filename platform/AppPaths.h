#pragma once

// Where the running program lives. Tests may point it elsewhere.

#include <string>

namespace platform {

// Full path of the program file, from /proc/self/exe (or the override).
std::string ProgramFileName();
// Folder of the program file, always with a trailing '/'.
std::string ProgramFolder();
// Makes ProgramFileName() answer PATH; an empty path restores the real one.
void SetProgramFileNameForTesting(const std::string& path);

} // namespace platform
