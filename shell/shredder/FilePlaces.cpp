/*
 * Builds the places shown beside the file dialog's list from three texts, the user's
 * "user-dirs.dirs", the mount table and the remembered recent folders, each parsed by a pure
 * function. CollectPlaces merges them in a fixed order and drops repeated paths. It asks IsFolder
 * only of user folders and recent ones. SessionPlaceSources reads the files and binds IsFolder to
 * BoundedFolderCheck. That check starts a detached thread per path through Probe. A process-wide
 * map of unanswered probes lets repeated asks of one path share a single thread, and every caller
 * waits no longer than one shared deadline.
 */
#include "shell/shredder/FilePlaces.h"

#include "foundation/NameText.h"
#include "foundation/TextLines.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace {

// How long the places wait for their folders to answer.
constexpr std::chrono::milliseconds kPlaceAnswerTime{500};

// The mount table writes space, tab, newline and backslash as three octal digits.
std::string MountTableField(std::string_view field)
{
    std::string bytes;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The escape needs three more bytes after the backslash; a backslash without three octal
        // digits after it is kept as a plain byte.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // For example "\134" gives 1*64 + 3*8 + 4 = 92, a backslash.
                bytes.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                // Together with the loop's own ++i this steps over the backslash and its three
                // digits.
                i += 3;
                continue;
            }
        }
        bytes.push_back(field[i]);
    }
    return bytes;
}

