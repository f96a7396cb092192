/*
 * Models one scheduled task (triggers, actions, settings, registration texts) and writes it
 * through one of two backends: a folder-based service (interface 2) or a work-item scheduler
 * (interface 1). The constructor creates both backends, test factories may replace them, and picks
 * the interface to use. CreateOrUpdateTask stores the task under Name through that interface; only
 * after success does it delete copies left under former names, in former stores, or through the
 * other interface. Lookups and deletes go over every interface available. Dates and durations are
 * TDateTime day fractions, turned into XML dates and ISO 8601 durations for interface 2 and into
 * date fields and minutes for interface 1.
 */
#include "foundation/tasks/ScheduledTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "foundation/program/ProcessArguments.h"
#include "platform/SystemDebugOutput.h"

namespace {

// 24 hours × 60 minutes × 60 seconds × 1000 ms.
constexpr std::int64_t kMillisecondsPerDay = 86400000;

// Guards backendsOverride, which tests may replace while tasks are being built on other threads.
std::mutex& backendsLock()
{
    static std::mutex lock;
    return lock;
}

TTaskSchedulerBackends& backendsOverride()
{
    static TTaskSchedulerBackends backends;
    return backends;
}

// The factory is copied under the lock and called after it is let go, so a factory runs without
// the lock held. A test factory ignores LOCATIONS; with no factory the real service for those
// locations is built.
std::unique_ptr<platform::TaskService> createService20(const platform::TaskStoreLocations& locations)
{
    std::function<std::unique_ptr<platform::TaskService>()> factory;
    {
        std::lock_guard lock(backendsLock());
        factory = backendsOverride().CreateService20;
    }
    return factory ? factory() : std::make_unique<platform::TaskService>(locations);
}

std::unique_ptr<platform::TaskScheduler10> createScheduler10(const platform::TaskStoreLocations& locations)
{
    std::function<std::unique_ptr<platform::TaskScheduler10>()> factory;
    {
        std::lock_guard lock(backendsLock());
        factory = backendsOverride().CreateScheduler10;
    }
    return factory ? factory() : std::make_unique<platform::TaskScheduler10>(locations);
}

// A path already starting with a quote is left as is, e.g. /opt/k/run becomes "/opt/k/run"; an
// empty path becomes a pair of quotes.
std::string quotedPath(const std::string& path) { return !path.empty() && path.front() == '"' ? path : '"' + path + '"'; }

// Only A to Z are folded, so bytes outside ASCII must match exactly.
bool sameTextIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

TDateTime Now() { return EncodeDateTime(LocalNow()); }

// Whether this process may write PATH or, while it is missing, the nearest folder above it.
bool writableOrCreatable(std::string path)
{
    // Walks up one component at a time until something exists, e.g. for missing /a/b/c and /a/b
    // with /a present, write access on /a decides. AT_EACCESS checks with the effective ids.
    while (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) != 0) {
        const std::size_t slash = path.find_last_of('/');
        // A relative path without a slash that does not exist has no folder above it to check.
        if (slash == std::string::npos)
            return false;
        // A path like "/x" walks up to the root "/", not to an empty string.
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string currentAccountName() { return ComputerName() + "\\" + CurrentUserName(); }

} // namespace

// ---- dates and names -------------------------------------------------------------------------

std::string DateTimeToXmlText(TDateTime value)
{
    // Whole seconds only, with no fraction and no time zone: the local time as the calendar shows
    // it.
    const TDateTimeParts parts = DecodeDateTime(value);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", parts.Year, parts.Month, parts.Day, parts.Hour,
                       parts.Minute, parts.Second);
}

