#pragma once

// The link rule: whether a symbolic link on the way to a user's data is followed. A browser profile,
// profile root or database that the user moved (to another disk, to a tmpfs under /run/user/UID)
// and linked back is the user's own data in another place, and is followed. A link is followed only
// when every link on the way belongs to the user (or to root, who owns the system's own links), no
// folder on the way to it can be changed by anyone else, its target exists, belongs to the user and
// lies outside the system's folders, and no folder on the way to the target can be changed by
// anyone else. A folder can be changed by anyone else when it is not the user's or root's, or when
// others may write to it and it has no sticky bit. Any other link is refused, with a reason that
// names the true cause (whose link, whose target, which way is open to others).
//
// The answer is the resolved path, without any link left in it: callers work on that path from
// then on (pinned to its folder, as everywhere), so nothing is followed twice.

#include <string>
#include <sys/types.h>

namespace platform {

enum class TLinkRefusal {
    None,         // followed, or no link on the way
    Missing,      // nothing there, and no link on the way: not a link problem
    LinkOfOther,  // the link itself belongs to another user
    OwnedByOther, // the link's target belongs to another user
    OpenFolder,   // a folder on the way to the link can be changed by anyone else
    OpenTarget,   // a folder on the way to the link's target can be changed by anyone else
    SystemFolder, // the target lies in a system folder or belongs to root
    Dangling,     // the target is gone
    Loop,         // links that lead to each other without end
    Unreachable,  // a folder on the way cannot be searched
};

struct TLinkResolution {
    TLinkRefusal Refusal = TLinkRefusal::None;
    // Where the path really leads, without links; empty when refused or missing.
    std::string Resolved;
    // The first link on the way: the one the user sees. Empty when there was none.
    std::string Link;
    // The system's reason for Unreachable.
    int Error = 0;

    bool Followed() const { return Refusal == TLinkRefusal::None; }
    bool CrossedLink() const { return !Link.empty(); }
};

// Resolves the absolute path APATH for the user AUSER (the user the program runs for; tests pass
// another), applying the link rule to every link on the way. A relative path is refused as Missing.
[[nodiscard]] TLinkResolution ResolveOwnedPath(const std::string& APath, uid_t AUser);

// The link rule for the folders of the file APATH: ResolveOwnedPath of its folder, with the last
// name put back as it is (a link there is the user's to remove, never to follow). Resolved is
// the file's path without any link in its folders.
[[nodiscard]] TLinkResolution ResolveOwnedFolderOf(const std::string& APath, uid_t AUser);

// Why a link was not followed, in English with "%s" for the link's path; translate it before
// showing it. Empty for None and Missing.
const char* LinkRefusalText(TLinkRefusal ARefusal);

} // namespace platform
