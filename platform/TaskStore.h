#pragma once

// The task scheduler of this program: a file-backed store with the object model of the scheduler
// service (service, folders, registered tasks whose definitions carry registration information,
// principal, settings, triggers and actions), plus the older flat work-item view of the same store.
//
// Layout: the store root is the root folder "\"; a sub-folder is a directory, a task is one XML
// file "<name>.xml". Folder and task names are keys: they are percent-encoded before they name a
// file, so no name can reach outside the store. Names match ignoring ASCII case and keep the case
// they were first registered with. Every file is written to a temporary file, synced and renamed.
//
// An enabled task with an enabled logon trigger and an exec action is mirrored as an XDG autostart
// entry, so it really runs at the next login; the entry goes when the task is deleted, disabled or
// loses its logon trigger.
//
// Locations, each redirectable for tests and trial runs:
//   KORVEX_TASKS_DIR      store root (default $XDG_CONFIG_HOME/pellmarsh-tasks, ~/.config when unset)
//   KORVEX_AUTOSTART_DIR  autostart folder (default $XDG_CONFIG_HOME/autostart)
//
// Failures are thrown as TaskSchedulerError, as the service reports its errors.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TaskSchedulerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Trigger, action and logon type numbers as the scheduler service numbers them.
inline constexpr int kTaskTriggerDaily = 2;
inline constexpr int kTaskTriggerWeekly = 3;
inline constexpr int kTaskTriggerMonthly = 4;
inline constexpr int kTaskTriggerMonthlyDow = 5;
inline constexpr int kTaskTriggerIdle = 6;
inline constexpr int kTaskTriggerBoot = 8;
inline constexpr int kTaskTriggerLogon = 9;
inline constexpr int kTaskActionExec = 0;
inline constexpr int kTaskActionShowMessage = 7;
inline constexpr int kTaskLogonPassword = 1;
inline constexpr int kTaskLogonInteractiveToken = 3;
inline constexpr int kTaskLogonServiceAccount = 5;
// Flags of RegisterTaskDefinition.
inline constexpr int kTaskCreate = 2;
inline constexpr int kTaskUpdate = 4;
inline constexpr int kTaskCreateOrUpdate = 6;

struct TaskRepetition {
    std::string Duration; // ISO 8601 duration, "" = none
    std::string Interval;
    bool StopAtDurationEnd = false;

    bool operator==(const TaskRepetition&) const = default;
};

// One trigger; the kind fields that do not belong to Type are neither stored nor read.
struct TaskTrigger {
    int Type = kTaskTriggerLogon;
    std::string Id;
    bool Enabled = true;
    std::string StartBoundary; // "yyyy-mm-ddThh:nn:ss", "" = none
    std::string EndBoundary;
    TaskRepetition Repetition;
    std::string Delay;                  // logon, boot
    std::int32_t DaysInterval = 0;      // daily
    std::int32_t WeeksInterval = 0;     // weekly
    std::uint32_t DaysOfWeek = 0;       // weekly, monthly day-of-week
    std::uint32_t DaysOfMonth = 0;      // monthly
    std::uint32_t MonthsOfYear = 0;     // monthly, monthly day-of-week
    bool RunOnLastDayOfMonth = false;   // monthly
    std::uint32_t WeeksOfMonth = 0;     // monthly day-of-week
    bool RunOnLastWeekOfMonth = false;  // monthly day-of-week

    bool operator==(const TaskTrigger&) const = default;
};

struct TaskAction {
    int Type = kTaskActionExec;
    std::string Id;
    std::string Path; // exec
    std::string Arguments;
    std::string WorkingDirectory;
    std::string Title; // show message
    std::string MessageBody;

    bool operator==(const TaskAction&) const = default;
};

struct TaskPrincipal {
    std::string UserId;
    int LogonType = kTaskLogonInteractiveToken;
    int RunLevel = 0; // 0 least privilege, 1 highest

    bool operator==(const TaskPrincipal&) const = default;
};

struct TaskIdleSettings {
    std::string IdleDuration;
    std::string WaitTimeout;
    bool StopOnIdleEnd = false;
    bool RestartOnIdle = false;

    bool operator==(const TaskIdleSettings&) const = default;
};

struct TaskSettings {
    bool Enabled = true;
    bool RunOnlyIfNetworkAvailable = false;
    bool AllowDemandStart = true;
    bool AllowHardTerminate = true;
    bool WakeToRun = false;
    bool Hidden = false;
    bool DisallowStartIfOnBatteries = false;
    bool StopIfGoingOnBatteries = false;
    bool StartWhenAvailable = false;
    bool RunOnlyIfIdle = false;
    TaskIdleSettings IdleSettings;

