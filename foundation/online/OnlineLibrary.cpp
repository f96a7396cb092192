#include "foundation/online/OnlineLibrary.h"

#include <unistd.h>

#include <filesystem>

#include "platform/AppPaths.h"
#include "platform/DynamicLibrary.h"

TOnlineLibraryLoad::TOnlineLibraryLoad() = default;
TOnlineLibraryLoad::~TOnlineLibraryLoad() = default;
TOnlineLibraryLoad::TOnlineLibraryLoad(TOnlineLibraryLoad&&) noexcept = default;
TOnlineLibraryLoad& TOnlineLibraryLoad::operator=(TOnlineLibraryLoad&&) noexcept = default;

TOnlineLibraryLoad LoadOnlineLibrary(const std::string& path)
{
    TOnlineLibraryLoad load;
    const auto failed = [&](const std::string& reason) {
        load.Error = "the online module " + path + " cannot be loaded: " + reason;
        return std::move(load);
    };
    std::string reason;
    load.module_ = platform::DynamicLibrary::Open(path, reason);
    if (!load.module_)
        return failed(reason);
    const auto entry = reinterpret_cast<TOnlineLibraryEntry>(load.module_->Symbol(kOnlineLibraryEntry));
    if (entry == nullptr)
        return failed(std::string("it has no ") + kOnlineLibraryEntry);
    load.Library = entry(kOnlineLibraryInterfaceVersion, KORVEX_VERSION);
    if (load.Library == nullptr)
        return failed(std::string("it was built for another version of the program than ") + KORVEX_VERSION);
    return load;
}

namespace {

#ifndef KORVEX_ONLINE_MODULE_FROM_PROGRAM
#error "the build defines where the online module lies relative to the installed program"
#endif

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The folder of the program file that runs. The module must be the one built with it, so this is
// never a folder that tests point the program's data at.
std::string runningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return std::filesystem::path(platform::ProgramPathFromLinkTarget(target.string(), exists)).parent_path().string() + "/";
}

// Beside the program (the build tree, a portable copy), else in the private library folder, which
// a message names when the module is in neither place: that is where the package puts it.
std::string onlineLibraryPath()
{
    const std::string folder = runningProgramFolder();
    std::string beside = folder + std::string(kOnlineLibraryFile);
    if (exists(beside))
        return beside;
    return (std::filesystem::path(folder + KORVEX_ONLINE_MODULE_FROM_PROGRAM) / kOnlineLibraryFile).lexically_normal().string();
}

} // namespace

const TOnlineLibraryLoad& OnlineLibrary()
{
    // Never unloaded: background jobs may still be inside it while the process ends.
    static const TOnlineLibraryLoad* const load = new TOnlineLibraryLoad(LoadOnlineLibrary(onlineLibraryPath()));
    return *load;
}