std::string DurationToIso8601(TDateTime value)
{
    // Rounded to the millisecond first, so 3 minutes does not come out as 2:59.
    const auto total = static_cast<std::int64_t>(std::llround(value * kMillisecondsPerDay));
    // A zero or negative duration gives "", so no duration element is written at all.
    if (total <= 0)
        return {};
    const std::int64_t days = total / kMillisecondsPerDay;
    const std::int64_t seconds = total % kMillisecondsPerDay / 1000;
    const std::string time = fmt::format("T{:02}H{:02}M{:02}S", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return days == 0 ? "P" + time : fmt::format("P{}D", days) + time;
}

int DurationToMinutes(TDateTime value)
{
    // Only the hours and minutes of the decoded time are counted: 90 seconds gives 1 and seconds
    // are dropped.
    const TDateTimeParts parts = DecodeDateTime(value);
    return parts.Hour * 60 + parts.Minute;
}

std::string CurrentUserName()
{
    passwd entry{};
    passwd* found = nullptr;
    // A buffer of 16 KiB is used for the name strings of the account record; any failure, or no
    // record for the effective uid, gives "".
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return {};
    return found->pw_name;
}

std::string ComputerName()
{
    char name[256] = {};
    // The zeroed buffer and the size one short of it keep the name terminated even when the host
    // name is cut off.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// ---- triggers --------------------------------------------------------------------------------

TScheduledTaskTrigger::TScheduledTaskTrigger() : StartBoundary(Now()) {}

// Clears the whole record and fills only the common fields, the start date and hour and minute of
// StartBoundary (seconds are dropped); the subclasses then add their own union fields.
void TScheduledTaskTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    std::memset(&record, 0, sizeof record);
    record.cbTriggerSize = sizeof(platform::TaskTrigger10);
    const TDateTimeParts start = DecodeDateTime(StartBoundary);
    record.wBeginYear = static_cast<std::uint16_t>(start.Year);
    record.wBeginMonth = static_cast<std::uint16_t>(start.Month);
    record.wBeginDay = static_cast<std::uint16_t>(start.Day);
    record.wStartHour = static_cast<std::uint16_t>(start.Hour);
    record.wStartMinute = static_cast<std::uint16_t>(start.Minute);
    record.TriggerType = TriggerType10();
}

void TScheduledTaskTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    trigger.Enabled = Enabled;
    trigger.Id = Id;
    trigger.StartBoundary = DateTimeToXmlText(StartBoundary);
    // An EndBoundary of zero or less means no end and leaves the stored value as it was.
    if (EndBoundary > 0)
        trigger.EndBoundary = DateTimeToXmlText(EndBoundary);
    // With repetition off the stored trigger's repetition is left untouched, not cleared.
    if (Repetition.Enabled) {
        trigger.Repetition.Duration = DurationToIso8601(Repetition.Duration);
        trigger.Repetition.Interval = DurationToIso8601(Repetition.Interval);
        trigger.Repetition.StopAtDurationEnd = Repetition.StopAtDurationEnd;
    }
}

void TScheduledTaskLogonTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
}

void TScheduledTaskLogonTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    // The trigger is found by Id, and only new triggers get a type; a stored trigger of another
    // type under the same Id keeps its type and gets no delay.
    if (trigger.Type == TriggerType20())
        trigger.Delay = DurationToIso8601(Delay);
}

void TScheduledTaskBootTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
}

void TScheduledTaskBootTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    if (trigger.Type == TriggerType20())
        trigger.Delay = DurationToIso8601(Delay);
}

void TScheduledTaskDailyTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
    // The interval is cut to 16 bits to fit the record.
    record.Type.Daily.DaysInterval = static_cast<std::uint16_t>(DaysInterval);
}

void TScheduledTaskDailyTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    if (trigger.Type == TriggerType20())
        trigger.DaysInterval = DaysInterval;
}

void TScheduledTaskWeeklyTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
    record.Type.Weekly.WeeksInterval = static_cast<std::uint16_t>(WeeksInterval);
    record.Type.Weekly.rgfDaysOfTheWeek = DaysOfWeek;
}

void TScheduledTaskWeeklyTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    if (trigger.Type == TriggerType20()) {
        trigger.DaysOfWeek = DaysOfWeek;
        trigger.WeeksInterval = WeeksInterval;
    }
}

void TScheduledTaskMonthlyTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
    record.Type.MonthlyDate.rgfDays = DaysOfMonth;
    record.Type.MonthlyDate.rgfMonths = MonthsOfYear;
}

void TScheduledTaskMonthlyTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    if (trigger.Type == TriggerType20()) {
        trigger.DaysOfMonth = DaysOfMonth;
        trigger.MonthsOfYear = MonthsOfYear;
        trigger.RunOnLastDayOfMonth = RunOnLastDayOfMonth;
    }
}

void TScheduledTaskIdleTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
}

void TScheduledTaskIdleTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
}

void TScheduledTaskMonthlyDoWTrigger::FillTrigger10(platform::TaskTrigger10& record) const
{
    TScheduledTaskTrigger::FillTrigger10(record);
    // The record holds one week number (1 to 4, 5 = last), not the mask of the model.
    std::uint16_t week = 0;
    // Takes the lowest of the first four week bits, e.g. WeeksOfMonth 0b0110 gives week 2; no bit
    // among them gives 0.
    for (std::uint16_t bit = 0; bit < 4 && week == 0; ++bit)
        if ((WeeksOfMonth & (1u << bit)) != 0)
            week = static_cast<std::uint16_t>(bit + 1);
    // The last-week flag wins over any week bit.
    record.Type.MonthlyDOW.wWhichWeek = RunOnLastWeekOfMonth ? platform::kTaskLastWeek10 : week;
    record.Type.MonthlyDOW.rgfDaysOfTheWeek = DaysOfWeek;
    record.Type.MonthlyDOW.rgfMonths = MonthsOfYear;
}