// Splits on each single space, so two spaces in a row give an empty field; a trailing space adds
// no field. Field 0 is the source, 1 the mount point, 2 the file system type.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// The system's own file systems: "/" and those below the folders the system keeps to itself. A
// separate /home is covered by the home place; a volume mounted inside a home folder is shown.
bool IsSystemMountPoint(const std::string& path)
{
    // "/home" counts as the system's because the home place already stands for it.
    if (path == "/" || path == "/home")
        return true;
    // A prefix counts only when a '/' follows it: "/var/lib" is the system's, "/variety" is not.
    // path[system.size()] is in range because path is longer than a prefix it starts with and does
    // not equal.
    for (const std::string_view system : {"/boot", "/usr", "/var", "/opt", "/srv", "/tmp", "/efi", "/snap"})
        if (path == system || (path.starts_with(system) && path[system.size()] == '/'))
            return true;
    return false;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened adds nothing, so the result is empty text.
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> UserFoldersFromDirsFile(std::string_view text, const std::string& home)
{
    std::vector<std::string> folders;
    for (std::string_view line : TextLines(text)) {
        if (!line.starts_with("XDG_"))
            continue;
        const auto equals = line.find("=\"");
        if (equals == std::string_view::npos || !line.ends_with('"'))
            continue;
        // The text between =" and the closing quote, e.g. "$HOME/Documents" becomes HOME +
        // "/Documents"; relative values are skipped.
        std::string_view value = line.substr(equals + 2, line.size() - equals - 3);
        std::string folder;
        if (value.starts_with("$HOME"))
            folder = home + std::string(value.substr(5));
        else if (value.starts_with('/'))
            folder = std::string(value);
        else
            continue;
        // Trailing slashes go first, so "$HOME/" equals HOME and is left out below; "/" itself
        // stays.
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        // A folder named twice keeps its first position.
        if (folder != home && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> VolumesFromMountTable(std::string_view text)
{
    static constexpr std::string_view kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p"};
    std::vector<std::string> volumes;
    for (std::string_view line : TextLines(text)) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() < 3)
            continue;
        // Loop-device mounts are left out even though they sit under /dev/.
        const bool device = fields[0].starts_with("/dev/") && !fields[0].starts_with("/dev/loop");
        const bool network = std::find(std::begin(kNetwork), std::end(kNetwork), fields[2]) != std::end(kNetwork);
        // Decoded before it is compared with the system's folders and earlier points, so "\040"
        // and a real space match.
        const std::string point = MountTableField(fields[1]);
        if ((device || network) && !IsSystemMountPoint(point) &&
            std::find(volumes.begin(), volumes.end(), point) == volumes.end())
            volumes.push_back(point);
    }
    return volumes;
}

std::vector<std::string> RecentFoldersFromText(std::string_view text)
{
    std::vector<std::string> folders;
    // Lines that do not decode, or decode to a relative path, are dropped.
    for (std::string_view line : TextLines(text))
        if (std::optional<std::string> folder = NameFromPrintable(line); folder && folder->starts_with('/'))
            folders.push_back(std::move(*folder));
    return folders;
}

std::string RecentFoldersText(const std::vector<std::string>& folders)
{
    std::string text;
    // Newline-joined with no trailing newline, the reverse of RecentFoldersFromText.
    for (const std::string& folder : folders)
        text += (text.empty() ? "" : "\n") + PrintableName(folder);
    return text;
}

// E.g. {"/a","/b","/c"} with "/b" and MAX 2: erase gives {"/a","/c"}, insert gives
// {"/b","/a","/c"}, resize keeps {"/b","/a"}.
std::vector<std::string> WithRecentFolder(std::vector<std::string> folders, const std::string& folder, std::size_t max)
{
    std::erase(folders, folder);
    folders.insert(folders.begin(), folder);
    if (folders.size() > max)
        folders.resize(max);
    return folders;
}

std::vector<TFilePlace> CollectPlaces(const TPlaceSources& sources)
{
    std::vector<TFilePlace> places;
    // The first add of a path wins, so its kind comes from the earliest source: home, then user
    // folder, volume, recent.
    const auto add = [&places](TFilePlace::Kind kind, const std::string& path) {
        if (std::any_of(places.begin(), places.end(), [&](const TFilePlace& p) { return p.Path == path; }))
            return;
        // The label is the last name, "/media/usb" showing "usb"; "/" is labelled "/".
        const std::string label = path == "/" ? path : path.substr(path.rfind('/') + 1);
        places.push_back({kind, label, path});
    };
    if (!sources.Home.empty())
        add(TFilePlace::Kind::Home, sources.Home);
    for (const std::string& folder : UserFoldersFromDirsFile(sources.UserDirsText, sources.Home))
        if (sources.IsFolder(folder))
            add(TFilePlace::Kind::UserFolder, folder);
    for (const std::string& volume : VolumesFromMountTable(sources.MountTableText))
        add(TFilePlace::Kind::Volume, volume);
    for (const std::string& folder : sources.Recent)
        if (sources.IsFolder(folder))
            add(TFilePlace::Kind::Recent, folder);
    return places;
}

bool IsExistingFolder(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// One question of whether a path is a folder, shared by everyone who waits for its answer.
struct TFolderProbe {
    std::mutex Mutex;
    std::condition_variable Answered;
    // Empty until the probe's thread stores its answer under Mutex.
    std::optional<bool> Answer;
};

// The questions not answered yet, by path.
struct TProbesUnderWay {
    std::mutex Mutex;
    // An entry lives from its first ask until its thread answers.
    std::map<std::string, std::shared_ptr<TFolderProbe>> ByPath;
};

TProbesUnderWay& ProbesUnderWay()
{
    // Never destroyed: a question's thread may come back while the program ends.
    static auto* probes = new TProbesUnderWay;
    return *probes;
}

std::shared_ptr<TFolderProbe> Probe(const std::string& path, const TFolderCheck& check)
{
    TProbesUnderWay& underWay = ProbesUnderWay();
    const std::lock_guard lock(underWay.Mutex);
    // A path still being asked shares the probe already under way.
    if (const auto found = underWay.ByPath.find(path); found != underWay.ByPath.end())
        return found->second;
    auto probe = std::make_shared<TFolderProbe>();
    underWay.ByPath.emplace(path, probe);
    // Detached: a question stuck in a dead mount can never be joined, and must not hold up the
    // program's end. There is one at most per path (later askers wait for the same answer), and it
    // holds what it uses.
    std::thread([path, check, probe] {
        // The check runs with no lock held, so a hanging file system stops only this thread.
        const bool folder = check(path);
        {
            const std::lock_guard answered(probe->Mutex);
            probe->Answer = folder;
        }
        probe->Answered.notify_all();
        TProbesUnderWay& probes = ProbesUnderWay();
        const std::lock_guard done(probes.Mutex);
        // Only this probe's own entry is removed, so the next ask of the path starts afresh.
        if (const auto found = probes.ByPath.find(path); found != probes.ByPath.end() && found->second == probe)
            probes.ByPath.erase(found);
    }).detach();
    return probe;
}

} // namespace

TFolderCheck BoundedFolderCheck(const std::vector<std::string>& paths, TFolderCheck check,
                                std::chrono::steady_clock::time_point deadline)
{
    // Shared by every copy of the returned function, which adds to it.
    auto asked = std::make_shared<std::map<std::string, std::shared_ptr<TFolderProbe>>>();
    for (const std::string& path : paths)
        asked->emplace(path, Probe(path, check));
    return [asked, check, deadline](const std::string& path) {
        auto found = asked->find(path);
        // A path not among PATHS is started at its first ask and still bound by the same deadline,
        // so it gets less time.
        if (found == asked->end())
            found = asked->emplace(path, Probe(path, check)).first;
        TFolderProbe& probe = *found->second;
        std::unique_lock lock(probe.Mutex);
        // Returns at once when answered; at the deadline with no answer value_or gives false.
        probe.Answered.wait_until(lock, deadline, [&probe] { return probe.Answer.has_value(); });
        return probe.Answer.value_or(false);
    };
}

TPlaceSources SessionPlaceSources(const std::string& home, std::vector<std::string> recent, TFolderCheck check)
{
    TPlaceSources sources;
    sources.Home = home;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config.
    const std::string config = configHome != nullptr && configHome[0] == '/' ? configHome : home + "/.config";
    sources.UserDirsText = ReadWholeFile(config + "/user-dirs.dirs");
    sources.MountTableText = ReadWholeFile("/proc/self/mounts");
    sources.Recent = std::move(recent);
    // A moment for all: a place that does not answer by then is not shown this time.
    std::vector<std::string> asked = UserFoldersFromDirsFile(sources.UserDirsText, home);
    asked.insert(asked.end(), sources.Recent.begin(), sources.Recent.end());
    // The deadline is fixed here, so every later ask shares these 500 ms from this moment.
    sources.IsFolder = BoundedFolderCheck(asked, std::move(check), std::chrono::steady_clock::now() + kPlaceAnswerTime);
    return sources;
}
