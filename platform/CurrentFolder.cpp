/*
 * Yields the current folder's absolute name even past getcwd's limit. It tries getcwd into a
 * PATH_MAX buffer first. Only on ENAMETOOLONG or ERANGE does it walk upward. The walk works
 * through open folder descriptors and "..", never through long paths. At each level it finds the
 * child's name by matching device and inode among the parent's entries, then joins the collected
 * names root-first.
 */
#include "platform/CurrentFolder.h"

#include "platform/PosixFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// O_DIRECTORY makes the open fail on anything but a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name under which PARENT holds the folder CHILD, or why there is none.
std::string nameInParent(int parent, const struct stat& child, std::string& error)
{
    // Listing through "." of the parent's descriptor keeps the name short at any depth.
    const UniqueFolderEntries dir = FolderEntries(UniqueFd(::openat(parent, ".", kFolderFlags)));
    if (!dir) {
        error = std::string("listing a folder above the current folder: ") + std::strerror(errno);
        return {};
    }
    // Cleared before each readdir, because a null return means either the end of the list or an
    // error, and only errno tells which.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW keeps a symlink to the child from being taken as its name.
        if (name != "." && name != ".." && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(info, child))
            return name;
        errno = 0;
    }
    error = errno != 0 ? std::string("listing a folder above the current folder: ") + std::strerror(errno)
                       : "the current folder is no longer in the folder above it";
    return {};
}

// The name built from the current folder up to the root.
TCurrentFolder walkUp()
{
    UniqueFd folder(::open(".", kFolderFlags));
    struct stat root {};
    struct stat here {};
    if (!folder.valid() || ::stat("/", &root) != 0 || ::fstat(folder.get(), &here) != 0)
        return {{}, std::string("opening the current folder: ") + std::strerror(errno)};
    std::vector<std::string> names;
    // The loop ends when the folder reached has the root's device and inode.
    while (!sameFile(here, root)) {
        // Opened relative to the held descriptor, so the path never has to be resolved whole.
        UniqueFd parent(::openat(folder.get(), "..", kFolderFlags));
        struct stat above {};
        if (!parent.valid() || ::fstat(parent.get(), &above) != 0)
            return {{}, std::string("opening a folder above the current folder: ") + std::strerror(errno)};
        // ".." leading back to the same folder means a file-system top that is not the process's
        // root.
        if (sameFile(above, here))
            return {{}, "the current folder is outside the root folder"};
        std::string error;
        names.push_back(nameInParent(parent.get(), here, error));
        if (!error.empty())
            return {{}, error};
        folder = std::move(parent);
        here = above;
    }
    std::string path;
    // Names were gathered child-first. Example: in /a/b the list is {"b","a"}, and reversed it
    // gives "/a/b".
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path += "/" + *name;
    // At the root itself no names are gathered, so the answer is "/".
    return {path.empty() ? "/" : path, {}};
}

} // namespace

TCurrentFolder CurrentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
        return {buffer.data(), {}};
    if (errno != ENAMETOOLONG && errno != ERANGE)
        return {{}, std::string("asking for the current folder: ") + std::strerror(errno)};
    return walkUp();
}

} // namespace platform
