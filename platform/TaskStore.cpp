/*
 * Keeps scheduled tasks as files: each task folder is a directory under the store root and each
 * task an XML file, both named by percent-encoding. TaskService creates the root on Connect and
 * hands out TaskFolder values holding the locations and decoded path segments; every lookup lists
 * a directory and matches names ignoring ASCII case. A task is written through a temporary file,
 * fsync and rename, then mirrored into an autostart .desktop entry, which is removed on deletion
 * or when no entry text results. TaskScheduler10 maps work items and their trigger records onto
 * the same store's root.
 */
#include "platform/TaskStore.h"

#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- locations -------------------------------------------------------------------------------

std::string configHome() { return UserBaseFolder("XDG_CONFIG_HOME", "/.config"); }

// ---- names -----------------------------------------------------------------------------------

bool keptInFileName(unsigned char c)
{
    // Only ASCII letters, digits, space, '-' and '_' stay literal; '%', '.', separators and all
    // other bytes are escaped, so an encoded name never holds a dot, which listEntries uses to
    // tell folders from task files and hidden files.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_';
}

std::optional<std::string> decodeStoreName(std::string_view encoded)
{
    std::string result;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            result += encoded[i];
            continue;
        }
        // An escape needs two more characters: for "a%4" (size 3) at i = 1, 1 + 2 >= 3, so the
        // name is refused.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = HexDigitValue(encoded[i + 1]);
        const int low = HexDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives high 4 and low 1, so the byte 4 * 16 + 1 = 65.
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // A name that decodes to nothing is refused, so no listed entry has an empty name.
    if (result.empty())
        return std::nullopt;
    return result;
}

