#pragma once

// Where the running program and its user's folders live. Tests may point the program elsewhere.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the program file, from /proc/self/exe (or the override).
std::string ProgramFileName();
// Folder of the program file, always with a trailing '/'.
std::string ProgramFolder();
// Makes ProgramFileName() answer PATH; an empty path restores the real one.
void SetProgramFileNameForTesting(const std::string& path);

// The program's own files that the build folder keeps beside the program and an installation keeps
// in <prefix>/share/<program>/ (translations, help, the templates override) or, for private
// libraries, in <prefix>/lib/<program>/. Both folders are found from the program's folder, so a
// copy installed into a staging root (DESTDIR) or moved as a whole finds its own files.
std::string InstalledDataFolder();
std::string InstalledLibraryFolder();
// RELATIVE (a file or folder name below the program's folders, e.g. "locale/" or "help/x.de.html")
// beside the program when it is there, else in InstalledDataFolder() when it is there, else beside
// the program (so a message names the usual place).
std::string ProgramDataPath(std::string_view relative);
// The same for private libraries, with InstalledLibraryFolder() as the second place.
std::string ProgramLibraryPath(std::string_view relative);
// The first of FOLDERS (each ending in '/') for which EXISTS(folder + RELATIVE) holds, joined with
// RELATIVE; the first folder's when none holds it. Empty when FOLDERS is.
std::string FirstFolderHolding(const std::vector<std::string>& folders, std::string_view relative,
                               const std::function<bool(const std::string&)>& exists);
// The program's path from the target of /proc/self/exe. When the file was replaced while the
// program ran (a package upgrade), the kernel adds " (deleted)"; the new file at the old name is the
// program to start again, so the suffix goes when that name exists.
std::string ProgramPathFromLinkTarget(const std::string& target, const std::function<bool(const std::string&)>& exists);

// Value of the environment variable NAME; empty when unset.
std::string EnvironmentVariable(const char* name);
// $HOME, else the password database's home folder, else "/".
std::string HomeFolder();
// An XDG base folder: the absolute path in VARIABLE (relative ones are ignored), else HomeFolder()
// followed by UNDER_HOME (e.g. "/.config").
std::string UserBaseFolder(const char* variable, const char* underHome);

} // namespace platform
