#include "engine/templates/FileTemplate.h"

#include "platform/AsciiText.h"
#include "platform/FileOps.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view kFileScheme = "file://";

// Iterative glob with one backtracking point per star, so long masks cannot explode.
bool GlobMatchesIgnoringCase(std::string_view name, std::string_view mask)
{
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || platform::AsciiUpper(mask[m]) == platform::AsciiUpper(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string WithTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The start folder's path without any link in it, so the worker can later reach every listed
// file without following one. The start folder itself must not be a link (a trailing slash makes
// the kernel resolve a final link even under O_NOFOLLOW); the folders above it may be. Empty when
// it cannot be opened that way.
std::string LinkFreeStart(const std::string& folder)
{
    const std::size_t end = folder.find_last_not_of('/');
    const std::string name = end == std::string::npos ? std::string("/") : folder.substr(0, end + 1);
    const int fd = open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    close(fd);
    char* resolved = realpath(name.c_str(), nullptr);
    if (resolved == nullptr)
        return errno == ENAMETOOLONG ? WithTrailingSlash(name) : std::string();
    std::string canonical(resolved);
    free(resolved);
    return WithTrailingSlash(canonical);
}

// Which mounted file system a folder belongs to: a bind mount of the same device differs too.
struct MountKey {
    dev_t Device = 0;
    std::uint64_t MountId = 0;
    bool operator==(const MountKey&) const = default;
};

MountKey MountOf(int fd, const struct stat& status)
{
    struct statx extended {};
    MountKey key{status.st_dev, 0};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &extended) == 0 && (extended.stx_mask & STATX_MNT_ID) != 0)
        key.MountId = extended.stx_mnt_id;
    return key;
}

class TDirectory {
public:
    explicit TDirectory(int fd) : dir_(fd >= 0 ? fdopendir(fd) : nullptr)
    {
        if (dir_ == nullptr && fd >= 0)
            close(fd);
    }
    ~TDirectory()
    {
        if (dir_ != nullptr)
            closedir(dir_);
    }
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    DIR* Get() const { return dir_; }

private:
    DIR* dir_;
};

unsigned char EntryType(DIR* dir, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    struct stat status {};
    if (fstatat(dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(status.st_mode))
        return DT_DIR;
    if (S_ISREG(status.st_mode))
        return DT_REG;
    return DT_UNKNOWN;
}

} // namespace

bool MatchesFileMask(std::string_view AName, std::string_view AMask)
{
    if (AMask == "*" || AMask == "*.*")
        return true;
    if (AMask.ends_with(".*") && GlobMatchesIgnoringCase(AName, AMask.substr(0, AMask.size() - 2)))
        return true;
    return GlobMatchesIgnoringCase(AName, AMask);
}

namespace {

// The walk both listings share: AONFOLDER gets each folder's path (ending in '/') before
// AONFILE gets the names of its matching files.
template <typename OnFolder, typename OnFile>
void WalkFolders(const std::string& AFolder, std::string_view AMask, bool ARecursive, const OnFolder& AOnFolder,
                 const OnFile& AOnFile, const std::function<bool()>& AStopRequested)
{
    bool calledOff = false;
    const auto stopped = [&] { return calledOff = calledOff || (AStopRequested && AStopRequested()); };
    const std::string start = LinkFreeStart(AFolder);
    if (start.empty())
        return;
    // The start folder is held for the whole walk; every folder below it is opened name by name
    // from there without following any link, so a folder swapped for a link since it was listed
    // is not entered, and a deep start costs nothing per folder.
    platform::IFileOps& ops = platform::SystemFileOps();
    const platform::UniqueFd startFd(platform::OpenFolderPath(ops, start, true));
    if (!startFd.valid())
        return;
    // Paths below the start; the queue holds only folders, never files.
    std::deque<std::string> queue{std::string()};
    std::set<std::pair<dev_t, ino_t>> visited;
    std::optional<MountKey> startMount;
    std::string path = start;
    while (!queue.empty() && !stopped()) {
        const std::string folder = std::move(queue.front());
        queue.pop_front();
        const TDirectory directory(platform::OpenFolderPathAt(ops, startFd.get(), folder, true));
        if (directory.Get() == nullptr)
            continue;
        struct stat status {};
        if (fstat(dirfd(directory.Get()), &status) != 0 || !visited.emplace(status.st_dev, status.st_ino).second)
            continue;
        // Another file system mounted below the start folder (a bind mount included) is not ours.
        const MountKey mount = MountOf(dirfd(directory.Get()), status);
        if (!startMount)
            startMount = mount;
        else if (!(mount == *startMount))
            continue;
        path.resize(start.size());
        path.append(folder);
        AOnFolder(std::string_view(path));
        // A large folder can take long: the walk may be called off between any two entries.
        while (!stopped()) {
            const dirent* entry = readdir(directory.Get());
            if (entry == nullptr)
                break;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const unsigned char type = EntryType(directory.Get(), *entry);
            if (type == DT_DIR) {
                if (ARecursive)
                    queue.push_back(folder + std::string(name) + '/');
            } else if (type == DT_REG && MatchesFileMask(name, AMask)) {
                AOnFile(name);
            }
        }
    }
}

} // namespace

void ForEachFolderFile(const std::string& AFolder, std::string_view AMask, bool ARecursive,
                       const std::function<void(std::string_view)>& AOnFile,
                       const std::function<bool()>& AStopRequested)
{
    std::string path;
    std::size_t folderEnd = 0;
    WalkFolders(
        AFolder, AMask, ARecursive,
        [&](std::string_view folder) {
            path.assign(folder);
            folderEnd = path.size();
        },
        [&](std::string_view name) {
            path.resize(folderEnd);
            path.append(name);
            AOnFile(path);
        },
        AStopRequested);
}

void ListFolderFiles(const std::string& AFolder, std::string_view AMask, bool ARecursive, TFerroxItemList& AItems,
                     const std::function<bool()>& AStopRequested)
{
    // Each folder's text is kept once, shared by its files.
    std::string prefix(kFileScheme);
    WalkFolders(
        AFolder, AMask, ARecursive,
        [&](std::string_view folder) {
            prefix.resize(kFileScheme.size());
            prefix.append(folder);
            AItems.StartPrefix(prefix);
        },
        [&](std::string_view name) { AItems.AppendWithPrefix(name); }, AStopRequested);
}

void TFerroxDatabaseFileTemplate::AddEntry(std::string APath, std::string AMask, bool ARecursive)
{
    entries_.push_back({std::move(APath), std::move(AMask), ARecursive});
}

void TFerroxDatabaseFileTemplate::Populate()
{
    Unreadable.clear();
    std::vector<std::string> folders;
    for (const TFerroxFileTemplateSetting& entry : entries_) {
        std::string path = entry.Path;
        if (path.empty() || (path.back() != '\\' && path.back() != '/'))
            path += '\\';
        NoteUnreadablePlaces(path);
        ExpandPath(path, folders);
        for (const std::string& folder : folders)
            ListFolderFiles(folder, entry.Mask, entry.Recursive, Items, StopRequested);
    }
}