void TScheduledTaskMonthlyDoWTrigger::WriteTo20(platform::TaskTrigger& trigger) const
{
    TScheduledTaskTrigger::WriteTo20(trigger);
    if (trigger.Type == TriggerType20()) {
        trigger.DaysOfWeek = DaysOfWeek;
        trigger.WeeksOfMonth = WeeksOfMonth;
        trigger.MonthsOfYear = MonthsOfYear;
        trigger.RunOnLastWeekOfMonth = RunOnLastWeekOfMonth;
    }
}

// ---- actions and settings --------------------------------------------------------------------

void TScheduledTaskAction::WriteTo20(platform::TaskAction& action) const { action.Id = Id; }

void TScheduledTaskActionExecution::WriteTo20(platform::TaskAction& action) const
{
    TScheduledTaskAction::WriteTo20(action);
    // The path is stored quoted, which RemoveDuplicatesForFile20 takes into account when it
    // compares paths.
    action.Path = quotedPath(Path);
    action.Arguments = Arguments;
    action.WorkingDirectory = WorkingDirectory;
}

void TScheduledTaskActionShowMessage::WriteTo20(platform::TaskAction& action) const
{
    TScheduledTaskAction::WriteTo20(action);
    action.Title = Title;
    action.MessageBody = MessageBody;
}

// Never fails as written; LastError is cleared so CreateOrUpdateTask20 finds no error left over
// from an earlier call.
bool TScheduledTaskSettings::WriteTo20(platform::TaskSettings& settings)
{
    LastError.clear();
    settings.RunOnlyIfNetworkAvailable = RunOnlyIfNetworkAvailable;
    settings.AllowDemandStart = AllowDemandStart;
    settings.AllowHardTerminate = AllowHardTerminate;
    settings.WakeToRun = WakeToRun;
    settings.Hidden = Hidden;
    settings.DisallowStartIfOnBatteries = DisallowStartIfOnBatteries;
    settings.StopIfGoingOnBatteries = StopIfGoingOnBatteries;
    settings.StartWhenAvailable = StartWhenAvailable;
    settings.RunOnlyIfIdle = RunOnlyIfIdle;
    settings.Enabled = Enabled;
    // A zero duration gives "", leaving the idle element empty.
    settings.IdleSettings.IdleDuration = DurationToIso8601(IdleSettings.IdleDuration);
    settings.IdleSettings.WaitTimeout = DurationToIso8601(IdleSettings.WaitTimeout);
    settings.IdleSettings.StopOnIdleEnd = IdleSettings.StopOnIdleEnd;
    settings.IdleSettings.RestartOnIdle = IdleSettings.RestartOnIdle;
    return true;
}

// ---- backends --------------------------------------------------------------------------------

void SetTaskSchedulerBackendsForTesting(TTaskSchedulerBackends backends)
{
    std::lock_guard lock(backendsLock());
    backendsOverride() = std::move(backends);
}

// Installing empty factories makes createService20 and createScheduler10 build the real backends
// again.
void ResetTaskSchedulerBackends() { SetTaskSchedulerBackendsForTesting({}); }

// ---- the task --------------------------------------------------------------------------------

TScheduledTask::TScheduledTask() : TScheduledTask(platform::TaskStoreLocationsFromEnvironment()) {}

TScheduledTask::TScheduledTask(const platform::TaskStoreLocations& locations) : StoreLocations(locations)
{
    // Both backends are built, so lookups and deletes can reach a copy stored through the
    // interface that is not chosen.
    FTaskScheduler10 = createScheduler10(locations);
    FService20 = createService20(locations);
    if (FService20) {
        try {
            // A failed connection leaves the service object set but no folders, so APIVersion is
            // still 2 and CreateOrUpdateTask20 then fails with "No task folder".
            FService20->Connect();
            RootFolder = FService20->GetFolder("\\");
            FFolderTask = RootFolder;
        } catch (const std::exception&) {
            // Without a connection the folders stay unset and every folder operation fails softly.
        }
    }
    // Interface 2 is preferred, then 1; 0 means neither exists and CreateOrUpdateTask answers
    // false.
    APIVersion = FService20 ? 2 : (FTaskScheduler10 ? 1 : 0);
    // The `test10` switch forces the work-item interface even when the folder service exists.
    if (HasSwitch("test10"))
        APIVersion = 1;
}

TScheduledTask::~TScheduledTask() = default;

TraceSender TScheduledTask::Sender() const { return TraceSender{UnitName(), ClassName()}; }

void TScheduledTask::SetGroup(const std::string& Path)
{
    // The group is kept even without the folder service, so FormerStoreCopies can pass it on.
    Group = Path;
    if (!FService20)
        return;
    // An empty group means tasks live in the root folder.
    if (Path.empty()) {
        FFolderTask = RootFolder;
        return;
    }
    const TraceSender sender = Sender();
    FFolderTask.reset();
    if (!RootFolder)
        return;
    // Only opened here: looking at a task (the settings page does at every show) must make no
    // folder. A folder that is missing is made when a task is stored into it.
    try {
        // A missing folder leaves FFolderTask empty, so lookups report no task and MakeGroupFolder
        // creates the folder later.
        FFolderTask = RootFolder->GetFolder(Path);
    } catch (const std::exception&) {
        FFolderTask.reset();
    }
}

