#pragma once

// One class for a scheduled task: build the description in memory, then create or update, delete,
// look up the task, or remove other tasks that start the same program. Two backends share the
// operations: the folder-based scheduler service and the older flat work-item view.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/logging/DebugLog.h"
#include "platform/TaskStore.h"

// Parts of CreateOrUpdateTask.
inline constexpr unsigned kTaskPartSettings = 1;
inline constexpr unsigned kTaskPartRegistrationInfo = 2;
inline constexpr unsigned kTaskPartPrincipal = 4;
inline constexpr unsigned kTaskPartTriggers = 8;
inline constexpr unsigned kTaskPartActions = 16;
inline constexpr unsigned kTaskPartAll = 31;

// "yyyy-mm-ddThh:nn:ss", local time without zone.
std::string DateTimeToXmlText(TDateTime value);
// "" for 0 (and below), "PT00H03M00S" under a day, "P2DT06H00M00S" from a day on.
std::string DurationToIso8601(TDateTime value);
// Hours * 60 + minutes of the value's time of day.
int DurationToMinutes(TDateTime value);
// "" when the system cannot tell.
std::string CurrentUserName();
std::string ComputerName();

struct TScheduledTaskActionRepetition {
    bool Enabled = false;
    TDateTime Duration = 0;
    TDateTime Interval = 0;
    bool StopAtDurationEnd = false;
};

class TScheduledTaskTrigger {
public:
    TScheduledTaskTrigger();
    virtual ~TScheduledTaskTrigger() = default;

    virtual int TriggerType20() const = 0;
    virtual std::int32_t TriggerType10() const = 0;
    // The record starts zero-filled; the start date and time and the type are common to all kinds.
    virtual void FillTrigger10(platform::TaskTrigger10& record) const;
    // The kind's own fields are written only when TRIGGER is of this kind.
    virtual void WriteTo20(platform::TaskTrigger& trigger) const;

    TDateTime StartBoundary;
    TDateTime EndBoundary = 0;
    bool Enabled = true;
    std::string Id;
    TScheduledTaskActionRepetition Repetition;
};

class TScheduledTaskLogonTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerLogon; }
    std::int32_t TriggerType10() const override { return platform::kTaskEvent10AtLogon; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    TDateTime Delay = 0;
};

class TScheduledTaskBootTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerBoot; }
    std::int32_t TriggerType10() const override { return platform::kTaskEvent10AtSystemStart; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    TDateTime Delay = 0;
};

class TScheduledTaskDailyTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerDaily; }
    std::int32_t TriggerType10() const override { return platform::kTaskTime10Daily; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    std::int16_t DaysInterval = 0;
};

class TScheduledTaskWeeklyTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerWeekly; }
    std::int32_t TriggerType10() const override { return platform::kTaskTime10Weekly; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    std::int16_t WeeksInterval = 0;
    std::uint16_t DaysOfWeek = 0;
};

class TScheduledTaskMonthlyTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerMonthly; }
    std::int32_t TriggerType10() const override { return platform::kTaskTime10MonthlyDate; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    std::uint32_t DaysOfMonth = 0; // bit 0 = day 1
    std::uint16_t MonthsOfYear = 0;
    bool RunOnLastDayOfMonth = false;
};

class TScheduledTaskIdleTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerIdle; }
    std::int32_t TriggerType10() const override { return platform::kTaskEvent10OnIdle; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
};

class TScheduledTaskMonthlyDoWTrigger : public TScheduledTaskTrigger {
public:
    int TriggerType20() const override { return platform::kTaskTriggerMonthlyDow; }
    std::int32_t TriggerType10() const override { return platform::kTaskTime10MonthlyDow; }
    void FillTrigger10(platform::TaskTrigger10& record) const override;
    void WriteTo20(platform::TaskTrigger& trigger) const override;
    std::uint16_t MonthsOfYear = 0;
    bool RunOnLastWeekOfMonth = false;
    std::uint16_t DaysOfWeek = 0;
    std::uint16_t WeeksOfMonth = 0;
};

class TScheduledTaskAction {
public:
    virtual ~TScheduledTaskAction() = default;
    virtual int ActionType20() const = 0;
    virtual void WriteTo20(platform::TaskAction& action) const;
    std::string Id;
};

class TScheduledTaskActionExecution : public TScheduledTaskAction {
public:
    int ActionType20() const override { return platform::kTaskActionExec; }
    // The path is written in double quotes unless it already starts with one.
    void WriteTo20(platform::TaskAction& action) const override;
    std::string WorkingDirectory;
    std::string Arguments;
    std::string Path;
};

class TScheduledTaskActionShowMessage : public TScheduledTaskAction {
public:
    int ActionType20() const override { return platform::kTaskActionShowMessage; }
    void WriteTo20(platform::TaskAction& action) const override;
    std::string Title;
    std::string MessageBody;
};

struct TScheduledTaskConditions {
    bool RestartOnIdle = false;
    TDateTime IdleDuration = 0;
    TDateTime WaitTimeout = 0;
    bool StopOnIdleEnd = false;
};

struct TScheduledTaskSettings {
    bool Enabled = true;
    std::string LastError;
    bool RunOnlyIfNetworkAvailable = false;
    bool AllowDemandStart = true;
    bool AllowHardTerminate = true;
    bool WakeToRun = false;
    bool Hidden = false;
    bool DisallowStartIfOnBatteries = false;
    bool StopIfGoingOnBatteries = false;
    bool StartWhenAvailable = false;
    TScheduledTaskConditions IdleSettings;
    bool RunOnlyIfIdle = false;

