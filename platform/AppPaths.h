#pragma once

// Where the running program and its user's folders live. Tests may point the program elsewhere.

#include <string>

namespace platform {

// Full path of the program file, from /proc/self/exe (or the override).
std::string ProgramFileName();
// Folder of the program file, always with a trailing '/'.
std::string ProgramFolder();
// Makes ProgramFileName() answer PATH; an empty path restores the real one.
void SetProgramFileNameForTesting(const std::string& path);

// Value of the environment variable NAME; empty when unset.
std::string EnvironmentVariable(const char* name);
// $HOME, else the password database's home folder, else "/".
std::string HomeFolder();
// An XDG base folder: the absolute path in VARIABLE (relative ones are ignored), else HomeFolder()
// followed by UNDER_HOME (e.g. "/.config").
std::string UserBaseFolder(const char* variable, const char* underHome);

} // namespace platform
