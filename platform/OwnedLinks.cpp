#include "platform/OwnedLinks.h"

#include <array>
#include <cerrno>
#include <deque>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As the kernel: more links than this on one path is a loop.
constexpr int kMaxLinks = 40;

// Folders of the system: a link into one of them is never the user's data, even for root.
constexpr std::array<std::string_view, 15> kSystemFolders = {
    "/proc", "/sys", "/dev", "/etc", "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/boot",
    "/var", "/opt", "/run"};
// Inside those, the places that belong to the users.
constexpr std::array<std::string_view, 2> kUserPlacesInSystemFolders = {"/run/user", "/var/tmp"};

bool Within(std::string_view path, std::string_view folder)
{
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool InSystemFolder(std::string_view path)
{
    for (const std::string_view place : kUserPlacesInSystemFolders) {
        if (Within(path, place) && path != place)
            return false;
    }
    if (path == "/")
        return true;
    for (const std::string_view folder : kSystemFolders) {
        if (Within(path, folder))
            return true;
    }
    return false;
}

std::deque<std::string> Components(std::string_view path)
{
    std::deque<std::string> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string ParentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Shown(const std::string& path)
{
    return path.empty() ? std::string("/") : path;
}

// Nobody but AUSER and root can change what a folder holds: the user's or root's, without write
// permission for anyone else, or with the sticky bit, which keeps others to their own entries (the
// entries on the way are checked to be the user's or root's themselves).
bool FolderKeptFromOthers(const struct stat& info, uid_t user)
{
    if (info.st_uid != user && info.st_uid != 0)
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// Every folder from the root down to PATH (itself included) is kept from others: nobody else can
// have put or swapped an entry on the way. False with ERROR set when one cannot be looked at.
bool WayKeptFromOthers(const std::string& path, uid_t user, int& error)
{
    for (std::string folder = path;; folder = ParentOf(folder)) {
        struct stat info {};
        if (lstat(Shown(folder).c_str(), &info) != 0) {
            error = errno;
            return false;
        }
        if (!FolderKeptFromOthers(info, user))
            return false;
        if (folder.empty())
            return true;
    }
}

TLinkResolution Refused(TLinkRefusal refusal, std::string link, int error = 0)
{
    TLinkResolution resolution;
    resolution.Refusal = refusal;
    resolution.Link = std::move(link);
    resolution.Error = error;
    return resolution;
}

// The target of a path reached through a link: the user's, out of the system's folders, and no
// folder on its way open to others.
TLinkResolution CheckTarget(const std::string& resolved, const std::string& link, uid_t user)
{
    struct stat info {};
    if (lstat(Shown(resolved).c_str(), &info) != 0)
        return Refused(TLinkRefusal::Unreachable, link, errno);
    if (InSystemFolder(Shown(resolved)))
        return Refused(TLinkRefusal::SystemFolder, link);
    if (info.st_uid != user)
        return Refused(info.st_uid == 0 ? TLinkRefusal::SystemFolder : TLinkRefusal::OwnedByOther, link);
    int error = 0;
    if (!WayKeptFromOthers(ParentOf(resolved), user, error))
        return Refused(error != 0 ? TLinkRefusal::Unreachable : TLinkRefusal::OpenTarget, link, error);
    TLinkResolution resolution;
    resolution.Resolved = resolved;
    resolution.Link = link;
    return resolution;
}

} // namespace

TLinkResolution ResolveOwnedPath(const std::string& APath, uid_t AUser)
{
    if (APath.empty() || APath.front() != '/')
        return Refused(TLinkRefusal::Missing, {});
    std::deque<std::string> rest = Components(APath);
    std::string current; // "" is the root folder
    std::string firstLink;
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == "..") {
            current = ParentOf(current);
            continue;
        }
        const std::string next = current + "/" + part;
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR)
                return Refused(firstLink.empty() ? TLinkRefusal::Missing : TLinkRefusal::Unreachable, firstLink,
                               error);
            return Refused(firstLink.empty() ? TLinkRefusal::Missing : TLinkRefusal::Dangling, firstLink);
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!rest.empty() && !S_ISDIR(info.st_mode))
                return Refused(firstLink.empty() ? TLinkRefusal::Missing : TLinkRefusal::Dangling, firstLink);
            current = next;
            continue;
        }
        if (firstLink.empty())
            firstLink = next;
        if (++links > kMaxLinks)
            return Refused(TLinkRefusal::Loop, firstLink);
        if (info.st_uid != AUser && info.st_uid != 0)
            return Refused(TLinkRefusal::LinkOfOther, firstLink);
        // A link in a folder others may write to may have been put or swapped there by them.
        int error = 0;
        if (!WayKeptFromOthers(current, AUser, error))
            return Refused(error != 0 ? TLinkRefusal::Unreachable : TLinkRefusal::OpenFolder, firstLink, error);
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
        const ssize_t length = readlink(next.c_str(), target.data(), target.size());
        if (length < 0)
            return Refused(TLinkRefusal::Unreachable, firstLink, errno);
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target.front() == '/')
            current.clear();
        std::deque<std::string> targetParts = Components(target);
        rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
    }
    if (firstLink.empty()) {
        TLinkResolution resolution;
        resolution.Resolved = Shown(current);
        return resolution;
    }
    return CheckTarget(current, firstLink, AUser);
}

TLinkResolution ResolveOwnedFolderOf(const std::string& APath, uid_t AUser)
{
    const auto slash = APath.rfind('/');
    if (slash == std::string::npos)
        return Refused(TLinkRefusal::Missing, {});
    TLinkResolution resolution = ResolveOwnedPath(slash == 0 ? std::string("/") : APath.substr(0, slash), AUser);
    if (resolution.Followed())
        resolution.Resolved = (resolution.Resolved == "/" ? std::string() : resolution.Resolved) + APath.substr(slash);
    return resolution;
}

const char* LinkRefusalText(TLinkRefusal ARefusal)
{
    switch (ARefusal) {
    case TLinkRefusal::None:
    case TLinkRefusal::Missing:
        return "";
    case TLinkRefusal::LinkOfOther:
        return "%s is a link owned by another user: not followed";
    case TLinkRefusal::OwnedByOther:
        return "%s is a link to files of another user: not followed";
    case TLinkRefusal::OpenFolder:
        return "%s is a link in a folder that other users may change: not followed";
    case TLinkRefusal::OpenTarget:
        return "%s is a link into a folder that other users may change: not followed";
    case TLinkRefusal::SystemFolder:
        return "%s is a link into a system folder: not followed";
    case TLinkRefusal::Dangling:
        return "%s is a link to nothing: its target is gone";
    case TLinkRefusal::Loop:
        return "%s is a link that leads in a loop: not followed";
    case TLinkRefusal::Unreachable:
        return "%s is a link whose target cannot be looked at: not followed";
    }
    return "";
}

} // namespace platform