    bool WriteTo20(platform::TaskSettings& settings);
};

struct TScheduledTaskRegistrationInfo {
    std::string Version;
    std::string Author;
    std::string Date;
    std::string Source;
    std::string Description;
    std::string URI;
    std::string Documentation;
};

// Owned objects in the order added, each under its key.
template <typename T>
using TScheduledTaskList = std::vector<std::pair<std::string, std::unique_ptr<T>>>;

// Which scheduler objects a new task gets; an empty function or a null result means "not
// available". Tests replace them; the defaults open the store named by the environment.
struct TTaskSchedulerBackends {
    std::function<std::unique_ptr<platform::TaskService>()> CreateService20;
    std::function<std::unique_ptr<platform::TaskScheduler10>()> CreateScheduler10;
};
void SetTaskSchedulerBackendsForTesting(TTaskSchedulerBackends backends);
void ResetTaskSchedulerBackends();

class TScheduledTask {
public:
    // The user's own store.
    TScheduledTask();
    // The store at LOCATIONS (the machine-wide one for tasks of every user); backends set for
    // testing still win.
    explicit TScheduledTask(const platform::TaskStoreLocations& locations);
    virtual ~TScheduledTask();
    TScheduledTask(const TScheduledTask&) = delete;
    TScheduledTask& operator=(const TScheduledTask&) = delete;

    virtual std::string ClassName() const { return "TScheduledTask"; }
    virtual std::string UnitName() const { return "Glimmet.TaskScheduler"; }

    void SetGroup(const std::string& Path);
    TScheduledTaskActionExecution& AddActionExecution(const std::string& Path, const std::string& Id,
                                                      const std::string& Arguments,
                                                      const std::string& WorkingDirectory);
    TScheduledTaskLogonTrigger& AddLogonTrigger(const std::string& Id, TDateTime StartBoundary, TDateTime Delay);

    // PARTS: a sum of the kTaskPart* bits. Once the task is stored under Name, tasks left under
    // one of FormerNames are deleted: the new one replaces them.
    [[nodiscard]] bool CreateOrUpdateTask(unsigned Parts);
    // Deletes the task under Name and under every former name it is found under, through both
    // scheduler interfaces; true when at least one was deleted and none failed.
    [[nodiscard]] bool DeleteTask();
    // Whether the task is stored under Name or, failing that, under one of FormerNames, through
    // either scheduler interface. Also reads the stored run level, account type and settings back
    // into this object.
    bool IsRegistered();
    void RemoveDuplicatesForFile(const std::string& FileName);
    // Whether this process may change the task: it can write the store and the autostart folder
    // (or, where one is still missing, the folder that would hold it). The machine-wide store,
    // which every user reads, answers false for every user but root.
    bool StoreChangeable() const;
    // The task is kept for every user of the machine.
    bool SharedWithAllUsers() const { return StoreLocations.SharedWithAllUsers; }

    std::string ApplicationFileName;
    std::string LastError;
    std::int32_t RunLevel = 0;
    std::unique_ptr<platform::TaskService> FService20;
    std::unique_ptr<platform::TaskScheduler10> FTaskScheduler10;
    std::string Group;
    std::string Name;
    // Names the same task was stored under by earlier versions (a translated name, for example):
    // such a task is still this one, found, replaced and deleted with it.
    std::vector<std::string> FormerNames;
    // Stores the same task was kept in by earlier versions: a task found there is still this one,
    // seen and deleted with it, and replaced once this one is stored.
    std::vector<platform::TaskStoreLocations> FormerStores;
    std::optional<platform::TaskFolder> RootFolder;
    // Opens or makes the folder of Group for storing a task; false when there is none.
    bool MakeGroupFolder();
    std::optional<platform::TaskFolder> FFolderTask;
    TScheduledTaskList<TScheduledTaskAction> Actions;
    TScheduledTaskList<TScheduledTaskTrigger> Triggers;
    TScheduledTaskRegistrationInfo RegistrationInfo;
    std::int32_t APIVersion = 0;
    std::int32_t AccountType = 1;
    TScheduledTaskSettings Settings;

private:
    TraceSender Sender() const;

    bool CreateOrUpdateTask20(unsigned Parts);
    bool DeleteTask20(const std::string& name);
    bool GetWorkItem20(const std::string& name);
    void RemoveDuplicatesForFile20(const std::string& FileName);

    bool CreateOrUpdateTask10(unsigned Parts);
    bool DeleteTask10(const std::string& name);
    std::optional<platform::TaskWorkItem10> GetWorkItem10(const std::string& name);
    // Stored under NAME (reading the stored values back), and deleting the task under NAME, through
    // every scheduler interface there is: a task made through the other one (a start with test10)
    // is the same task.
    bool RegisteredUnder(const std::string& name);
    bool DeleteUnder(const std::string& name);
    // The interfaces (1 or 2) there are, APIVersion's first.
    std::vector<std::int32_t> Interfaces() const;
    bool RegisteredIn(std::int32_t api, const std::string& name);
    bool DeleteIn(std::int32_t api, const std::string& name);
    // The former names other than Name, each once.
    std::vector<std::string> OtherFormerNames() const;
    bool SaveWorkItem10(const platform::TaskWorkItem10& item);
    // This task as kept in each former store that exists and is not this task's own store.
    std::vector<std::unique_ptr<TScheduledTask>> FormerStoreCopies() const;

    platform::TaskStoreLocations StoreLocations;
};
