#include "engine/Shredder.Templates.Files.h"

#include "platform/AsciiText.h"

#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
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
            // The star's position and the name index it starts from are remembered so a later
            // mismatch can retry with the star covering one more character.
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || platform::AsciiUpper(mask[m]) == platform::AsciiUpper(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // Backtrack, e.g. name "abc" and mask "a*c": 'c' fails against 'b', so the star
            // absorbs 'b' (n becomes 2) and 'c' then matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::string WithTrailingSlash(std::string path)
{
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// A trailing slash makes the kernel resolve a final symbolic link even under O_NOFOLLOW.
int OpenFolderNoFollow(const std::string& folder)
{
    // Trailing slashes are stripped, so "/tmp/a/" opens "/tmp/a"; a path of only slashes opens
    // "/".
    const std::size_t end = folder.find_last_not_of('/');
    const std::string name = end == std::string::npos ? std::string("/") : folder.substr(0, end + 1);
    return open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

class TDirectory {
public:
    // Takes ownership of fd: if fdopendir fails the descriptor is closed here, and on success
    // closedir closes it later.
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
    // When the file system reports DT_UNKNOWN, fstatat without following links decides, so a link
    // is neither folder nor file and is skipped.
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
    // A mask ending in ".*" also matches names without any extension, e.g. "read.*" matches "read"
    // as well as "read.me".
    if (AMask == "*" || AMask == "*.*")
        return true;
    if (AMask.ends_with(".*") && GlobMatchesIgnoringCase(AName, AMask.substr(0, AMask.size() - 2)))
        return true;
    return GlobMatchesIgnoringCase(AName, AMask);
}

void ListFolderFiles(const std::string& AFolder, std::string_view AMask, bool ARecursive,
                     std::vector<std::string>& AItems)
{
    // Every queued folder ends in '/', so entry names can be appended directly.
    std::deque<std::string> queue{WithTrailingSlash(AFolder)};
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!queue.empty()) {
        const std::string folder = std::move(queue.front());
        queue.pop_front();
        // No folder is entered through a link, the start folder included: its files would be
        // somewhere the template never named.
        const TDirectory directory(OpenFolderNoFollow(folder));
        if (directory.Get() == nullptr)
            continue;
        struct stat status {};
        // The identity check comes after opening, so the key is the folder actually opened and a
        // folder reached twice is listed once.
        if (fstat(dirfd(directory.Get()), &status) != 0 || !visited.emplace(status.st_dev, status.st_ino).second)
            continue;
        while (const dirent* entry = readdir(directory.Get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const unsigned char type = EntryType(directory.Get(), *entry);
            if (type == DT_DIR) {
                if (ARecursive)
                    queue.push_back(folder + std::string(name) + '/');
            } else if (type == DT_REG && MatchesFileMask(name, AMask)) {
                std::string item;
                item.reserve(kFileScheme.size() + folder.size() + name.size());
                item.append(kFileScheme).append(folder).append(name);
                AItems.push_back(std::move(item));
            }
        }
    }
}

void TFerroxDatabaseFileTemplate::AddEntry(std::string APath, std::string AMask, bool ARecursive)
{
    entries_.push_back({std::move(APath), std::move(AMask), ARecursive});
}

void TFerroxDatabaseFileTemplate::Populate()
{
    std::vector<std::string> folders;
    for (const TFerroxFileTemplateSetting& entry : entries_) {
        std::string path = entry.Path;
        // A path ending in neither separator gets a backslash before expansion.
        if (path.empty() || (path.back() != '\\' && path.back() != '/'))
            path += '\\';
        // folders is overwritten by each ExpandPath call, while Items keeps growing across
        // entries.
        ExpandPath(path, folders);
        for (const std::string& folder : folders)
            ListFolderFiles(folder, entry.Mask, entry.Recursive, Items);
    }
}
