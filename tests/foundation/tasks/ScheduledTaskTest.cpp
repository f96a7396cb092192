/*
 * Tests the task-scheduler wrapper TScheduledTask against backends whose stores live in a
 * temporary directory. The tests cover the text forms of durations and dates, how triggers,
 * actions, principal and settings are written and read back, duplicate removal, the choice between
 * the service backend and the older work-item backend, and per-kind trigger filling. The fixture
 * points the tasks and autostart directories at the temporary home and clears the process
 * arguments. It also captures debug log lines and system debug output so tests can assert on
 * messages. TearDown removes each hook and resets the backends so a test that swaps them does not
 * affect the next one.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/tasks/ScheduledTask.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/SystemDebugOutput.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

TEST(TaskSchedulerTextTest, DurationToIso8601)
{
    // Each case pairs a duration in days with its expected text. Zero and negative values give
    // empty text, and a whole day gets the P1D prefix. For 2.25 days the fraction 0.25 × 24 gives
    // 6 hours. The 1 - 1e-10 case requires a value just under one day to come out as a full day,
    // not PT23H59M59S.
    const std::vector<std::pair<TDateTime, std::string>> cases{
        {0, ""},
        {-1, ""},
        {3.0 / 1440, "PT00H03M00S"},
        {1.0 / 86400, "PT00H00M01S"},
        {1, "P1DT00H00M00S"},
        {2.25, "P2DT06H00M00S"},
        {1 - 1e-10, "P1DT00H00M00S"},
        {23.0 / 24 + 59.0 / 1440 + 59.0 / 86400, "PT23H59M59S"},
    };
    // The value is streamed on failure so the failing case is named in the output.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DurationToIso8601(value), text) << value;
}

TEST(TaskSchedulerTextTest, DateTimeAndMinutes)
{
    // A leap day must round-trip, and single-digit hours, minutes and seconds must be zero-padded
    // to two digits.
    EXPECT_EQ(DateTimeToXmlText(EncodeDateTime({2024, 2, 29, 13, 5, 9, 0})), "2024-02-29T13:05:09");
    // 3/1440 of a day is 3 minutes.
    EXPECT_EQ(DurationToMinutes(3.0 / 1440), 3);
    // For 1.5 days the whole day is dropped and only 0.5 × 1440 = 720 minutes remain.
    EXPECT_EQ(DurationToMinutes(1.5), 720) << "only the time of day counts";
}

class TaskSchedulerTest : public ::testing::Test {
protected:
    // The directory variables are set before any service is connected, so every store a test
    // touches lands inside home_.
    void SetUp() override
    {
        ::setenv("KORVEX_TASKS_DIR", home_.file("tasks").c_str(), 1);
        ::setenv("KORVEX_AUTOSTART_DIR", home_.file("autostart").c_str(), 1);
        SetProcessArguments({});
        lines_ = std::make_unique<std::vector<std::string>>();
        auto* lines = lines_.get();
        // The handler captures a raw pointer to the heap vector, so lines_ must stay alive until
        // TearDown removes the handler.
        logHandler_ = AddDebugLogTextHandler([lines](const std::string& line) { lines->push_back(line); });
        // System debug output goes to traces_, kept apart from log lines; the progress messages of
        // RemoveDuplicatesForFile are checked there.
        SetSystemDebugOutputSinkForTesting([this](const std::string& line) { traces_.push_back(line); });
    }

    void TearDown() override
    {
        // Hooks are removed and backends reset so that a replaced backend or a leftover -test10
        // argument cannot leak into the next test.
        RemoveDebugLogTextHandler(logHandler_);
        SetSystemDebugOutputSinkForTesting({});
        ResetTaskSchedulerBackends();
        SetProcessArguments({});
    }

    // Connects a fresh service on each call and returns the folder named by a single backslash,
    // from which a test reaches a group's stored tasks.
    TaskFolder root() const
    {
        TaskService service;
        service.Connect();
        return service.GetFolder("\\");
    }

    // Substring search over every captured log line; it returns true on the first match and false
    // when nothing matched or nothing was logged.
    bool logged(const std::string& part) const
    {
        for (const std::string& line : *lines_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Builds an unregistered task in Group with one exec action and one logon trigger. The trigger
    // starts at 2024-01-02 03:04:05 with a 3-minute delay. Callers change fields before
    // CreateOrUpdateTask.
    static std::unique_ptr<TScheduledTask> logonTask(const std::string& name, const std::string& program)
    {
        auto task = std::make_unique<TScheduledTask>();
        task->SetGroup("Group");
        task->Name = name;
        task->AddActionExecution(program, "Run", "/atlogon", "");
        task->AddLogonTrigger("AtLogon", EncodeDateTime({2024, 1, 2, 3, 4, 5, 0}), 3.0 / 1440);
        return task;
    }

    testsupport::TempDir home_;
    std::unique_ptr<std::vector<std::string>> lines_;
    TDebugLogHandlerId logHandler_ = 0;
    std::vector<std::string> traces_;
};

TEST_F(TaskSchedulerTest, CreatingTwiceReusesTriggerAndActionAndKeepsForeignTriggers)
{
    // The program path contains a space, so it must be stored wrapped in quotes.
    ASSERT_TRUE(logonTask("T", "/opt/a b/prog")->CreateOrUpdateTask(kTaskPartAll));
    TaskFolder folder = root().GetFolder("Group");
    RegisteredTask stored = folder.GetTask("T");
    ASSERT_EQ(stored.Definition.Triggers.size(), 1u);
    EXPECT_EQ(stored.Definition.Triggers[0].StartBoundary, "2024-01-02T03:04:05");
    EXPECT_EQ(stored.Definition.Triggers[0].Delay, "PT00H03M00S");
    EXPECT_EQ(stored.Definition.Actions[0].Path, "\"/opt/a b/prog\"");

    // A boot trigger registered straight through the folder, bypassing TScheduledTask, must
    // survive the wrapper's later update.
    TaskTrigger extra;
    extra.Type = kTaskTriggerBoot;
    extra.Id = "Extra";
    stored.Definition.Triggers.push_back(extra);
    folder.RegisterTaskDefinition("T", stored.Definition, kTaskUpdate, kTaskLogonInteractiveToken);

    // The second run passes an already quoted path and disables the logon trigger. The update must
    // reuse the stored AtLogon trigger and the single action rather than append copies, and it
    // must keep Extra after them.
    auto again = logonTask("T", "\"/opt/a b/prog\"");
    again->Triggers[0].second->Enabled = false;
    ASSERT_TRUE(again->CreateOrUpdateTask(kTaskPartAll)) << again->LastError;
    stored = folder.GetTask("T");
    ASSERT_EQ(stored.Definition.Triggers.size(), 2u);
    EXPECT_EQ(stored.Definition.Triggers[0].Id, "AtLogon");
    EXPECT_FALSE(stored.Definition.Triggers[0].Enabled);
    EXPECT_EQ(stored.Definition.Triggers[1].Id, "Extra");
    ASSERT_EQ(stored.Definition.Actions.size(), 1u);
    EXPECT_EQ(stored.Definition.Actions[0].Path, "\"/opt/a b/prog\"") << "a quoted path is not quoted again";
}

TEST_F(TaskSchedulerTest, PrincipalRegistrationAndSettingsAreWrittenAndReadBack)
{
    auto task = logonTask("T", "/bin/prog");
    // AccountType 0 must be stored as user SYSTEM with the service-account logon type.
    task->AccountType = 0;
    task->RunLevel = 1;
    task->RegistrationInfo.Author = "me";
    task->Settings.Hidden = true;
    task->Settings.WakeToRun = true;
    task->Settings.AllowDemandStart = false;
    task->Settings.IdleSettings.StopOnIdleEnd = true;
    // 10/1440 of a day is ten minutes, stored as PT00H10M00S.
    task->Settings.IdleSettings.IdleDuration = 10.0 / 1440;
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartAll));
    const TaskDefinition stored = root().GetFolder("Group").GetTask("T").Definition;
    EXPECT_EQ(stored.Principal.UserId, "SYSTEM");
    EXPECT_EQ(stored.Principal.LogonType, kTaskLogonServiceAccount);
    EXPECT_EQ(stored.Principal.RunLevel, 1);
    EXPECT_EQ(stored.RegistrationInfo.Author, "me");
    EXPECT_EQ(stored.Settings.IdleSettings.IdleDuration, "PT00H10M00S");

    TScheduledTask reader;
    reader.SetGroup("Group");
    // Lower-case t must still find the task stored as T, so lookup through the service backend
    // ignores case. IsRegistered also loads the stored run level, account type and settings into
    // the reader.
    reader.Name = "t";
    ASSERT_TRUE(reader.IsRegistered());
    EXPECT_EQ(reader.RunLevel, 1);
    EXPECT_EQ(reader.AccountType, 0);
    EXPECT_TRUE(reader.Settings.Hidden);
    EXPECT_TRUE(reader.Settings.WakeToRun);
    EXPECT_FALSE(reader.Settings.AllowDemandStart);
    EXPECT_TRUE(reader.Settings.IdleSettings.StopOnIdleEnd);

    reader.Name = "missing";
    EXPECT_FALSE(reader.IsRegistered());
}

TEST_F(TaskSchedulerTest, OnlyTheChosenPartsAreWritten)
{
    auto task = logonTask("T", "/bin/prog");
    task->RegistrationInfo.Author = "me";
    // Only the triggers part is requested, so the action and the author set on the task must not
    // reach the store.
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartTriggers));
    const TaskDefinition stored = root().GetFolder("Group").GetTask("T").Definition;
    EXPECT_EQ(stored.Triggers.size(), 1u);
    EXPECT_TRUE(stored.Actions.empty());
    EXPECT_EQ(stored.RegistrationInfo.Author, "");
}

TEST_F(TaskSchedulerTest, DeleteTask)
{
    auto task = logonTask("T", "/bin/prog");
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartAll));
    EXPECT_TRUE(task->DeleteTask());
    EXPECT_FALSE(task->IsRegistered());
    // Deleting an already removed task returns false and logs a message under the DeleteTask20
    // prefix.
    EXPECT_FALSE(task->DeleteTask());
    EXPECT_TRUE(logged("TScheduledTask.DeleteTask20: "));
}

TEST_F(TaskSchedulerTest, RemoveDuplicatesKeepsOnlyTheNamedTask)
{
    // Keep, Quoted and OtherCase name the same program once quotes and case are ignored; Other
    // names a different one.
    const std::vector<std::pair<std::string, std::string>> tasks{
        {"Keep", "/opt/p"}, {"Quoted", "\"/opt/p\""}, {"OtherCase", "/OPT/P"}, {"Other", "/opt/q"}};
    for (const auto& [name, program] : tasks)
        ASSERT_TRUE(logonTask(name, program)->CreateOrUpdateTask(kTaskPartAll));
    auto hidden = logonTask("Hidden", "/opt/p");
    hidden->Settings.Hidden = true;
    ASSERT_TRUE(hidden->CreateOrUpdateTask(kTaskPartAll));
    auto twice = logonTask("Twice", "/opt/p");
    twice->AddActionExecution("/opt/p", "Second", "", "");
    ASSERT_TRUE(twice->CreateOrUpdateTask(kTaskPartAll));

    // The keeper is named KEEP, so the stored Keep counts as the named task despite the case
    // difference and survives.
    auto keeper = logonTask("KEEP", "/opt/p");
    // An empty file name is a no-op, leaving all six tasks.
    keeper->RemoveDuplicatesForFile("");
    EXPECT_EQ(root().GetFolder("Group").GetTasks(true).size(), 6u) << "an empty name removes nothing";

    keeper->RemoveDuplicatesForFile("/opt/p");
    std::vector<std::string> left;
    for (const RegisteredTask& task : root().GetFolder("Group").GetTasks(true))
        left.push_back(task.Name);
    // Quoted, OtherCase and Twice must be removed because their actions match /opt/p. Hidden must
    // stay even though it matches, and Other stays because its program differs.
    EXPECT_EQ(left, (std::vector<std::string>{"Hidden", "Keep", "Other"}));
    // The trace lines are compared exactly as written, so any change to the message wording breaks
    // this check.
    for (const std::string expected :
         {"[i] TScheduledTask.RemoveDuplicatesForFile20(/opt/p)", "[i] TScheduledTask.RemoveDuplicatesForFile20().Task: Keep",
          "[i] TScheduledTask.RemoveDuplicatesForFile20().Task.ExecAction: \"/OPT/P\"",
          "[i] TScheduledTask.RemoveDuplicatesForFile20().Task: enqeued Twice"})
        EXPECT_NE(std::find(traces_.begin(), traces_.end(), expected), traces_.end()) << expected;
    // Twice matches through both of its actions, and removing it must not log any message
    // containing .GetTasks.
    EXPECT_FALSE(logged(".GetTasks")) << "deleting a task with two matching actions must not fail";
}

TEST_F(TaskSchedulerTest, BackendChoice)
{
    // has20 and has10 say whether each factory yields a backend, test10 passes -test10, and
    // version is the expected APIVersion.
    struct Case {
        bool has20;
        bool has10;
        bool test10;
        int version;
    };
    // Both backends present gives 2, and a missing service gives 1. -test10 forces 1 even when the
    // service exists, even with no work-item backend present. Neither backend gives 0.
    for (const Case c : {Case{true, true, false, 2}, Case{false, true, false, 1}, Case{true, true, true, 1},
                         Case{true, false, true, 1}, Case{false, false, false, 0}}) {
        TTaskSchedulerBackends backends;
        backends.CreateService20 = [c]() { return c.has20 ? std::make_unique<TaskService>() : nullptr; };
        backends.CreateScheduler10 = [c]() { return c.has10 ? std::make_unique<TaskScheduler10>() : nullptr; };
        SetTaskSchedulerBackendsForTesting(backends);
        SetProcessArguments(c.test10 ? std::vector<std::string>{"-test10"} : std::vector<std::string>{});
        auto task = logonTask("T", "/bin/prog");
        EXPECT_EQ(task->APIVersion, c.version) << c.has20 << c.has10 << c.test10;
        // Operations succeed only with version 2, or with version 1 when the work-item backend
        // exists. For {true, false, true} the task reports version 1 but has no backend, so each
        // call must return false.
        const bool works = c.version != 0 && (c.version == 2 || c.has10);
        EXPECT_EQ(task->CreateOrUpdateTask(kTaskPartAll), works) << c.has20 << c.has10 << c.test10;
        EXPECT_EQ(task->IsRegistered(), works);
        EXPECT_EQ(task->DeleteTask(), works);
    }
}

TEST_F(TaskSchedulerTest, AFolderThatCannotBeMadeFailsEveryOperationSoftly)
{
    // The service is connected first, then a plain file is written inside the tasks directory.
    root();
    // The file occupies the path where the Blocked folder would be created, so folder creation
    // fails.
    std::ofstream(home_.file("tasks/Blocked")) << "a file where the folder would go";
    std::unique_ptr<TScheduledTask> task;
    // Neither construction nor SetGroup may throw; the failure must show only as false returns,
    // LastError and a log line.
    ASSERT_NO_THROW(task = std::make_unique<TScheduledTask>());
    ASSERT_NO_THROW(task->SetGroup("Blocked"));
    task->Name = "T";
    task->AddActionExecution("/bin/prog", "Run", "", "");
    EXPECT_FALSE(task->CreateOrUpdateTask(kTaskPartAll));
    EXPECT_EQ(task->LastError, "Exception: No task folder");
    EXPECT_TRUE(logged("TScheduledTask.SetGroup(Blocked)#CreateFolder: "));
    EXPECT_FALSE(task->IsRegistered());
    EXPECT_FALSE(task->DeleteTask());
}

// Looking makes nothing: a group's folder is made only when a task is stored in it.
TEST_F(TaskSchedulerTest, AGroupsFolderIsMadeOnlyWhenATaskIsStored)
{
    root();
    auto task = std::make_unique<TScheduledTask>();
    // The two-level group, split at the backslash, maps to nested directories under the tasks
    // directory.
    task->SetGroup("Pellmarsh\\Korvex Shredder");
    task->Name = "T";
    // A lookup in a group that does not exist yet returns false and must not create its directory.
    EXPECT_FALSE(task->IsRegistered());
    EXPECT_FALSE(std::filesystem::exists(home_.file("tasks/Pellmarsh"))) << "made by looking";
    task->AddActionExecution("/bin/prog", "Run", "", "");
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartAll)) << task->LastError;
    EXPECT_TRUE(std::filesystem::is_directory(home_.file("tasks/Pellmarsh/Korvex Shredder")));
    EXPECT_TRUE(task->IsRegistered());
}

TEST_F(TaskSchedulerTest, WorkItemBackendReplacesTheTaskWhole)
{
    // -test10 is set before the task is built, and the work-item backend is then expected as
    // APIVersion 1.
    SetProcessArguments({"-test10"});
    auto task = logonTask("Job", "/bin/first");
    task->AddActionExecution("/bin/second", "Run2", "-x", "/tmp");
    task->AccountType = 0;
    ASSERT_EQ(task->APIVersion, 1);
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartAll));

    TaskScheduler10 scheduler;
    TaskWorkItem10 item = scheduler.Activate("Job");
    // With every setting off, only the run-only-if-logged-on flag is set; AccountType 0 leaves
    // AccountName empty.
    EXPECT_EQ(item.Flags, kTaskFlag10RunOnlyIfLoggedOn) << "all settings off leave only run-if-logged-on";
    EXPECT_EQ(item.AccountName, "");
    // A work item holds one application, so of the two exec actions only the last one, quoted, and
    // its -x parameters are kept.
    EXPECT_EQ(item.ApplicationName, "\"/bin/second\"") << "the last exec action wins";
    EXPECT_EQ(item.Parameters, "-x");
    ASSERT_EQ(item.Triggers.size(), 1u);
    EXPECT_EQ(item.Triggers[0].TriggerType, kTaskEvent10AtLogon);
    // The logon trigger's start at 03:04:05 from logonTask gives wStartHour 3.
    EXPECT_EQ(item.Triggers[0].wStartHour, 3);

    // A copy of the trigger is saved straight into the work item. The next update rewrites the
    // whole item, so the copy must vanish while Hidden adds its flag.
    item.Triggers.push_back(item.Triggers[0]);
    scheduler.Save(item);
    task->Settings.Hidden = true;
    ASSERT_TRUE(task->CreateOrUpdateTask(kTaskPartAll));
    item = scheduler.Activate("Job");
    EXPECT_EQ(item.Triggers.size(), 1u) << "a trigger added by hand is gone after the update";
    EXPECT_EQ(item.Flags, kTaskFlag10RunOnlyIfLoggedOn | kTaskFlag10Hidden);

    EXPECT_TRUE(task->IsRegistered());
    // Unlike the service backend, work-item lookup is case-sensitive.
    task->Name = "job";
    EXPECT_FALSE(task->IsRegistered()) << "work items are found by their exact name";
    task->Name = "Job";
    EXPECT_TRUE(task->DeleteTask());
    EXPECT_FALSE(task->IsRegistered());
}

TEST(TaskSchedulerTriggerTest, FillTrigger10PerKind)
{
    const TDateTime start = EncodeDateTime({2023, 11, 12, 21, 45, 0, 0});
    // Every trigger gets the same start, Enabled false and an end ten days later; only the
    // kind-specific fields differ.
    auto withStart = [start](auto trigger) {
        trigger->StartBoundary = start;
        trigger->Enabled = false;
        trigger->EndBoundary = start + 10;
        return trigger;
    };
    auto daily = withStart(std::make_unique<TScheduledTaskDailyTrigger>());
    daily->DaysInterval = 3;
    auto weekly = withStart(std::make_unique<TScheduledTaskWeeklyTrigger>());
    weekly->WeeksInterval = 2;
    weekly->DaysOfWeek = 0x22;
    auto monthly = withStart(std::make_unique<TScheduledTaskMonthlyTrigger>());
    monthly->DaysOfMonth = 0x40000001;
    monthly->MonthsOfYear = 0x801;
    auto dow = withStart(std::make_unique<TScheduledTaskMonthlyDoWTrigger>());
    dow->WeeksOfMonth = 0x6;
    dow->DaysOfWeek = 0x1;
    dow->MonthsOfYear = 0x10;
    auto lastWeek = withStart(std::make_unique<TScheduledTaskMonthlyDoWTrigger>());
    lastWeek->WeeksOfMonth = 0x1;
    lastWeek->RunOnLastWeekOfMonth = true;

    // One record is reused across all kinds, so each FillTrigger10 call must set it fully rather
    // than rely on earlier contents.
    TaskTrigger10 record;
    daily->FillTrigger10(record);
    // The end year must stay 0 and the flags 0, so neither EndBoundary nor Enabled false is
    // carried into the record.
    EXPECT_EQ(record.cbTriggerSize, 48);
    EXPECT_EQ(record.TriggerType, kTaskTime10Daily);
    EXPECT_EQ(record.wBeginYear, 2023);
    EXPECT_EQ(record.wBeginMonth, 11);
    EXPECT_EQ(record.wBeginDay, 12);
    EXPECT_EQ(record.wStartHour, 21);
    EXPECT_EQ(record.wStartMinute, 45);
    EXPECT_EQ(record.rgFlags, 0u) << "Enabled is not carried over";
    EXPECT_EQ(record.wEndYear, 0);
    EXPECT_EQ(record.Type.Daily.DaysInterval, 3);
    weekly->FillTrigger10(record);
    EXPECT_EQ(record.TriggerType, kTaskTime10Weekly);
    EXPECT_EQ(record.Type.Weekly.WeeksInterval, 2);
    EXPECT_EQ(record.Type.Weekly.rgfDaysOfTheWeek, 0x22);
    monthly->FillTrigger10(record);
    EXPECT_EQ(record.TriggerType, kTaskTime10MonthlyDate);
    EXPECT_EQ(record.Type.MonthlyDate.rgfDays, 0x40000001u);
    EXPECT_EQ(record.Type.MonthlyDate.rgfMonths, 0x801);
    dow->FillTrigger10(record);
    EXPECT_EQ(record.TriggerType, kTaskTime10MonthlyDow);
    // 0x6 sets the second and third bits; the lowest is the second, so wWhichWeek is 2.
    EXPECT_EQ(record.Type.MonthlyDOW.wWhichWeek, 2) << "the lowest week of the mask";
    EXPECT_EQ(record.Type.MonthlyDOW.rgfDaysOfTheWeek, 0x1);
    EXPECT_EQ(record.Type.MonthlyDOW.rgfMonths, 0x10);
    lastWeek->FillTrigger10(record);
    // RunOnLastWeekOfMonth replaces the mask value 0x1 with the last-week constant.
    EXPECT_EQ(record.Type.MonthlyDOW.wWhichWeek, kTaskLastWeek10);

    // An immediately called lambda is needed because a const vector of move-only unique_ptr pairs
    // cannot be brace-initialised.
    const std::vector<std::pair<std::unique_ptr<TScheduledTaskTrigger>, std::int32_t>> eventKinds = [] {
        std::vector<std::pair<std::unique_ptr<TScheduledTaskTrigger>, std::int32_t>> kinds;
        kinds.emplace_back(std::make_unique<TScheduledTaskLogonTrigger>(), kTaskEvent10AtLogon);
        kinds.emplace_back(std::make_unique<TScheduledTaskBootTrigger>(), kTaskEvent10AtSystemStart);
        kinds.emplace_back(std::make_unique<TScheduledTaskIdleTrigger>(), kTaskEvent10OnIdle);
        return kinds;
    }();
    // Before these calls the record still held data from the monthly triggers, so a zero rgfDays
    // shows that the fill clears earlier contents.
    for (const auto& [trigger, type] : eventKinds) {
        trigger->FillTrigger10(record);
        EXPECT_EQ(record.TriggerType, type);
        EXPECT_EQ(record.Type.MonthlyDate.rgfDays, 0u) << "the record starts zero-filled";
    }
}

TEST(TaskSchedulerTriggerTest, KindFieldsGoOnlyIntoATriggerOfThatKind)
{
    TScheduledTaskWeeklyTrigger weekly;
    weekly.Id = "W";
    weekly.WeeksInterval = 2;
    weekly.DaysOfWeek = 0x3;
    // The one-day and 1/24-day values must appear as P1DT00H00M00S and PT01H00M00S in the written
    // repetition.
    weekly.Repetition = {true, 1, 1.0 / 24, true};
    TaskTrigger sameKind;
    sameKind.Type = kTaskTriggerWeekly;
    weekly.WriteTo20(sameKind);
    EXPECT_EQ(sameKind.WeeksInterval, 2);
    EXPECT_EQ(sameKind.DaysOfWeek, 0x3u);
    EXPECT_EQ(sameKind.Repetition, (TaskRepetition{"P1DT00H00M00S", "PT01H00M00S", true}));

    // Writing into a daily record still copies the shared Id but must leave the weekly-only fields
    // at zero.
    TaskTrigger otherKind;
    otherKind.Type = kTaskTriggerDaily;
    weekly.WriteTo20(otherKind);
    EXPECT_EQ(otherKind.Id, "W");
    EXPECT_EQ(otherKind.WeeksInterval, 0);
    EXPECT_EQ(otherKind.DaysOfWeek, 0u);
}

} // namespace
