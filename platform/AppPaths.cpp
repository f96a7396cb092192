#include "platform/AppPaths.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex overrideLock;
std::string& programOverride()
{
    static std::string path;
    return path;
}

std::string readSelfExe()
{
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string ProgramFileName()
{
    {
        std::lock_guard lock(overrideLock);
        if (!programOverride().empty())
            return programOverride();
    }
    static const std::string self = readSelfExe();
    return self;
}

std::string ProgramFolder()
{
    const std::string file = ProgramFileName();
    const auto slash = file.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return file.substr(0, slash + 1);
}

void SetProgramFileNameForTesting(const std::string& path)
{
    std::lock_guard lock(overrideLock);
    programOverride() = path;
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
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

std::string UserBaseFolder(const char* variable, const char* underHome)
{
    const std::string configured = EnvironmentVariable(variable);
    if (!configured.empty() && configured.front() == '/')
        return configured;
    return HomeFolder() + underHome;
}

} // namespace platform
