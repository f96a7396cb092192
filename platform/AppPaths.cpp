/*
 * Finds where the running program, its data and its private libraries lie, and where the user's
 * home and base folders are. The program's path comes from the /proc/self/exe link, read once and
 * cached, unless a test has set an override under a lock. ProgramFolder cuts that path after its
 * last slash. The data and library lookups try that folder first, then the install folder derived
 * from it, and fall back to the first folder when neither holds the file.
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Guards the override string that ProgramFileName reads and SetProgramFileNameForTesting writes.
std::mutex overrideLock;
std::string& programOverride()
{
    static std::string path;
    return path;
}

// Where an installation puts the program's data and private libraries, seen from the folder of
// the program file; the build sets both from its install folders (platform/CMakeLists.txt).
#if !defined(KORVEX_DATA_FROM_PROGRAM) || !defined(KORVEX_LIBRARIES_FROM_PROGRAM)
#error "the build defines where the installed data and libraries lie relative to the program"
#endif

bool pathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string readSelfExe()
{
    std::vector<char> buffer(4096);
    // One byte is held back, and the string is built from the returned length because readlink
    // adds no NUL.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return ProgramPathFromLinkTarget(std::string(buffer.data(), static_cast<std::size_t>(length)), pathExists);
}

// FOLDER + RELATIVE with the ".." steps resolved by name, ending in '/'.
std::string folderBelowProgram(std::string_view relative)
{
    // lexically_normal resolves ".." by name without following links: "/opt/k/bin/" + "../share/k"
    // gives "/opt/k/share/k", and then '/' is added.
    std::string folder = std::filesystem::path(ProgramFolder() + std::string(relative)).lexically_normal().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string ProgramFileName()
{
    {
        std::lock_guard lock(overrideLock);
        if (!programOverride().empty())
            return programOverride();
    }
    // Read on the first call made without an override, then kept for the life of the process.
    static const std::string self = readSelfExe();
    return self;
}

std::string ProgramFolder()
{
    const std::string file = ProgramFileName();
    const auto slash = file.rfind('/');
    // An empty path, as when readlink failed, or a bare name gives the current folder.
    if (slash == std::string::npos)
        return "./";
    return file.substr(0, slash + 1);
}

void SetProgramFileNameForTesting(const std::string& path)
{
    std::lock_guard lock(overrideLock);
    programOverride() = path;
}

std::string ProgramPathFromLinkTarget(const std::string& target, const std::function<bool(const std::string&)>& exists)
{
    constexpr std::string_view deleted = " (deleted)";
    // A program file that was removed shows as "/usr/bin/k (deleted)"; "/usr/bin/k" is used only
    // if a file exists there now, else the target is returned unchanged.
    if (target.size() > deleted.size() && target.ends_with(deleted)) {
        std::string replaced = target.substr(0, target.size() - deleted.size());
        if (exists(replaced))
            return replaced;
    }
    return target;
}

std::string InstalledDataFolder() { return folderBelowProgram(KORVEX_DATA_FROM_PROGRAM); }

std::string InstalledLibraryFolder() { return folderBelowProgram(KORVEX_LIBRARIES_FROM_PROGRAM); }

std::string FirstFolderHolding(const std::vector<std::string>& folders, std::string_view relative,
                               const std::function<bool(const std::string&)>& exists)
{
    if (folders.empty())
        return {};
    for (const std::string& folder : folders) {
        std::string path = folder + std::string(relative);
        if (exists(path))
            return path;
    }
    // When no folder holds it, the path under the first folder is still given; an empty list gives
    // an empty string.
    return folders.front() + std::string(relative);
}

std::string ProgramDataPath(std::string_view relative)
{
    // A file beside the program wins over the installed copy.
    return FirstFolderHolding({ProgramFolder(), InstalledDataFolder()}, relative, pathExists);
}

std::string ProgramLibraryPath(std::string_view relative)
{
    return FirstFolderHolding({ProgramFolder(), InstalledLibraryFolder()}, relative, pathExists);
}

std::string EnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = EnvironmentVariable("HOME");
    if (!home.empty())
        return home;
    // Without HOME, the effective user's passwd entry is tried, and "/" is the last resort.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

std::string UserBaseFolder(const char* variable, const char* underHome)
{
    const std::string configured = EnvironmentVariable(variable);
    // Only an absolute value is taken; underHome is appended directly, so it needs its own leading
    // '/'.
    if (!configured.empty() && configured.front() == '/')
        return configured;
    return HomeFolder() + underHome;
}

} // namespace platform
