#pragma once

// The places beside the file dialog's list: home, the user's folders of the desktop (Documents,
// Downloads, ...) that exist, mounted volumes and the folders files were last chosen from. Paths
// are bytes.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFilePlace {
    enum class Kind { Home, UserFolder, Volume, Recent } What = Kind::Home;
    std::string Label; // bytes, shown through PrintableName
    std::string Path;
    bool operator==(const TFilePlace&) const = default;
};

// The folders named in the text of "user-dirs.dirs" (lines XDG_..._DIR="$HOME/..." or an absolute
// path), in the file's order, HOME substituted; the home folder itself left out.
[[nodiscard]] std::vector<std::string> UserFoldersFromDirsFile(std::string_view text, const std::string& home);

// The mount points of the text of /proc/self/mounts that hold a user's volumes: those of a block
// device or a network file system, but "/" and the system's own (/boot, /usr, ...). Octal escapes
// ("\040" for a space) are decoded to their bytes.
[[nodiscard]] std::vector<std::string> VolumesFromMountTable(std::string_view text);

// The remembered recent folders: one PrintableName per line, newest first.
[[nodiscard]] std::vector<std::string> RecentFoldersFromText(std::string_view text);
[[nodiscard]] std::string RecentFoldersText(const std::vector<std::string>& folders);
// FOLDERS with FOLDER first, a copy further down dropped, at most MAX kept.
[[nodiscard]] std::vector<std::string> WithRecentFolder(std::vector<std::string> folders, const std::string& folder,
                                                        std::size_t max = 5);

// Whether a path is an existing folder (it may block on a file system).
using TFolderCheck = std::function<bool(const std::string&)>;
// stat: an existing folder, or a link to one.
[[nodiscard]] bool IsExistingFolder(const std::string& path);
// CHECK bounded in time. Every one of PATHS is asked at once, each on a thread of its own; the
// result answers for a path what came by DEADLINE, and "no" for one that did not come (a folder
// on a mount that stopped answering costs its own place only). A path still being asked from an
// earlier call is not asked again but waited for, so a dead mount holds one thread however often
// it is asked; once answered, the next call asks afresh.
[[nodiscard]] TFolderCheck BoundedFolderCheck(const std::vector<std::string>& paths, TFolderCheck check,
                                              std::chrono::steady_clock::time_point deadline);

struct TPlaceSources {
    std::string Home;
    std::string UserDirsText;
    std::string MountTableText;
    std::vector<std::string> Recent;
    // Whether a path is an existing folder; asked of the user folders and recent ones only.
    std::function<bool(const std::string&)> IsFolder;
};
// Home, the user folders that exist, the volumes, the recent folders that exist; no path twice.
[[nodiscard]] std::vector<TFilePlace> CollectPlaces(const TPlaceSources& sources);
// The sources of this user's session: $HOME's user-dirs.dirs under XDG_CONFIG_HOME, the mount
// table, and CHECK bounded by BoundedFolderCheck to a moment. Reads files: call off the UI thread.
[[nodiscard]] TPlaceSources SessionPlaceSources(const std::string& home, std::vector<std::string> recent,
                                                TFolderCheck check = IsExistingFolder);