    bool operator==(const TaskSettings&) const = default;
};

struct TaskRegistrationInfo {
    std::string Version;
    std::string Author;
    std::string Date;
    std::string Source;
    std::string Description;
    std::string URI;
    std::string Documentation;

    bool operator==(const TaskRegistrationInfo&) const = default;
};

struct TaskDefinition {
    TaskRegistrationInfo RegistrationInfo;
    TaskPrincipal Principal;
    TaskSettings Settings;
    std::vector<TaskTrigger> Triggers;
    std::vector<TaskAction> Actions;
    // Work-item flags when the task was saved through the flat work-item view.
    std::optional<std::uint32_t> WorkItemFlags;

    bool operator==(const TaskDefinition&) const = default;
};

// The stored text of a definition, and back. Reading throws TaskSchedulerError on malformed text.
std::string TaskDefinitionToXml(const TaskDefinition& definition);
TaskDefinition TaskDefinitionFromXml(std::string_view xml);

// A name as it appears in a file name: bytes other than letters, digits, blank, '-' and '_' become
// %XX, so "..", "/" and control characters never reach the file system as such.
std::string EncodeTaskStoreName(std::string_view name);

// The autostart entry of a task, or nothing when the task does not start at logon (disabled, no
// enabled logon trigger, no exec action, or a program text that cannot be put on an Exec line).
std::optional<std::string> AutostartEntryText(const std::string& taskPath, const TaskDefinition& definition);
// ARGUMENTS split at blanks; double quotes group blanks into one argument.
std::vector<std::string> SplitTaskArguments(std::string_view arguments);
// The Exec value for ARGV: every argument quoted and escaped so it stays one literal argument.
std::string DesktopExecLine(const std::vector<std::string>& argv);
// Seconds of an ISO 8601 duration such as "PT00H03M00S" or "P1DT02H00M00S"; 0 when unreadable.
std::int64_t IsoDurationSeconds(std::string_view duration);

struct TaskStoreLocations {
    std::string StoreRoot;
    std::string AutostartFolder;
    // A store whose tasks run for every user: its folders are made 0755 and its files 0644 (the
    // autostart entries included), whatever the umask, so every user's session can read them;
    // only the owner writes. A per-user store keeps 0700 and 0600.
    bool SharedWithAllUsers = false;
};
TaskStoreLocations TaskStoreLocationsFromEnvironment();

struct RegisteredTask {
    std::string Name;
    std::string Path; // folder path + "\" + name
    TaskDefinition Definition;
};

class TaskFolder {
public:
    TaskFolder(TaskStoreLocations locations, std::vector<std::string> segments);

    // "\" for the root folder, else "\A\B".
    std::string Path() const;
    // PATH relative to this folder ('\' separated); throws when a folder on the way is missing.
    TaskFolder GetFolder(std::string_view path) const;
    // Creates the missing folders of PATH; throws when it exists already or cannot be made.
    TaskFolder CreateFolder(std::string_view path) const;
    // Throws when there is no such task or its file cannot be read.
    RegisteredTask GetTask(std::string_view name) const;
    // The tasks of this folder in name order; hidden ones only with INCLUDEHIDDEN. Unreadable task
    // files are left out.
    std::vector<RegisteredTask> GetTasks(bool includeHidden) const;
    // Throws when there is no such task.
    void DeleteTask(std::string_view name) const;
    // FLAGS kTaskCreate and/or kTaskUpdate. LOGONTYPE applies only when the principal names no user.
    RegisteredTask RegisterTaskDefinition(std::string_view name, const TaskDefinition& definition, int flags,
                                          int logonType) const;

private:
    std::string directory() const;
    // In a shared store: the store root and every folder down to this one readable by all.
    void openUpFoldersOnTheWay() const;

    TaskStoreLocations locations_;
    std::vector<std::string> segments_; // folder names as stored
};

class TaskService {
public:
    explicit TaskService(TaskStoreLocations locations = TaskStoreLocationsFromEnvironment());

    // Makes sure the store root exists; throws when it cannot be made.
    void Connect();
    bool Connected() const { return connected_; }
    // PATH from the root ("\" or "" is the root); throws when not connected or missing.
    TaskFolder GetFolder(std::string_view path) const;
    TaskDefinition NewTask(unsigned flags) const;

private:
    TaskStoreLocations locations_;
    bool connected_ = false;
};

