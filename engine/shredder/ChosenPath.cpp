#include "engine/shredder/ChosenPath.h"

#include "engine/items/ReasonText.h"
#include "foundation/NameText.h"
#include "platform/OwnedLinks.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::TListingTarget;
using platform::TResolvedPath;

namespace {

std::string Failure(const std::string& path) { return PrintableName(path) + ": " + std::strerror(errno); }

// PATH with its empty and "." names dropped and each ".." taking away the name before it: the
// path as the user sees it, every link in it kept.
std::string PathAsChosen(std::string_view path)
{
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    std::string chosen;
    for (const std::string_view name : names)
        chosen.append("/").append(name);
    return chosen.empty() ? std::string("/") : chosen;
}

// Whether PATH can only mean a folder: it ends with "/", "/." or "/..".
bool NamesAFolder(std::string_view path)
{
    return path.ends_with('/') || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

// Why the link rule refuses RESOLUTION, in the words the shredder gives an item it refuses.
std::string RefusalText(const platform::TLinkResolution& resolution)
{
    return FilledReasonText(platform::LinkRefusalText(resolution.Refusal), PrintableName(resolution.Link));
}

} // namespace

TResolvedPath ResolvePath(const std::string& base, const std::string& typed)
{
    return ResolvePath(base, typed, ::geteuid());
}

TResolvedPath ResolvePath(const std::string& base, const std::string& typed, uid_t user)
{
    const std::string joined = typed.starts_with('/') ? typed : platform::JoinFolderAndName(base, typed);
    const std::string path = PathAsChosen(joined);
    TResolvedPath result;
    // The folders on the way are judged by the rule the shredder applies to every chosen file: a
    // link of another user's, or one in a folder others may change, is not walked through, so the
    // list never shows a user's files as if they were in the folder of someone else's link.
    const platform::TLinkResolution way = platform::ResolveOwnedFolderOf(path, user);
    if (!way.Followed() && way.Refusal != platform::TLinkRefusal::Missing) {
        result.Error = RefusalText(way);
        return result;
    }
    const std::string real = way.Followed() ? way.Resolved : path;
    struct stat info {};
    if (::lstat(real.c_str(), &info) != 0) {
        result.Error = Failure(path);
        return result;
    }
    if (S_ISLNK(info.st_mode)) {
        // Only a link to a folder is entered, and only where the rule follows it; any other link
        // is chosen as the link itself, which the shredder removes and never follows.
        struct stat target {};
        if (::stat(real.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            const platform::TLinkResolution whole = platform::ResolveOwnedPath(path, user);
            if (!whole.Followed()) {
                result.Error = whole.Refusal == platform::TLinkRefusal::Missing ? Failure(path) : RefusalText(whole);
                return result;
            }
            info = target;
            result.Real = whole.Resolved;
        }
    } else if (S_ISDIR(info.st_mode)) {
        result.Real = real;
    }
    if (S_ISDIR(info.st_mode)) {
        result.What = TResolvedPath::Kind::Folder;
        result.Path = path;
        return result;
    }
    if (NamesAFolder(joined)) {
        errno = ENOTDIR;
        result.Error = Failure(path);
        return result;
    }
    result.What = TResolvedPath::Kind::File;
    result.Path = path;
    return result;
}

TListingTarget OpenChosenPath(const std::string& base, const std::string& typed)
{
    TListingTarget found{ResolvePath(base, typed), platform::UniqueFd()};
    if (found.Target.What == TResolvedPath::Kind::Folder) {
        // Where the path leads, without a link left in it: none is followed a second time.
        found.Folder = platform::UniqueFd(::open(found.Target.Real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!found.Folder.valid()) {
            found.Target.What = TResolvedPath::Kind::Error;
            found.Target.Error = Failure(found.Target.Path);
        }
    }
    return found;
}

std::shared_ptr<platform::TFolderListingJob> StartListing(const std::string& base, const std::string& typed,
                                                          const platform::TListingSystem& system)
{
    return platform::TFolderListingJob::Start([base, typed] { return OpenChosenPath(base, typed); }, system);
}

std::shared_ptr<platform::TFolderListingJob> StartNamesListing(const std::string& base, const std::string& typed)
{
    return platform::TFolderListingJob::Start([base, typed] { return OpenChosenPath(base, typed); },
                                              platform::RealListingSystem(), false);
}

std::shared_ptr<platform::TFolderListingJob> StartListingWhere(std::function<std::string()> where)
{
    return platform::TFolderListingJob::Start([where = std::move(where)] { return OpenChosenPath("/", where()); });
}
