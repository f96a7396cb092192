#include "platform/SolidState.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Stacks of dm, md and partitions are a few levels deep; the bound stops a looping tree.
constexpr int kMaxStackDepth = 16;

bool ReadsZero(const fs::path& file)
{
    std::ifstream in(file);
    std::string value;
    return static_cast<bool>(in >> value) && value == "0";
}

bool BlockFolderIsSolidState(const fs::path& linkOrFolder, int depth)
{
    if (depth > kMaxStackDepth)
        return false;
    std::error_code error;
    fs::path folder = fs::canonical(linkOrFolder, error);
    if (error)
        return false;
    // A partition has no queue of its own: its disk is the folder above it.
    if (fs::exists(folder / "partition", error))
        folder = folder.parent_path();

    bool hasSlaves = false;
    for (fs::directory_iterator it(folder / "slaves", error), end; !error && it != end; it.increment(error)) {
        hasSlaves = true;
        if (BlockFolderIsSolidState(it->path(), depth + 1))
            return true;
    }
    if (hasSlaves)
        return false;
    return ReadsZero(folder / "queue" / "rotational");
}

} // namespace

bool BlockDeviceIsSolidState(unsigned major, unsigned minor, const std::string& sysfsRoot)
{
    if (major == 0)
        return false;
    const fs::path entry =
        fs::path(sysfsRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    return BlockFolderIsSolidState(entry, 0);
}

bool PathIsOnSolidState(const std::string& path, const std::string& sysfsRoot)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    return BlockDeviceIsSolidState(major(info.st_dev), minor(info.st_dev), sysfsRoot);
}

} // namespace platform