std::vector<std::string> splitFolderPath(std::string_view path)
{
    std::vector<std::string> segments;
    std::string current;
    for (const char c : path) {
        if (c == '\\') {
            if (!current.empty())
                segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        segments.push_back(current);
    return segments;
}

constexpr std::string_view kTaskSuffix = ".xml";

// "My task" becomes "My task.xml" while "a.b" becomes "a%2Eb.xml".
std::string taskFileName(std::string_view name) { return EncodeTaskStoreName(name) + std::string(kTaskSuffix); }

// ---- files -----------------------------------------------------------------------------------

bool isDirectory(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The modes of a store's folders and files: readable by every user in a shared store.
struct StoreModes {
    mode_t folder;
    mode_t file;
};

// A shared store gives folders 0755 and files 0644; a private one gives only the owner access,
// 0700 and 0600.
StoreModes storeModes(bool shared) { return shared ? StoreModes{0755, 0644} : StoreModes{0700, 0600}; }

// A shared folder this process owns is opened up to every reader: earlier versions made the
// machine store 0700, which hid its tasks from every user but root. Folders of others are left.
void openUpSharedFolder(const std::string& path)
{
    struct stat info{};
    // lstat does not follow a symbolic link, so a link is left alone, as is any directory owned by
    // another user.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return;
    // Clears group and other write, adds read and search for all and keeps the remaining bits:
    // 0700 becomes 0755 and 0775 becomes 0755. chmod runs only when the mode differs.
    const mode_t wanted = (info.st_mode & 07777 & ~mode_t{022}) | 0555;
    if ((info.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0)
        throw TaskSchedulerError(ErrnoText("Cannot open the task folder to every user", path, errno));
}

// Makes PATH with exactly MODE: the umask must not take the readers' rights away.
void makeDirectory(const std::string& path, bool shared)
{
    const mode_t mode = storeModes(shared).folder;
    // mkdir's mode is narrowed by the umask (under umask 077 a 0755 request would give 0700), so
    // chmod sets the exact mode afterwards.
    if (::mkdir(path.c_str(), mode) == 0) {
        if (::chmod(path.c_str(), mode) != 0)
            throw TaskSchedulerError(ErrnoText("Cannot set the mode of the folder", path, errno));
        return;
    }
    // An existing directory of that name is accepted; anything else there, or any other failure,
    // throws.
    if (!(errno == EEXIST && isDirectory(path)))
        throw TaskSchedulerError(ErrnoText("Cannot create the folder", path, errno));
    if (shared)
        openUpSharedFolder(path);
}

// Makes the missing folders of PATH; in a shared store PATH itself is opened up when it exists.
void makeDirectories(const std::string& path, bool shared)
{
    std::string partial;
    // Each '/' after the first character and the end of the path mark a prefix to create in order:
    // "/a/b" gives "/a" then "/a/b". The lone leading slash is skipped by i > 0.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (!isDirectory(partial))
                makeDirectory(partial, shared);
        }
    }
    // makeDirectory only runs for missing folders, so an existing final folder is opened up here.
    if (shared)
        openUpSharedFolder(path);
}

void writeFileAtomically(const std::string& folder, const std::string& fileName, const std::string& content,
                         bool shared)
{
    // mkostemp fills in the X's in place; the leading dot makes listEntries skip a leftover
    // temporary.
    std::string temporary = folder + "/.tmp-XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid())
        throw TaskSchedulerError(ErrnoText("Cannot write in", folder, errno));
    // The && chain stops at the first failure, so a failed write skips fchmod and fsync; the fsync
    // comes before the rename so the file's content is on disk when its name appears.
    bool written = WriteAll(fd.get(), content) && ::fchmod(fd.get(), storeModes(shared).file) == 0 &&
                   ::fsync(fd.get()) == 0;
    // close is attempted even after a failure, and its own failure also counts as not written.
    written = fd.close() && written;
    const std::string target = folder + "/" + fileName;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        // errno is captured before unlink, which can change it.
        const std::string failure = ErrnoText("Cannot write", target, errno);
        ::unlink(temporary.c_str());
        throw TaskSchedulerError(failure);
    }
    SyncFolder(folder);
}

std::string readWholeFile(const std::string& path)
{
    // O_NOFOLLOW makes a symbolic link as the task file fail to open, which throws like any
    // unreadable file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    std::string content;
    if (!fd.valid() || !ReadAll(fd.get(), content))
        throw TaskSchedulerError(ErrnoText("Cannot read", path, errno));
    return content;
}

// Removes PATH; false when it was not there.
bool removeFile(const std::string& folder, const std::string& fileName)
{
    const std::string path = folder + "/" + fileName;
    // A missing file gives false and any other error throws; the folder is synced only after a
    // real removal.
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return false;
        throw TaskSchedulerError(ErrnoText("Cannot delete", path, errno));
    }
    SyncFolder(folder);
    return true;
}

enum class EntryKind { Folder, Task };

// Decoded names of the folders or tasks in DIRECTORY; throws when it cannot be listed.
std::vector<std::pair<std::string, std::string>> listEntries(const std::string& directory, EntryKind kind)
{
    // The directory stream is built from an fd opened with O_DIRECTORY, so a non-directory path
    // fails here and throws.
    const UniqueFolderEntries dir = FolderEntries(UniqueFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir)
        throw TaskSchedulerError(ErrnoText("Cannot open the task folder", directory, errno));
    std::vector<std::pair<std::string, std::string>> entries; // decoded name, file name
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string fileName = entry->d_name;
        // Skips ".", "..", hidden files and the ".tmp-" temporaries of writeFileAtomically.
        if (fileName.empty() || fileName.front() == '.')
            continue;
        if (kind == EntryKind::Task) {
            // A task file must be longer than ".xml" and end with it; a stem that does not decode
            // is skipped without error.
            if (fileName.size() <= kTaskSuffix.size() || !fileName.ends_with(kTaskSuffix))
                continue;
            if (auto name = decodeStoreName(std::string_view(fileName).substr(0, fileName.size() - kTaskSuffix.size())))
                entries.emplace_back(*name, fileName);
        } else if (fileName.find('.') == std::string::npos && isDirectory(directory + "/" + fileName)) {
            if (auto name = decodeStoreName(fileName))
                entries.emplace_back(*name, fileName);
        }
    }
    // Sorted by decoded name, then file name, in byte order, so "ABC" comes before "abc".
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<std::pair<std::string, std::string>> findEntry(const std::string& directory, std::string_view name,
                                                             EntryKind kind)
{
    // The first match in sorted order wins, so when two entries differ only in case, the one
    // sorting first is found.
    for (auto& entry : listEntries(directory, kind))
        if (EqualsIgnoringAsciiCase(entry.first, name))
            return entry;
    return std::nullopt;
}