bool TScheduledTask::MakeGroupFolder()
{
    // A folder that is already open needs no creating; with an empty group this is the root
    // folder.
    if (FFolderTask)
        return true;
    if (!FService20 || !RootFolder || Group.empty())
        return false;
    try {
        FFolderTask = RootFolder->CreateFolder(Group);
        return true;
    } catch (const std::exception& e) {
        const TraceSender sender = Sender();
        DebugLogger().LogException(e, "SetGroup(" + Group + ")#CreateFolder", kDebugLevelException, &sender);
        return false;
    }
}

// The action is owned by the list and lives on the heap, so the reference returned stays valid
// when later actions are added. Adding a second action with the same Id makes the folder backend
// write both into one stored action, the later one last.
TScheduledTaskActionExecution& TScheduledTask::AddActionExecution(const std::string& Path, const std::string& Id,
                                                                  const std::string& Arguments,
                                                                  const std::string& WorkingDirectory)
{
    auto action = std::make_unique<TScheduledTaskActionExecution>();
    action->Id = Id;
    action->Path = Path;
    action->Arguments = Arguments;
    action->WorkingDirectory = WorkingDirectory;
    TScheduledTaskActionExecution& result = *action;
    Actions.emplace_back(Id, std::move(action));
    // ApplicationFileName always names the most recently added action's program.
    ApplicationFileName = Path;
    return result;
}

// Like AddActionExecution: the trigger is owned by the list and matched by Id when stored.
TScheduledTaskLogonTrigger& TScheduledTask::AddLogonTrigger(const std::string& Id, TDateTime StartBoundary,
                                                            TDateTime Delay)
{
    auto trigger = std::make_unique<TScheduledTaskLogonTrigger>();
    trigger->Id = Id;
    trigger->StartBoundary = StartBoundary;
    trigger->Delay = Delay;
    TScheduledTaskLogonTrigger& result = *trigger;
    Triggers.emplace_back(Id, std::move(trigger));
    return result;
}

bool TScheduledTask::CreateOrUpdateTask(unsigned Parts)
{
    bool result = false;
    // Interface 1 errors are caught here, while CreateOrUpdateTask20 catches its own and fills
    // LastError.
    switch (APIVersion) {
    case 1:
        try {
            result = CreateOrUpdateTask10(Parts);
        } catch (const std::exception& e) {
            DebugLogger().LogException(e, ClassName() + ".CreateOrUpdateTask10", kDebugLevelException);
        }
        break;
    case 2:
        result = CreateOrUpdateTask20(Parts);
        break;
    default:
        break;
    }
    // Only once the task is stored under its name may an older copy go, or a failure would leave
    // none at all. A copy made through the other interface is an older copy too: one logon task.
    if (result) {
        // Delete results are ignored: a copy that cannot be removed does not make the stored task
        // count as failed, and the next call tries again.
        for (const std::unique_ptr<TScheduledTask>& copy : FormerStoreCopies())
            if (copy->IsRegistered())
                (void)copy->DeleteTask();
        for (const std::string& former : OtherFormerNames())
            if (RegisteredUnder(former))
                (void)DeleteUnder(former);
        // E.g. with interface 2 chosen and a work item under the same name, that work item is
        // removed.
        for (const std::int32_t api : Interfaces())
            if (api != APIVersion && RegisteredIn(api, Name))
                (void)DeleteIn(api, Name);
    }
    return result;
}

bool TScheduledTask::DeleteTask()
{
    bool deleted = false;
    bool failed = false;
    // deleted records that any delete succeeded and failed that any delete failed; the answer
    // needs the first and not the second.
    const auto note = [&](bool ok) {
        deleted = deleted || ok;
        failed = failed || !ok;
    };
    for (const std::unique_ptr<TScheduledTask>& copy : FormerStoreCopies())
        if (copy->IsRegistered())
            note(copy->DeleteTask());
    for (const std::string& former : OtherFormerNames())
        if (RegisteredUnder(former))
            note(DeleteUnder(former));
    // The task under its own name goes last, so the answer for it is the one a caller without
    // former names always got.
    if (!deleted || RegisteredUnder(Name))
        note(DeleteUnder(Name));
    return deleted && !failed;
}

bool TScheduledTask::IsRegistered()
{
    if (RegisteredUnder(Name))
        return true;
    // A task under a former name counts as this task, so a caller sees it as registered before it
    // has been moved.
    for (const std::string& former : OtherFormerNames())
        if (RegisteredUnder(former))
            return true;
    for (const std::unique_ptr<TScheduledTask>& copy : FormerStoreCopies())
        if (copy->IsRegistered())
            return true;
    return false;
}