// The flat work-item view. Its trigger record has the published 48-byte layout.
struct TaskTrigger10 {
    std::uint16_t cbTriggerSize;
    std::uint16_t Reserved1;
    std::uint16_t wBeginYear;
    std::uint16_t wBeginMonth;
    std::uint16_t wBeginDay;
    std::uint16_t wEndYear;
    std::uint16_t wEndMonth;
    std::uint16_t wEndDay;
    std::uint16_t wStartHour;
    std::uint16_t wStartMinute;
    std::uint32_t MinutesDuration;
    std::uint32_t MinutesInterval;
    std::uint32_t rgFlags;
    std::int32_t TriggerType;
    union {
        struct {
            std::uint16_t DaysInterval;
        } Daily;
        struct {
            std::uint16_t WeeksInterval;
            std::uint16_t rgfDaysOfTheWeek;
        } Weekly;
        struct {
            std::uint32_t rgfDays;
            std::uint16_t rgfMonths;
        } MonthlyDate;
        struct {
            std::uint16_t wWhichWeek;
            std::uint16_t rgfDaysOfTheWeek;
            std::uint16_t rgfMonths;
        } MonthlyDOW;
    } Type;
    std::uint16_t Reserved2;
    std::uint16_t wRandomMinutesInterval;
};
static_assert(sizeof(TaskTrigger10) == 48, "the work-item trigger record has a fixed layout");

inline constexpr std::int32_t kTaskTime10Daily = 1;
inline constexpr std::int32_t kTaskTime10Weekly = 2;
inline constexpr std::int32_t kTaskTime10MonthlyDate = 3;
inline constexpr std::int32_t kTaskTime10MonthlyDow = 4;
inline constexpr std::int32_t kTaskEvent10OnIdle = 5;
inline constexpr std::int32_t kTaskEvent10AtSystemStart = 6;
inline constexpr std::int32_t kTaskEvent10AtLogon = 7;
inline constexpr std::uint32_t kTaskTrigger10FlagDisabled = 0x4;
inline constexpr std::uint16_t kTaskLastWeek10 = 5;

inline constexpr std::uint32_t kTaskFlag10Disabled = 0x4;
inline constexpr std::uint32_t kTaskFlag10StartOnlyIfIdle = 0x10;
inline constexpr std::uint32_t kTaskFlag10DontStartIfOnBatteries = 0x40;
inline constexpr std::uint32_t kTaskFlag10KillIfGoingOnBatteries = 0x80;
inline constexpr std::uint32_t kTaskFlag10Hidden = 0x200;
inline constexpr std::uint32_t kTaskFlag10RunIfConnectedToInternet = 0x400;
inline constexpr std::uint32_t kTaskFlag10SystemRequired = 0x1000;
inline constexpr std::uint32_t kTaskFlag10RunOnlyIfLoggedOn = 0x2000;

struct TaskWorkItem10 {
    std::string Name; // without ".job"
    std::uint32_t Flags = 0;
    std::string AccountName; // "" = the local system account
    std::uint16_t IdleWaitMinutes = 0;
    std::uint16_t DeadlineMinutes = 0;
    std::string Creator;
    std::string Comment;
    std::string ApplicationName;
    std::string Parameters;
    std::string WorkingDirectory;
    std::vector<TaskTrigger10> Triggers;
};

// Work items live in the root folder of the same store.
class TaskScheduler10 {
public:
    explicit TaskScheduler10(TaskStoreLocations locations = TaskStoreLocationsFromEnvironment());

    // "<name>.job" of every task of the root folder.
    std::vector<std::string> EnumWorkItems() const;
    // The work item NAME (without ".job"); throws when missing.
    TaskWorkItem10 Activate(std::string_view name) const;
    // False when there is no such work item.
    [[nodiscard]] bool Delete(std::string_view name) const;
    // A new, empty work item; throws on an empty name.
    TaskWorkItem10 NewWorkItem(std::string_view name) const;
    // Replaces any stored item of that name whole; throws when it cannot be written.
    void Save(const TaskWorkItem10& item) const;

private:
    TaskFolder root() const;

    TaskStoreLocations locations_;
};

// The conversions behind the work-item view.
TaskDefinition WorkItemToDefinition(const TaskWorkItem10& item);
TaskWorkItem10 WorkItemFromDefinition(std::string_view name, const TaskDefinition& definition);

} // namespace platform