// ---- autostart -------------------------------------------------------------------------------

std::string autostartFileName(std::string_view taskPath)
{
    // Every byte outside ASCII letters, digits and '-' becomes '_' and two hex digits, '_'
    // included, so distinct task paths give distinct names: \Backup gives
    // "pellmarsh-task-_5CBackup.desktop".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "pellmarsh-task-";
    for (const char c : taskPath) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-') {
            name += c;
        } else {
            name += '_';
            name += kHex[byte >> 4];
            name += kHex[byte & 0x0F];
        }
    }
    return name + ".desktop";
}

void syncAutostartEntry(const TaskStoreLocations& locations, const std::string& taskPath,
                        const TaskDefinition* definition)
{
    const std::string fileName = autostartFileName(taskPath);
    // With no definition, or no entry text for it, the entry is removed instead of written.
    const std::optional<std::string> text =
        definition != nullptr ? AutostartEntryText(taskPath, *definition) : std::nullopt;
    if (text) {
        makeDirectories(locations.AutostartFolder, locations.SharedWithAllUsers);
        writeFileAtomically(locations.AutostartFolder, fileName, *text, locations.SharedWithAllUsers);
    } else if (isDirectory(locations.AutostartFolder)) {
        removeFile(locations.AutostartFolder, fileName);
    }
}

std::string joinTaskPath(const std::string& folderPath, const std::string& name)
{
    // The root path is a lone backslash, so "\" with "A" gives "\A" while "\X" with "A" gives
    // "\X\A".
    return folderPath == "\\" ? "\\" + name : folderPath + "\\" + name;
}

// ---- work items ------------------------------------------------------------------------------

std::string minutesToIso(unsigned minutes)
{
    // Zero gives an empty duration. 90 minutes gives "PT01H30M00S"; 1500 gives "P1DT01H00M00S" (1
    // day, 60 minutes left, 1 hour).
    if (minutes == 0)
        return {};
    char text[40];
    if (minutes >= 1440)
        std::snprintf(text, sizeof text, "P%uDT%02uH%02uM00S", minutes / 1440, minutes % 1440 / 60, minutes % 60);
    else
        std::snprintf(text, sizeof text, "PT%02uH%02uM00S", minutes / 60, minutes % 60);
    return text;
}

std::uint16_t isoToMinutes(std::string_view duration)
{
    // Whole minutes only, capped at 0xFFFF so the result fits the 16-bit field.
    return static_cast<std::uint16_t>(std::min<std::int64_t>(IsoDurationSeconds(duration) / 60, 0xFFFF));
}

void setFlag(std::uint32_t& flags, std::uint32_t bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}

struct TriggerTypePair {
    std::int32_t type10;
    int type20;
};
// One table serves both directions; a type missing from it is dropped by either conversion.
constexpr TriggerTypePair kTriggerTypes[] = {
    {kTaskTime10Daily, kTaskTriggerDaily},         {kTaskTime10Weekly, kTaskTriggerWeekly},
    {kTaskTime10MonthlyDate, kTaskTriggerMonthly}, {kTaskTime10MonthlyDow, kTaskTriggerMonthlyDow},
    {kTaskEvent10OnIdle, kTaskTriggerIdle},        {kTaskEvent10AtSystemStart, kTaskTriggerBoot},
    {kTaskEvent10AtLogon, kTaskTriggerLogon},
};