bool TScheduledTask::StoreChangeable() const
{
    // Both the store and the autostart folder must be writable, or creatable where missing, for
    // the task to be changed.
    return writableOrCreatable(StoreLocations.StoreRoot) && writableOrCreatable(StoreLocations.AutostartFolder);
}

std::vector<std::unique_ptr<TScheduledTask>> TScheduledTask::FormerStoreCopies() const
{
    std::vector<std::unique_ptr<TScheduledTask>> copies;
    {
        // Backends set for testing open one store whatever the locations: there is no other.
        std::lock_guard lock(backendsLock());
        // Test backends ignore the locations, so a copy would open the same store and delete the
        // task just stored.
        if (backendsOverride().CreateService20 || backendsOverride().CreateScheduler10)
            return copies;
    }
    for (const platform::TaskStoreLocations& store : FormerStores) {
        // A store that was never made holds nothing, and looking must not make it. The own store
        // under another spelling is no other store: its task must not go as a copy.
        std::error_code error;
        // A store also counts as the own store when it is the same path or the same directory
        // reached another way; equivalent answers false on error.
        if (store.StoreRoot == StoreLocations.StoreRoot || !std::filesystem::is_directory(store.StoreRoot, error) ||
            std::filesystem::equivalent(store.StoreRoot, StoreLocations.StoreRoot, error))
            continue;
        // Each copy gets the group and all the names so its IsRegistered and DeleteTask look for
        // the same task as this one.
        auto copy = std::make_unique<TScheduledTask>(store);
        copy->Group = Group;
        copy->Name = Name;
        copy->FormerNames = FormerNames;
        // Opened, not made: a folder the store lacks holds no task (the older interface's tasks
        // live in the root folder and are still looked at).
        copy->FFolderTask.reset();
        if (copy->RootFolder) {
            try {
                // An empty group uses the root folder itself; a missing group folder leaves
                // FFolderTask empty, so the copy's interface 2 lookups find nothing.
                copy->FFolderTask = Group.empty() ? *copy->RootFolder : copy->RootFolder->GetFolder(Group);
            } catch (const std::exception&) {
                // No such folder there: only the root folder's tasks are looked at.
            }
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

std::vector<std::int32_t> TScheduledTask::Interfaces() const
{
    std::vector<std::int32_t> interfaces;
    // The chosen interface comes first, so DeleteUnder and RegisteredUnder try it before the other
    // one.
    if (APIVersion == 1 || APIVersion == 2)
        interfaces.push_back(APIVersion);
    // Interface 2 is offered only with an open folder, since its lookups and deletes need one,
    // e.g. APIVersion 1 forced by `test10` with the service connected gives {1, 2}.
    if (APIVersion != 2 && FFolderTask)
        interfaces.push_back(2);
    if (APIVersion != 1 && FTaskScheduler10)
        interfaces.push_back(1);
    return interfaces;
}

bool TScheduledTask::RegisteredIn(std::int32_t api, const std::string& name)
{
    switch (api) {
    case 1:
        return GetWorkItem10(name).has_value();
    case 2:
        // A successful interface 2 lookup also copies the found task's run level, account type and
        // settings into this object (see GetWorkItem20).
        return GetWorkItem20(name);
    default:
        return false;
    }
}

bool TScheduledTask::DeleteIn(std::int32_t api, const std::string& name)
{
    switch (api) {
    case 1:
        // Interface 1 deletes by name through the work-item scheduler, logging when that backend
        // is missing.
        return DeleteTask10(name);
    case 2:
        return DeleteTask20(name);
    default:
        return false;
    }
}

bool TScheduledTask::RegisteredUnder(const std::string& name)
{
    // True as soon as any interface finds the name; an empty list of interfaces finds nothing.
    for (const std::int32_t api : Interfaces())
        if (RegisteredIn(api, name))
            return true;
    return false;
}

bool TScheduledTask::DeleteUnder(const std::string& name)
{
    bool deleted = false;
    bool failed = false;
    // Deletes through every interface where the name is found; e.g. found in both and one delete
    // fails gives false, though the other copy is gone.
    for (const std::int32_t api : Interfaces()) {
        if (!RegisteredIn(api, name))
            continue;
        const bool ok = DeleteIn(api, name);
        deleted = deleted || ok;
        failed = failed || !ok;
    }
    // Found nowhere: the chosen interface answers, as it always did.
    if (!deleted && !failed)
        return DeleteIn(APIVersion, name);
    return deleted && !failed;
}

std::vector<std::string> TScheduledTask::OtherFormerNames() const
{
    std::vector<std::string> names;
    // Empty names, the current name and repeats are dropped; the comparison is exact, so names
    // differing only in case are both kept.
    for (const std::string& former : FormerNames)
        if (!former.empty() && former != Name && std::find(names.begin(), names.end(), former) == names.end())
            names.push_back(former);
    return names;
}

void TScheduledTask::RemoveDuplicatesForFile(const std::string& FileName)
{
    // An empty name would match every task without a program and delete them all.
    if (FileName.empty())
        return;
    // Only the folder-based backend can list tasks, so with interface 1 nothing is removed.
    if (APIVersion == 2)
        RemoveDuplicatesForFile20(FileName);
}

// ---- folder-based backend --------------------------------------------------------------------

bool TScheduledTask::CreateOrUpdateTask20(unsigned Parts)
{
    LastError.clear();
    try {
        // The group folder is created only now, when a task is actually stored.
        if (!FService20 || !MakeGroupFolder())
            throw platform::TaskSchedulerError("No task folder");
        std::optional<platform::TaskDefinition> definition;
        try {
            // A task already stored is updated in place, so parts not selected in PARTS keep their
            // stored values.
            definition = FFolderTask->GetTask(Name).Definition;
        } catch (const std::exception& e) {
            const TraceSender sender = Sender();
            // The lookup failure is logged, then a new definition is made, which is the normal
            // case on the first run.
            DebugLogger().LogException(e, "CreateOrUpdateTask20#FFolderTask.GetTask(" + Name + ")",
                                       kDebugLevelException, &sender);
            try {
                definition = FService20->NewTask(0);
            } catch (const std::exception&) {
                LastError = "NewTask(0) failed";
                DebugLogger().LogError(ClassName() + ".CreateOrUpdateTask20#FFolderTask.NewTask", kDebugLevelError);
            }
        }
        if (!definition) {
            LastError = "No task found or created!";
            return false;
        }

        platform::TaskPrincipal& principal = definition->Principal;
        // Only run levels 0 and 1 are written; any other value leaves the stored run level as it
        // was.
        if (RunLevel == 0 || RunLevel == 1)
            principal.RunLevel = RunLevel;
        if ((Parts & kTaskPartPrincipal) != 0) {
            // Account type 0 runs as the SYSTEM service account, 1 as the interactive current
            // user; any other value leaves the stored principal.
            if (AccountType == 0) {
                principal.LogonType = platform::kTaskLogonServiceAccount;
                principal.UserId = "SYSTEM";
            } else if (AccountType == 1) {
                principal.LogonType = platform::kTaskLogonInteractiveToken;
                principal.UserId = currentAccountName();
            }
        }
        // A settings error is only recorded in LastError; the task is still stored.
        if ((Parts & kTaskPartSettings) != 0 && !Settings.WriteTo20(definition->Settings))
            LastError = Settings.LastError;
        if ((Parts & kTaskPartRegistrationInfo) != 0) {
            platform::TaskRegistrationInfo& info = definition->RegistrationInfo;
            const std::pair<const std::string*, std::string*> fields[] = {
                {&RegistrationInfo.Description, &info.Description},
                {&RegistrationInfo.Author, &info.Author},
                {&RegistrationInfo.Version, &info.Version},
                {&RegistrationInfo.Date, &info.Date},
                {&RegistrationInfo.Documentation, &info.Documentation},
                {&RegistrationInfo.URI, &info.URI},
                {&RegistrationInfo.Source, &info.Source},
            };
            // Empty texts leave the stored field as it is, so a registration field cannot be
            // cleared through this path.
            for (const auto& [from, to] : fields)
                if (!from->empty())
                    *to = *from;
        }
        if ((Parts & kTaskPartTriggers) != 0) {
            for (const auto& entry : Triggers) {
                const std::string& key = entry.first;
                const auto& trigger = entry.second;
                auto& stored = definition->Triggers;
                auto found = std::find_if(stored.begin(), stored.end(),
                                          [&key](const platform::TaskTrigger& t) { return t.Id == key; });
                // A trigger not yet stored under its Id is added with the model's type; stored
                // triggers with Ids not in the model are kept.
                if (found == stored.end()) {
                    platform::TaskTrigger created;
                    created.Type = trigger->TriggerType20();
                    stored.push_back(created);
                    found = std::prev(stored.end());
                }
                trigger->WriteTo20(*found);
            }
        }
        if ((Parts & kTaskPartActions) != 0) {
            for (const auto& entry : Actions) {
                const std::string& key = entry.first;
                const auto& action = entry.second;
                auto& stored = definition->Actions;
                auto found = std::find_if(stored.begin(), stored.end(),
                                          [&key](const platform::TaskAction& a) { return a.Id == key; });
                // Actions are matched by Id in the same way, and the type is set only on a newly
                // added one.
                if (found == stored.end()) {
                    platform::TaskAction created;
                    created.Type = action->ActionType20();
                    stored.push_back(created);
                    found = std::prev(stored.end());
                }
                action->WriteTo20(*found);
            }
        }
        // Create-or-update replaces a task with the same name in the folder in one call.
        FFolderTask->RegisterTaskDefinition(Name, *definition, platform::kTaskCreateOrUpdate,
                                            platform::kTaskLogonInteractiveToken);
        return true;
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, ClassName() + ".CreateOrUpdateTask20", kDebugLevelException);
        platform::SystemDebugOutput(e.what());
        // The exception text goes to LastError so a caller such as SetupShredderTask can log why
        // storing failed.
        LastError = std::string("Exception: ") + e.what();
        return false;
    }
}

bool TScheduledTask::DeleteTask20(const std::string& name)
{
    if (!FService20) {
        DebugLogger().LogError(ClassName() + ".DeleteTask20: not Assigned(FService20)", kDebugLevelError);
        return false;
    }
    try {
        // With no folder open there is nothing to delete from; the resulting error is logged and
        // the answer is false.
        if (!FFolderTask)
            throw platform::TaskSchedulerError("No task folder");
        FFolderTask->DeleteTask(name);
        return true;
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, ClassName() + ".DeleteTask20", kDebugLevelException);
        return false;
    }
}

bool TScheduledTask::GetWorkItem20(const std::string& name)
{
    // A missing folder means the task cannot exist there, so this answers false without trying a
    // lookup.
    if (!FFolderTask)
        return false;
    platform::TaskDefinition definition;
    try {
        definition = FFolderTask->GetTask(name).Definition;
    } catch (const std::exception&) {
        return false;
    }
    // Any run level other than 1 reads as 0; a logon type other than the two known ones leaves
    // AccountType as it was.
    RunLevel = definition.Principal.RunLevel == 1 ? 1 : 0;
    if (definition.Principal.LogonType == platform::kTaskLogonInteractiveToken)
        AccountType = 1;
    else if (definition.Principal.LogonType == platform::kTaskLogonServiceAccount)
        AccountType = 0;
    // Only the boolean settings are copied back; the idle durations keep the model's values.
    const platform::TaskSettings& stored = definition.Settings;
    Settings.Enabled = stored.Enabled;
    Settings.RunOnlyIfNetworkAvailable = stored.RunOnlyIfNetworkAvailable;
    Settings.AllowDemandStart = stored.AllowDemandStart;
    Settings.AllowHardTerminate = stored.AllowHardTerminate;
    Settings.WakeToRun = stored.WakeToRun;
    Settings.Hidden = stored.Hidden;
    Settings.DisallowStartIfOnBatteries = stored.DisallowStartIfOnBatteries;
    Settings.StopIfGoingOnBatteries = stored.StopIfGoingOnBatteries;
    Settings.StartWhenAvailable = stored.StartWhenAvailable;
    Settings.RunOnlyIfIdle = stored.RunOnlyIfIdle;
    Settings.IdleSettings.StopOnIdleEnd = stored.IdleSettings.StopOnIdleEnd;
    Settings.IdleSettings.RestartOnIdle = stored.IdleSettings.RestartOnIdle;
    return true;
}

void TScheduledTask::RemoveDuplicatesForFile20(const std::string& FileName)
{
    if (!FService20) {
        DebugLogger().LogError(ClassName() + ".ListTasks20: not Assigned(FService20)", kDebugLevelError);
        return;
    }
    platform::SystemDebugOutput(fmt::format("[i] TScheduledTask.RemoveDuplicatesForFile20({})", FileName));
    try {
        if (!FFolderTask)
            throw platform::TaskSchedulerError("No task folder");
        // Stored actions may hold the path quoted, as TScheduledTaskActionExecution::WriteTo20
        // writes it, or bare, so both forms are compared.
        const std::string quotedFileName = '"' + FileName + '"';
        std::vector<std::string> collected;
        // Only the tasks directly in this folder are listed, not those in subfolders.
        for (const platform::RegisteredTask& task : FFolderTask->GetTasks(false)) {
            platform::SystemDebugOutput(fmt::format("[i] TScheduledTask.RemoveDuplicatesForFile20().Task: {}", task.Name));
            for (const platform::TaskAction& action : task.Definition.Actions) {
                if (action.Type != platform::kTaskActionExec)
                    continue;
                platform::SystemDebugOutput(
                    fmt::format("[i] TScheduledTask.RemoveDuplicatesForFile20().Task.ExecAction: {}", action.Path));
                const bool samePath = sameTextIgnoringAsciiCase(action.Path, quotedFileName) ||
                                      sameTextIgnoringAsciiCase(action.Path, FileName);
                // The task's own name is skipped even in other case, so it never deletes itself.
                if (!samePath || sameTextIgnoringAsciiCase(task.Name, Name))
                    continue;
                platform::SystemDebugOutput(
                    fmt::format("[i] TScheduledTask.RemoveDuplicatesForFile20().Task: enqeued {}", task.Name));
                // A task with two matching actions is deleted once; a second delete would fail and
                // stop the tasks after it from being removed.
                if (collected.empty() || collected.back() != task.Name)
                    collected.push_back(task.Name);
            }
        }
        // Names are collected first and deleted after the listing, so deleting does not change the
        // list being walked; an exception stops the remaining deletes.
        for (const std::string& name : collected)
            FFolderTask->DeleteTask(name);
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, ClassName() + ".GetTasks", kDebugLevelException);
    }
}

