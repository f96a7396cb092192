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
#include <linux/openat2.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

// Which mounted file system a folder belongs to (a bind mount of the same device differs too) and
// which folder it is, from one statx of its handle.
struct TFolderIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::uint64_t MountId = 0;
};

std::optional<TFolderIdentity> IdentityOf(int fd)
{
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &status) != 0 ||
        (status.stx_mask & STATX_INO) == 0)
        return std::nullopt;
    return TFolderIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino,
                           (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0};
}

// Opens the folder FOLDER (relative, "" for the start itself) below the start folder STARTFD for
// reading, through no link and across no mount point, in one call where the kernel can resolve it
// so (openat2); elsewhere, or for a path too long for one call, one component at a time.
class TFolderOpener {
public:
    explicit TFolderOpener(int startFd) : startFd_(startFd) {}

    int Open(const std::string& folder)
    {
        if (!componentsOnly_) {
            struct open_how how {};
            how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
            const long fd = syscall(SYS_openat2, startFd_, folder.empty() ? "." : folder.c_str(), &how, sizeof how);
            if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG &&
                            errno != ENAMETOOLONG && errno != EAGAIN))
                return static_cast<int>(fd);
            // Not offered here (an old kernel, a sandbox's filter): the same rules step by step.
            componentsOnly_ = errno != ENAMETOOLONG && errno != EAGAIN;
        }
        return platform::OpenFolderPathAt(platform::SystemFileOps(), startFd_, folder, true);
    }

private:
    int startFd_;
    bool componentsOnly_ = false;
};

// The entries of an open folder, read straight from the kernel in large steps into one buffer
// that serves every folder of a walk.
class TFolderReader {
public:
    TFolderReader() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

    // Calls AONENTRY(name, type) for every entry of the folder FD but "." and "..", the type as
    // the folder gives it (DT_UNKNOWN where it gives none); stops early when ASTOPPED answers true.
    template <typename OnEntry, typename Stopped>
    void ForEachEntry(int fd, const OnEntry& AOnEntry, const Stopped& AStopped)
    {
        for (;;) {
            const ssize_t filled = getdents64(fd, buffer_.get(), kBufferSize);
            if (filled <= 0)
                return;
            for (ssize_t at = 0; at < filled;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + at);
                at += entry->d_reclen;
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                if (AStopped())
                    return;
                AOnEntry(name, entry->d_type);
            }
        }
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
};

unsigned char EntryType(int folderFd, std::string_view name, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type;
    struct stat status {};
    if (fstatat(folderFd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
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
    const platform::UniqueFd startFd(platform::OpenFolderPath(platform::SystemFileOps(), start, true));
    if (!startFd.valid())
        return;
    TFolderOpener opener(startFd.get());
    TFolderReader reader;
    // Paths below the start; the queue holds only folders, never files.
    std::deque<std::string> queue{std::string()};
    std::set<std::pair<dev_t, ino_t>> visited;
    std::optional<std::pair<dev_t, std::uint64_t>> startMount;
    std::string path = start;
    while (!queue.empty() && !stopped()) {
        const std::string folder = std::move(queue.front());
        queue.pop_front();
        const platform::UniqueFd directory(opener.Open(folder));
        if (!directory.valid())
            continue;
        const std::optional<TFolderIdentity> identity = IdentityOf(directory.get());
        if (!identity || !visited.emplace(identity->Device, identity->Inode).second)
            continue;
        // Another file system mounted below the start folder (a bind mount included) is not ours.
        const std::pair<dev_t, std::uint64_t> mount(identity->Device, identity->MountId);
        if (!startMount)
            startMount = mount;
        else if (mount != *startMount)
            continue;
        path.resize(start.size());
        path.append(folder);
        AOnFolder(std::string_view(path));
        // A large folder can take long: the walk may be called off between any two entries.
        reader.ForEachEntry(
            directory.get(),
            [&](std::string_view name, unsigned char type) {
                type = EntryType(directory.get(), name, type);
                if (type == DT_DIR) {
                    if (ARecursive) {
                        std::string& below = queue.emplace_back();
                        below.reserve(folder.size() + name.size() + 1);
                        below.append(folder).append(name).push_back('/');
                    }
                } else if (type == DT_REG && MatchesFileMask(name, AMask)) {
                    AOnFile(name);
                }
            },
            stopped);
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