std::optional<TaskTrigger> triggerFromRecord(const TaskTrigger10& record)
{
    const auto pair = std::find_if(std::begin(kTriggerTypes), std::end(kTriggerTypes),
                                   [&](const TriggerTypePair& p) { return p.type10 == record.TriggerType; });
    if (pair == std::end(kTriggerTypes))
        return std::nullopt;
    TaskTrigger trigger;
    trigger.Type = pair->type20;
    trigger.Enabled = (record.rgFlags & kTaskTrigger10FlagDisabled) == 0;
    char text[40];
    // The start time gets zero seconds; an end date below is taken as the last second of that day.
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:00", unsigned{record.wBeginYear},
                  unsigned{record.wBeginMonth}, unsigned{record.wBeginDay}, unsigned{record.wStartHour},
                  unsigned{record.wStartMinute});
    trigger.StartBoundary = text;
    // An end year of zero means no end date.
    if (record.wEndYear != 0) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02uT23:59:59", unsigned{record.wEndYear},
                      unsigned{record.wEndMonth}, unsigned{record.wEndDay});
        trigger.EndBoundary = text;
    }
    switch (trigger.Type) {
    case kTaskTriggerDaily:
        trigger.DaysInterval = record.Type.Daily.DaysInterval;
        break;
    case kTaskTriggerWeekly:
        trigger.WeeksInterval = record.Type.Weekly.WeeksInterval;
        trigger.DaysOfWeek = record.Type.Weekly.rgfDaysOfTheWeek;
        break;
    case kTaskTriggerMonthly:
        trigger.DaysOfMonth = record.Type.MonthlyDate.rgfDays;
        trigger.MonthsOfYear = record.Type.MonthlyDate.rgfMonths;
        break;
    case kTaskTriggerMonthlyDow: {
        const unsigned week = record.Type.MonthlyDOW.wWhichWeek;
        // Weeks 1 up to kTaskLastWeek10 - 1 become bit week - 1, so week 2 gives 0b10; other
        // values leave WeeksOfMonth unset.
        if (week == kTaskLastWeek10)
            trigger.RunOnLastWeekOfMonth = true;
        else if (week >= 1 && week < kTaskLastWeek10)
            trigger.WeeksOfMonth = 1u << (week - 1);
        trigger.DaysOfWeek = record.Type.MonthlyDOW.rgfDaysOfTheWeek;
        trigger.MonthsOfYear = record.Type.MonthlyDOW.rgfMonths;
        break;
    }
    default:
        break;
    }
    return trigger;
}

std::optional<TaskTrigger10> recordFromTrigger(const TaskTrigger& trigger)
{
    const auto pair = std::find_if(std::begin(kTriggerTypes), std::end(kTriggerTypes),
                                   [&](const TriggerTypePair& p) { return p.type20 == trigger.Type; });
    if (pair == std::end(kTriggerTypes))
        return std::nullopt;
    TaskTrigger10 record;
    // Zeroing leaves every field and union member not set below at zero.
    std::memset(&record, 0, sizeof record);
    record.cbTriggerSize = sizeof(TaskTrigger10);
    record.TriggerType = pair->type10;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // The fields are filled only when all five numbers parse; seconds and anything after the
    // minutes are ignored.
    if (std::sscanf(trigger.StartBoundary.c_str(), "%4u-%2u-%2uT%2u:%2u", &year, &month, &day, &hour, &minute) == 5) {
        record.wBeginYear = static_cast<std::uint16_t>(year);
        record.wBeginMonth = static_cast<std::uint16_t>(month);
        record.wBeginDay = static_cast<std::uint16_t>(day);
        record.wStartHour = static_cast<std::uint16_t>(hour);
        record.wStartMinute = static_cast<std::uint16_t>(minute);
    }
    // Only the date of the end boundary is kept; its time is dropped.
    if (std::sscanf(trigger.EndBoundary.c_str(), "%4u-%2u-%2u", &year, &month, &day) == 3) {
        record.wEndYear = static_cast<std::uint16_t>(year);
        record.wEndMonth = static_cast<std::uint16_t>(month);
        record.wEndDay = static_cast<std::uint16_t>(day);
    }
    if (!trigger.Enabled)
        record.rgFlags |= kTaskTrigger10FlagDisabled;
    switch (trigger.Type) {
    case kTaskTriggerDaily:
        record.Type.Daily.DaysInterval = static_cast<std::uint16_t>(trigger.DaysInterval);
        break;
    case kTaskTriggerWeekly:
        record.Type.Weekly.WeeksInterval = static_cast<std::uint16_t>(trigger.WeeksInterval);
        record.Type.Weekly.rgfDaysOfTheWeek = static_cast<std::uint16_t>(trigger.DaysOfWeek);
        break;
    case kTaskTriggerMonthly:
        record.Type.MonthlyDate.rgfDays = trigger.DaysOfMonth;
        record.Type.MonthlyDate.rgfMonths = static_cast<std::uint16_t>(trigger.MonthsOfYear);
        break;
    case kTaskTriggerMonthlyDow: {
        std::uint16_t week = 0;
        // Only the lowest set bit among the first four weeks survives: WeeksOfMonth 0b0110 gives
        // week 2. The last-week flag overrides it.
        for (std::uint16_t bit = 0; bit < 4 && week == 0; ++bit)
            if ((trigger.WeeksOfMonth & (1u << bit)) != 0)
                week = static_cast<std::uint16_t>(bit + 1);
        record.Type.MonthlyDOW.wWhichWeek = trigger.RunOnLastWeekOfMonth ? kTaskLastWeek10 : week;
        record.Type.MonthlyDOW.rgfDaysOfTheWeek = static_cast<std::uint16_t>(trigger.DaysOfWeek);
        record.Type.MonthlyDOW.rgfMonths = static_cast<std::uint16_t>(trigger.MonthsOfYear);
        break;
    }
    default:
        break;
    }
    return record;
}

} // namespace