// ---- work-item backend -----------------------------------------------------------------------

bool TScheduledTask::CreateOrUpdateTask10(unsigned Parts)
{
    // With no work-item scheduler nothing can be stored, and the answer is false without an error
    // being logged.
    if (!FTaskScheduler10)
        return false;
    // The new item replaces the stored one whole when it is saved, and only then, so a failed save
    // keeps the old task.
    platform::TaskWorkItem10 item;
    try {
        item = FTaskScheduler10->NewWorkItem(Name);
    } catch (const platform::TaskSchedulerError&) {
        return false;
    }
    // The flags start afresh on every save, so a flag set in the stored item does not survive
    // unless the model sets it.
    item.Flags = platform::kTaskFlag10RunOnlyIfLoggedOn;
    if ((Parts & kTaskPartPrincipal) != 0) {
        if (AccountType == 0)
            item.AccountName.clear();
        else if (AccountType == 1)
            item.AccountName = currentAccountName();
    }
    if ((Parts & kTaskPartSettings) != 0) {
        const std::pair<bool, std::uint32_t> flags[] = {
            {Settings.RunOnlyIfNetworkAvailable, platform::kTaskFlag10RunIfConnectedToInternet},
            {Settings.WakeToRun, platform::kTaskFlag10SystemRequired},
            {Settings.Hidden, platform::kTaskFlag10Hidden},
            {Settings.DisallowStartIfOnBatteries, platform::kTaskFlag10DontStartIfOnBatteries},
            {Settings.StopIfGoingOnBatteries, platform::kTaskFlag10KillIfGoingOnBatteries},
            {Settings.RunOnlyIfIdle, platform::kTaskFlag10StartOnlyIfIdle},
        };
        for (const auto& [on, bit] : flags)
            item.Flags = on ? (item.Flags | bit) : (item.Flags & ~bit);
        // Both are cut to 16 bits; only the hours and minutes of each duration count (see
        // DurationToMinutes).
        item.IdleWaitMinutes = static_cast<std::uint16_t>(DurationToMinutes(Settings.IdleSettings.IdleDuration));
        item.DeadlineMinutes = static_cast<std::uint16_t>(DurationToMinutes(Settings.IdleSettings.WaitTimeout));
    }
    if ((Parts & kTaskPartRegistrationInfo) != 0) {
        item.Creator = RegistrationInfo.Author;
        item.Comment = RegistrationInfo.Description;
    }
    if ((Parts & kTaskPartActions) != 0) {
        for (const auto& [key, action] : Actions) {
            // A work item runs one program, so only execution actions count and, when there are
            // several, the last one wins.
            const auto* execution = dynamic_cast<const TScheduledTaskActionExecution*>(action.get());
            if (execution == nullptr)
                continue;
            item.ApplicationName = quotedPath(execution->Path);
            item.Parameters = execution->Arguments;
            item.WorkingDirectory = execution->WorkingDirectory;
        }
    }
    if ((Parts & kTaskPartTriggers) != 0) {
        // One record per trigger, in the order the triggers were added.
        for (const auto& [key, trigger] : Triggers) {
            platform::TaskTrigger10 record{};
            trigger->FillTrigger10(record);
            item.Triggers.push_back(record);
        }
    }
    return SaveWorkItem10(item);
}

bool TScheduledTask::SaveWorkItem10(const platform::TaskWorkItem10& item)
{
    try {
        // Only scheduler errors become false; any other exception reaches CreateOrUpdateTask,
        // which logs it.
        FTaskScheduler10->Save(item);
        return true;
    } catch (const platform::TaskSchedulerError&) {
        return false;
    }
}

bool TScheduledTask::DeleteTask10(const std::string& name)
{
    if (!FTaskScheduler10) {
        DebugLogger().LogError(ClassName() + ".DeleteTask10: not Assigned(FTaskScheduler10)", kDebugLevelError);
        return false;
    }
    // The answer of the scheduler's delete is passed on without logging.
    return FTaskScheduler10->Delete(name);
}

std::optional<platform::TaskWorkItem10> TScheduledTask::GetWorkItem10(const std::string& name)
{
    if (!FTaskScheduler10)
        return std::nullopt;
    try {
        // Work items are listed with a ".job" suffix and compared exactly, case included, but
        // activated by the bare name; any exception counts as not found.
        const std::string wanted = name + ".job";
        for (const std::string& itemName : FTaskScheduler10->EnumWorkItems())
            if (itemName == wanted)
                return FTaskScheduler10->Activate(name);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