// ---- public functions ------------------------------------------------------------------------

std::string EncodeTaskStoreName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptInFileName(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

TaskStoreLocations TaskStoreLocationsFromEnvironment()
{
    TaskStoreLocations locations;
    locations.StoreRoot = EnvironmentVariable("KORVEX_TASKS_DIR");
    if (locations.StoreRoot.empty())
        locations.StoreRoot = configHome() + "/pellmarsh-tasks";
    locations.AutostartFolder = EnvironmentVariable("KORVEX_AUTOSTART_DIR");
    if (locations.AutostartFolder.empty())
        locations.AutostartFolder = configHome() + "/autostart";
    return locations;
}

// ---- folders ---------------------------------------------------------------------------------

TaskFolder::TaskFolder(TaskStoreLocations locations, std::vector<std::string> segments)
    : locations_(std::move(locations)), segments_(std::move(segments))
{
}

// No segments gives "\"; segments A and B give "\A\B".
std::string TaskFolder::Path() const
{
    if (segments_.empty())
        return "\\";
    std::string path;
    for (const std::string& segment : segments_)
        path += "\\" + segment;
    return path;
}

void TaskFolder::openUpFoldersOnTheWay() const
{
    // Opens the root and every folder down to this one, so readers of a shared store can reach the
    // task files.
    std::string directory = locations_.StoreRoot;
    openUpSharedFolder(directory);
    for (const std::string& segment : segments_) {
        directory += "/" + EncodeTaskStoreName(segment);
        openUpSharedFolder(directory);
    }
}

std::string TaskFolder::directory() const
{
    // Segments are kept decoded and encoded again each time the directory is built.
    std::string directory = locations_.StoreRoot;
    for (const std::string& segment : segments_)
        directory += "/" + EncodeTaskStoreName(segment);
    return directory;
}

TaskFolder TaskFolder::GetFolder(std::string_view path) const
{
    std::vector<std::string> segments = segments_;
    TaskFolder current(locations_, segments);
    // Each name is matched ignoring case and replaced by its stored spelling; an empty path
    // returns this folder, and the error names the first missing folder.
    for (const std::string& wanted : splitFolderPath(path)) {
        const auto found = findEntry(current.directory(), wanted, EntryKind::Folder);
        if (!found)
            throw TaskSchedulerError("The task folder " + joinTaskPath(current.Path(), wanted) + " does not exist");
        segments.push_back(found->first);
        current = TaskFolder(locations_, segments);
    }
    return current;
}

TaskFolder TaskFolder::CreateFolder(std::string_view path) const
{
    const std::vector<std::string> wanted = splitFolderPath(path);
    if (wanted.empty())
        throw TaskSchedulerError("A task folder needs a name");
    std::vector<std::string> segments = segments_;
    bool created = false;
    // Existing names are reused, matched ignoring case, and only missing ones are created, the
    // parent synced after each; the call fails only when the whole path already existed.
    for (const std::string& name : wanted) {
        const TaskFolder parent(locations_, segments);
        if (const auto found = findEntry(parent.directory(), name, EntryKind::Folder)) {
            segments.push_back(found->first);
            continue;
        }
        segments.push_back(name);
        makeDirectory(TaskFolder(locations_, segments).directory(), locations_.SharedWithAllUsers);
        SyncFolder(parent.directory());
        created = true;
    }
    if (!created)
        throw TaskSchedulerError("The task folder " + TaskFolder(locations_, segments).Path() + " already exists");
    return TaskFolder(locations_, segments);
}

RegisteredTask TaskFolder::GetTask(std::string_view name) const
{
    const auto found = findEntry(directory(), name, EntryKind::Task);
    if (!found)
        throw TaskSchedulerError("The task " + joinTaskPath(Path(), std::string(name)) + " does not exist");
    RegisteredTask task;
    // Name and Path use the stored spelling, not the caller's.
    task.Name = found->first;
    task.Path = joinTaskPath(Path(), found->first);
    task.Definition = TaskDefinitionFromXml(readWholeFile(directory() + "/" + found->second));
    return task;
}

std::vector<RegisteredTask> TaskFolder::GetTasks(bool includeHidden) const
{
    std::vector<RegisteredTask> tasks;
    // A folder that cannot be listed still throws; only failures of single task files are
    // swallowed.
    for (const auto& [name, fileName] : listEntries(directory(), EntryKind::Task)) {
        try {
            RegisteredTask task;
            task.Name = name;
            task.Path = joinTaskPath(Path(), name);
            task.Definition = TaskDefinitionFromXml(readWholeFile(directory() + "/" + fileName));
            if (includeHidden || !task.Definition.Settings.Hidden)
                tasks.push_back(std::move(task));
        } catch (const TaskSchedulerError&) {
            // A damaged task file must not hide the others.
        }
    }
    return tasks;
}

void TaskFolder::DeleteTask(std::string_view name) const
{
    const auto found = findEntry(directory(), name, EntryKind::Task);
    // A file that vanished between listing and unlink also counts as not existing.
    if (!found || !removeFile(directory(), found->second))
        throw TaskSchedulerError("The task " + joinTaskPath(Path(), std::string(name)) + " does not exist");
    // The autostart entry goes only after the task file is gone.
    syncAutostartEntry(locations_, joinTaskPath(Path(), found->first), nullptr);
}

RegisteredTask TaskFolder::RegisterTaskDefinition(std::string_view name, const TaskDefinition& definition,
                                                  int flags, int logonType) const
{
    if (name.empty())
        throw TaskSchedulerError("A task needs a name");
    const auto found = findEntry(directory(), name, EntryKind::Task);
    // Replacing an existing task needs kTaskUpdate; adding a new one needs kTaskCreate.
    if (found && (flags & kTaskUpdate) == 0)
        throw TaskSchedulerError("The task " + joinTaskPath(Path(), found->first) + " already exists");
    if (!found && (flags & kTaskCreate) == 0)
        throw TaskSchedulerError("The task " + joinTaskPath(Path(), std::string(name)) + " does not exist");
    RegisteredTask task;
    // An update keeps the stored spelling and file name; a new task's file name is encoded from
    // the given name.
    task.Name = found ? found->first : std::string(name);
    task.Path = joinTaskPath(Path(), task.Name);
    task.Definition = definition;
    // The caller's logon type applies only when the definition names no user.
    if (task.Definition.Principal.UserId.empty())
        task.Definition.Principal.LogonType = logonType;
    if (locations_.SharedWithAllUsers)
        openUpFoldersOnTheWay();
    writeFileAtomically(directory(), found ? found->second : taskFileName(name), TaskDefinitionToXml(task.Definition),
                        locations_.SharedWithAllUsers);
    // Runs after the task file is in place; if it throws, the written task file stays.
    syncAutostartEntry(locations_, task.Path, &task.Definition);
    return task;
}

// ---- service ---------------------------------------------------------------------------------

TaskService::TaskService(TaskStoreLocations locations) : locations_(std::move(locations)) {}

void TaskService::Connect()
{
    if (locations_.StoreRoot.empty())
        throw TaskSchedulerError("The task store has no folder");
    // GetFolder and NewTask refuse to work until this has succeeded.
    makeDirectories(locations_.StoreRoot, locations_.SharedWithAllUsers);
    connected_ = true;
}

TaskFolder TaskService::GetFolder(std::string_view path) const
{
    if (!connected_)
        throw TaskSchedulerError("The task service is not connected");
    return TaskFolder(locations_, {}).GetFolder(path);
}

TaskDefinition TaskService::NewTask(unsigned /*flags*/) const
{
    if (!connected_)
        throw TaskSchedulerError("The task service is not connected");
    return TaskDefinition{};
}

// ---- work items ------------------------------------------------------------------------------

TaskDefinition WorkItemToDefinition(const TaskWorkItem10& item)
{
    TaskDefinition definition;
    const std::uint32_t flags = item.Flags;
    // The raw flags are kept so bits with no setting of their own survive a round trip through
    // WorkItemFromDefinition.
    definition.WorkItemFlags = flags;
    TaskSettings& settings = definition.Settings;
    settings.Enabled = (flags & kTaskFlag10Disabled) == 0;
    settings.RunOnlyIfIdle = (flags & kTaskFlag10StartOnlyIfIdle) != 0;
    settings.DisallowStartIfOnBatteries = (flags & kTaskFlag10DontStartIfOnBatteries) != 0;
    settings.StopIfGoingOnBatteries = (flags & kTaskFlag10KillIfGoingOnBatteries) != 0;
    settings.Hidden = (flags & kTaskFlag10Hidden) != 0;
    settings.RunOnlyIfNetworkAvailable = (flags & kTaskFlag10RunIfConnectedToInternet) != 0;
    settings.WakeToRun = (flags & kTaskFlag10SystemRequired) != 0;
    settings.IdleSettings.IdleDuration = minutesToIso(item.IdleWaitMinutes);
    settings.IdleSettings.WaitTimeout = minutesToIso(item.DeadlineMinutes);
    // An empty account runs as SYSTEM under the service account; otherwise the
    // run-only-if-logged-on bit picks an interactive token or a password logon.
    if (item.AccountName.empty()) {
        definition.Principal.UserId = "SYSTEM";
        definition.Principal.LogonType = kTaskLogonServiceAccount;
    } else {
        definition.Principal.UserId = item.AccountName;
        definition.Principal.LogonType =
            (flags & kTaskFlag10RunOnlyIfLoggedOn) != 0 ? kTaskLogonInteractiveToken : kTaskLogonPassword;
    }
    definition.RegistrationInfo.Author = item.Creator;
    definition.RegistrationInfo.Description = item.Comment;
    // At most one exec action, and only when an application is named.
    if (!item.ApplicationName.empty()) {
        TaskAction action;
        action.Type = kTaskActionExec;
        action.Path = item.ApplicationName;
        action.Arguments = item.Parameters;
        action.WorkingDirectory = item.WorkingDirectory;
        definition.Actions.push_back(std::move(action));
    }
    for (const TaskTrigger10& record : item.Triggers)
        if (auto trigger = triggerFromRecord(record))
            definition.Triggers.push_back(std::move(*trigger));
    return definition;
}

TaskWorkItem10 WorkItemFromDefinition(std::string_view name, const TaskDefinition& definition)
{
    TaskWorkItem10 item;
    item.Name = name;
    const TaskPrincipal& principal = definition.Principal;
    // Starts from the kept raw flags, or with only run-only-if-logged-on derived from the logon
    // type; the mapped bits are then overwritten, so the settings win.
    std::uint32_t flags =
        definition.WorkItemFlags.value_or(principal.LogonType == kTaskLogonInteractiveToken ? kTaskFlag10RunOnlyIfLoggedOn : 0);
    const TaskSettings& settings = definition.Settings;
    setFlag(flags, kTaskFlag10Disabled, !settings.Enabled);
    setFlag(flags, kTaskFlag10StartOnlyIfIdle, settings.RunOnlyIfIdle);
    setFlag(flags, kTaskFlag10DontStartIfOnBatteries, settings.DisallowStartIfOnBatteries);
    setFlag(flags, kTaskFlag10KillIfGoingOnBatteries, settings.StopIfGoingOnBatteries);
    setFlag(flags, kTaskFlag10Hidden, settings.Hidden);
    setFlag(flags, kTaskFlag10RunIfConnectedToInternet, settings.RunOnlyIfNetworkAvailable);
    setFlag(flags, kTaskFlag10SystemRequired, settings.WakeToRun);
    item.Flags = flags;
    // Service-account and SYSTEM principals leave the account empty, the reverse of
    // WorkItemToDefinition.
    if (principal.LogonType != kTaskLogonServiceAccount && principal.UserId != "SYSTEM")
        item.AccountName = principal.UserId;
    item.IdleWaitMinutes = isoToMinutes(settings.IdleSettings.IdleDuration);
    item.DeadlineMinutes = isoToMinutes(settings.IdleSettings.WaitTimeout);
    item.Creator = definition.RegistrationInfo.Author;
    item.Comment = definition.RegistrationInfo.Description;
    // Only the first exec action is carried; a work item holds one application.
    for (const TaskAction& action : definition.Actions) {
        if (action.Type != kTaskActionExec)
            continue;
        item.ApplicationName = action.Path;
        item.Parameters = action.Arguments;
        item.WorkingDirectory = action.WorkingDirectory;
        break;
    }
    for (const TaskTrigger& trigger : definition.Triggers)
        if (auto record = recordFromTrigger(trigger))
            item.Triggers.push_back(*record);
    return item;
}

TaskScheduler10::TaskScheduler10(TaskStoreLocations locations) : locations_(std::move(locations)) {}

TaskFolder TaskScheduler10::root() const { return TaskFolder(locations_, {}); }

std::vector<std::string> TaskScheduler10::EnumWorkItems() const
{
    std::vector<std::string> names;
    // A store not yet created yields no names instead of throwing.
    if (!isDirectory(locations_.StoreRoot))
        return names;
    for (const auto& entry : listEntries(locations_.StoreRoot, EntryKind::Task))
        names.push_back(entry.first + ".job");
    return names;
}

TaskWorkItem10 TaskScheduler10::Activate(std::string_view name) const
{
    // The item is named with the stored spelling of the task.
    const RegisteredTask task = root().GetTask(name);
    return WorkItemFromDefinition(task.Name, task.Definition);
}

bool TaskScheduler10::Delete(std::string_view name) const
{
    // Any failure, missing task or failed removal, reports false.
    try {
        root().DeleteTask(name);
        return true;
    } catch (const TaskSchedulerError&) {
        return false;
    }
}

// Nothing is stored until Save.
TaskWorkItem10 TaskScheduler10::NewWorkItem(std::string_view name) const
{
    if (name.empty())
        throw TaskSchedulerError("A work item needs a name");
    TaskWorkItem10 item;
    item.Name = name;
    return item;
}

void TaskScheduler10::Save(const TaskWorkItem10& item) const
{
    // Creates the root itself, so no Connect is needed; the definition always names a user, SYSTEM
    // or the account, so the logon type passed here does not replace the one already chosen.
    makeDirectories(locations_.StoreRoot, locations_.SharedWithAllUsers);
    root().RegisterTaskDefinition(item.Name, WorkItemToDefinition(item), kTaskCreateOrUpdate,
                                  kTaskLogonInteractiveToken);
}

} // namespace platform
