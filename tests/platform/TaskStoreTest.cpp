// The file-backed task store lives in platform/, but its XML needs pugixml, which the foundation
// test program links.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/TaskStore.h"
#include "support/DesktopEntry.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::keyValue;
using testsupport::parseExecValue;

namespace {

// Builds a definition that uses each trigger type and both action types, turns every setting away
// from its default, and fills the text fields with XML markup characters, quotes, a leading blank
// and CR LF line ends. The round trip through the stored text only compares equal if all of these
// come back unchanged and in order.
TaskDefinition everyKindDefinition()
{
    TaskDefinition definition;
    definition.RegistrationInfo = {"1.2", "Au<th>or & \"co\"", "2024-01-02T03:04:05", "src", " two\nlines\r\n",
                                   "\\uri", "docs"};
    definition.Principal = {"host\\user", kTaskLogonPassword, 1};
    definition.Settings.Enabled = false;
    definition.Settings.RunOnlyIfNetworkAvailable = true;
    definition.Settings.AllowDemandStart = false;
    definition.Settings.AllowHardTerminate = false;
    definition.Settings.WakeToRun = true;
    definition.Settings.Hidden = true;
    definition.Settings.DisallowStartIfOnBatteries = true;
    definition.Settings.StopIfGoingOnBatteries = true;
    definition.Settings.StartWhenAvailable = true;
    definition.Settings.RunOnlyIfIdle = true;
    definition.Settings.IdleSettings = {"PT00H10M00S", "PT01H00M00S", true, true};

    TaskTrigger logon;
    logon.Type = kTaskTriggerLogon;
    logon.Id = "AtLogon";
    logon.StartBoundary = "2024-05-06T07:08:09";
    logon.EndBoundary = "2025-05-06T07:08:09";
    logon.Delay = "PT00H03M00S";
    logon.Repetition = {"P1DT00H00M00S", "PT01H00M00S", true};
    TaskTrigger boot;
    boot.Type = kTaskTriggerBoot;
    boot.Enabled = false;
    boot.Delay = "PT00H00M30S";
    TaskTrigger daily;
    daily.Type = kTaskTriggerDaily;
    daily.DaysInterval = 3;
    TaskTrigger weekly;
    weekly.Type = kTaskTriggerWeekly;
    weekly.WeeksInterval = 2;
    weekly.DaysOfWeek = 0x41;
    TaskTrigger monthly;
    monthly.Type = kTaskTriggerMonthly;
    // Both the lowest and the highest bit of the 32-bit mask are set, so the stored text must
    // carry the full unsigned value.
    monthly.DaysOfMonth = 0x80000001u;
    monthly.MonthsOfYear = 0xFFF;
    monthly.RunOnLastDayOfMonth = true;
    TaskTrigger idle;
    idle.Type = kTaskTriggerIdle;
    TaskTrigger monthlyDow;
    monthlyDow.Type = kTaskTriggerMonthlyDow;
    monthlyDow.DaysOfWeek = 0x2;
    monthlyDow.WeeksOfMonth = 0x4;
    monthlyDow.MonthsOfYear = 0x3;
    monthlyDow.RunOnLastWeekOfMonth = true;
    // The round trip compares the vectors, so the store must keep the triggers in this order.
    definition.Triggers = {logon, boot, daily, weekly, monthly, idle, monthlyDow};

    TaskAction exec;
    exec.Type = kTaskActionExec;
    exec.Id = "Run";
    exec.Path = "\"/opt/a b/prog\"";
    exec.Arguments = "/atlogon \"x y\"";
    exec.WorkingDirectory = "/tmp";
    TaskAction message;
    message.Type = kTaskActionShowMessage;
    message.Id = "Say";
    message.Title = "Title";
    message.MessageBody = "Body <b>&amp;</b>";
    definition.Actions = {exec, message};
    definition.WorkItemFlags = 0x2000u;
    return definition;
}

// Leaves the trigger and action types at their defaults. The autostart test gets an entry from
// this definition and loses it once the types become boot or message, so those defaults must be a
// logon trigger and a program action.
TaskDefinition logonTaskRunning(const std::string& path, const std::string& arguments)
{
    TaskDefinition definition;
    TaskTrigger logon;
    logon.Id = "AtLogon";
    logon.Delay = "PT00H03M00S";
    definition.Triggers.push_back(logon);
    TaskAction exec;
    exec.Id = "Run";
    exec.Path = path;
    exec.Arguments = arguments;
    definition.Actions.push_back(exec);
    return definition;
}

// Returns the paths of regular files only, relative to the root and with directories left out. The
// directory iterator throws if the root does not exist, which is why autostartFiles checks first.
std::vector<std::string> filesUnder(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root).string());
    return files;
}

class TaskStoreTest : public ::testing::Test {
protected:
    // Both directories are inside this test's own temporary home, so each test starts from an
    // empty store.
    TaskStoreLocations locations() const { return {home_.file("tasks"), home_.file("autostart")}; }

    // Each call builds a new service and connects it before asking for the root. Whatever it finds
    // must therefore have been kept under the locations, not in an earlier service object.
    TaskFolder connectedRoot() const
    {
        TaskService service(locations());
        service.Connect();
        return service.GetFolder("\\");
    }

    std::vector<std::string> autostartFiles() const
    {
        // The autostart directory may not exist until the first entry is written, so a missing
        // directory counts as no entries.
        return fs::exists(home_.file("autostart")) ? filesUnder(home_.file("autostart")) : std::vector<std::string>{};
    }

    testsupport::TempDir home_;
};

TEST(TaskStoreXmlTest, DefinitionSurvivesTheStoredText)
{
    const TaskDefinition original = everyKindDefinition();
    EXPECT_EQ(TaskDefinitionFromXml(TaskDefinitionToXml(original)), original);
    // A default-constructed definition must also survive the trip, so fields that are empty or
    // left at their defaults are handled too.
    EXPECT_EQ(TaskDefinitionFromXml(TaskDefinitionToXml(TaskDefinition{})), TaskDefinition{});
}

TEST(TaskStoreXmlTest, MalformedTextIsAnError)
{
    // Each of these texts must throw TaskSchedulerError: empty text, an unclosed root, the wrong
    // root element, and text that is not XML at all.
    for (const char* text : {"", "<Task>", "<Other/>", "not xml at all"})
        EXPECT_THROW(TaskDefinitionFromXml(text), TaskSchedulerError) << text;
}

TEST(TaskStoreXmlTest, IsoDurationSeconds)
{
    // Each present part is added in seconds. For example, P2DT06H00M01S gives 2·86400 + 6·3600 + 1
    // = 194401. Missing parts count as zero, so PT10M gives 600. Text that does not parse gives 0
    // rather than an error: an unknown unit letter, plain words, or hours without the T.
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"PT00H03M00S", 180}, {"P1DT00H00M00S", 86400}, {"P2DT06H00M01S", 194401}, {"PT10M", 600},
        {"", 0},              {"3 minutes", 0},         {"PT5X", 0},               {"P1H", 0},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(IsoDurationSeconds(text), seconds) << text;
}

TEST_F(TaskStoreTest, RegisterCreateUpdateAndLookupIgnoringCase)
{
    // One call creates both levels of the path, and the folder keeps the spelling it was created
    // with. Creating the same path in another case throws, while looking it up in any case finds
    // it.
    const TaskFolder folder = connectedRoot().CreateFolder("Pellmarsh\\Korvex Shredder");
    EXPECT_EQ(folder.Path(), "\\Pellmarsh\\Korvex Shredder");
    EXPECT_THROW(connectedRoot().CreateFolder("pellmarsh\\korvex shredder"), TaskSchedulerError);
    EXPECT_EQ(connectedRoot().GetFolder("PELLMARSH\\korvex shredder").Path(), "\\Pellmarsh\\Korvex Shredder");
    EXPECT_THROW(connectedRoot().GetFolder("Pellmarsh\\Other"), TaskSchedulerError);

    TaskDefinition definition = everyKindDefinition();
    // kTaskCreate refuses a name that exists in any case, and kTaskUpdate refuses a missing name.
    // kTaskCreateOrUpdate replaces the stored definition but keeps the name as first spelt.
    folder.RegisterTaskDefinition("Start Shredder", definition, kTaskCreate, kTaskLogonInteractiveToken);
    EXPECT_THROW(folder.RegisterTaskDefinition("start shredder", definition, kTaskCreate, kTaskLogonInteractiveToken),
                 TaskSchedulerError);
    EXPECT_THROW(folder.RegisterTaskDefinition("Missing", definition, kTaskUpdate, kTaskLogonInteractiveToken),
                 TaskSchedulerError);

    definition.RegistrationInfo.Author = "second";
    folder.RegisterTaskDefinition("START SHREDDER", definition, kTaskCreateOrUpdate, kTaskLogonInteractiveToken);
    const std::vector<RegisteredTask> tasks = folder.GetTasks(true);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Name, "Start Shredder");
    EXPECT_EQ(tasks[0].Path, "\\Pellmarsh\\Korvex Shredder\\Start Shredder");
    EXPECT_EQ(tasks[0].Definition, definition);
    // everyKindDefinition sets Hidden, and GetTasks(false) leaves hidden tasks out.
    EXPECT_TRUE(folder.GetTasks(false).empty()) << "the definition is hidden";

    // Deleting also matches the name in any case. Once the task is gone, both looking it up and
    // deleting it again throw.
    folder.DeleteTask("start SHREDDER");
    EXPECT_THROW(folder.GetTask("Start Shredder"), TaskSchedulerError);
    EXPECT_THROW(folder.DeleteTask("Start Shredder"), TaskSchedulerError);
}

TEST_F(TaskStoreTest, HostileNamesStayInsideTheStore)
{
    const TaskFolder root = connectedRoot();
    // The folder path's dot segments become the directory names %2E%2E/%2E%2E/escaped under the
    // tasks directory, not steps upward.
    const TaskFolder folder = root.CreateFolder("..\\..\\escaped");
    for (const std::string name : {"../x", "..", ".", "a/b", "x.xml", "%2E%2E", "line\nbreak"})
        folder.RegisterTaskDefinition(name, TaskDefinition{}, kTaskCreate, kTaskLogonInteractiveToken);

    std::vector<std::string> names;
    for (const RegisteredTask& task : folder.GetTasks(true))
        names.push_back(task.Name);
    // Seven distinct tasks come back, so no two names were stored in the same file, including ".."
    // and the literal text %2E%2E.
    EXPECT_EQ(names.size(), 7u);
    for (const std::string name : {"../x", "..", ".", "a/b", "x.xml", "%2E%2E", "line\nbreak"})
        EXPECT_EQ(folder.GetTask(name).Name, name); // each name decodes back to itself

    // Everything is below the store root, and each task is one file in the folder's own directory.
    const std::vector<std::string> outside = filesUnder(home_.path());
    // rfind with position 0 returning 0 means the relative path starts with "tasks/".
    for (const std::string& file : outside)
        EXPECT_EQ(file.rfind("tasks/", 0), 0u) << file;
    const fs::path folderDirectory = fs::path(home_.file("tasks")) / "%2E%2E" / "%2E%2E" / "escaped";
    EXPECT_EQ(filesUnder(folderDirectory).size(), 7u);
    EXPECT_TRUE(fs::exists(folderDirectory / "%2E%2E%2Fx.xml"));
}

TEST_F(TaskStoreTest, DamagedTaskFileDoesNotHideTheOthers)
{
    const TaskFolder root = connectedRoot();
    root.RegisterTaskDefinition("good", TaskDefinition{}, kTaskCreate, kTaskLogonInteractiveToken);
    // Writes an unclosed task file straight into the root folder's directory, beside the stored
    // "good" task.
    std::ofstream(home_.file("tasks/broken.xml")) << "<Task";
    const std::vector<RegisteredTask> tasks = root.GetTasks(true);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Name, "good");
    // The damaged file is left out of the listing, but asking for it by name still reports an
    // error.
    EXPECT_THROW(root.GetTask("broken"), TaskSchedulerError);
}

TEST_F(TaskStoreTest, LogonTaskIsMirroredAsAnAutostartEntryWhileEnabled)
{
    const TaskFolder folder = connectedRoot().CreateFolder("Pellmarsh\\Korvex Shredder");
    // The program path holds a blank, a quote, shell syntax, a percent sign and a backslash. It is
    // passed quoted, as a task path would be.
    const std::string program = "/opt/My Apps/we\"ird $HOME `id` 100%d \\bin";
    TaskDefinition definition = logonTaskRunning("\"" + program + "\"", "/atlogon");
    definition.RegistrationInfo.Description = "Starts\nthe shredder";
    folder.RegisterTaskDefinition("Start Shredder", definition, kTaskCreate, kTaskLogonInteractiveToken);

    std::vector<std::string> files = autostartFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string entry = testsupport::readFile(home_.file("autostart/" + files[0]));
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(keyValue(entry, "Type"), "Application");
    // Reading the Exec value back gives the program unquoted and the argument separately.
    EXPECT_EQ(parseExecValue(keyValue(entry, "Exec")), (std::vector<std::string>{program, "/atlogon"}));
    // Skipped by the session once the program is gone.
    EXPECT_EQ(keyValue(entry, "TryExec"), "/opt/My Apps/we\"ird $HOME `id` 100%d \\\\bin");
    // The task delay PT00H03M00S becomes 180 seconds here.
    EXPECT_EQ(keyValue(entry, "X-GNOME-Autostart-Delay"), "180");
    // The line break in the description is written as the two characters backslash and n, so the
    // entry keeps one key per line.
    EXPECT_EQ(keyValue(entry, "Comment"), "Starts\\nthe shredder");
    EXPECT_EQ(keyValue(entry, "Name"), "Start Shredder");

    // Each change alone must remove the entry when the task is updated. Updating back to the
    // original definition must bring back the same file name.
    const std::vector<std::pair<const char*, void (*)(TaskDefinition&)>> switchesOff{
        {"task disabled", [](TaskDefinition& d) { d.Settings.Enabled = false; }},
        {"trigger disabled", [](TaskDefinition& d) { d.Triggers[0].Enabled = false; }},
        {"boot instead of logon", [](TaskDefinition& d) { d.Triggers[0].Type = kTaskTriggerBoot; }},
        {"message instead of program", [](TaskDefinition& d) { d.Actions[0].Type = kTaskActionShowMessage; }},
    };
    for (const auto& [what, change] : switchesOff) {
        TaskDefinition changed = definition;
        change(changed);
        folder.RegisterTaskDefinition("Start Shredder", changed, kTaskUpdate, kTaskLogonInteractiveToken);
        EXPECT_TRUE(autostartFiles().empty()) << what;
        folder.RegisterTaskDefinition("Start Shredder", definition, kTaskUpdate, kTaskLogonInteractiveToken);
        EXPECT_EQ(autostartFiles(), files) << what;
    }

    folder.DeleteTask("Start Shredder");
    // Deleting the task also removes its autostart entry.
    EXPECT_TRUE(autostartFiles().empty());
}

TEST_F(TaskStoreTest, ExecLineKeepsEveryArgumentLiteral)
{
    const std::vector<std::vector<std::string>> cases{
        {"/usr/bin/prog"},
        {"/a b/c", "--flag", "with blank"},
        {"/x", "%f", "%%", "$(rm -rf ~)", "`reboot`", "a\"b", "back\\slash", "semi;colon"},
        {"/x", ""},
    };
    // Every argument must come back unchanged through the Exec line, including percent field
    // codes, shell syntax and an empty argument.
    for (const std::vector<std::string>& argv : cases)
        EXPECT_EQ(parseExecValue(DesktopExecLine(argv)), argv) << DesktopExecLine(argv);
}

TEST_F(TaskStoreTest, ProgramWithALineBreakGetsNoAutostartEntry)
{
    const TaskFolder root = connectedRoot();
    // The program path holds a line break followed by a second Exec key.
    root.RegisterTaskDefinition("t", logonTaskRunning("/bin/prog\nExec=/bin/evil", ""), kTaskCreate,
                                kTaskLogonInteractiveToken);
    // No autostart entry is written for it, yet the task itself is still stored and can be read.
    EXPECT_TRUE(autostartFiles().empty());
    EXPECT_NO_THROW(root.GetTask("t"));
}

TEST(TaskStoreArgumentsTest, SplitsAtBlanksOutsideQuotes)
{
    // Splits at runs of blanks outside quotes and drops the quotes. A pair of empty quotes gives
    // one empty argument, and empty text gives no arguments.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"/atlogon", {"/atlogon"}},
        {"  a   b ", {"a", "b"}},
        {"\"x y\" z", {"x y", "z"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SplitTaskArguments(text), expected) << text;
}

TEST_F(TaskStoreTest, WorkItemsShareTheRootFolder)
{
    // The old-style scheduler works on the same locations as the folder service, so its items show
    // up in the root folder.
    TaskScheduler10 scheduler(locations());
    EXPECT_TRUE(scheduler.EnumWorkItems().empty());

    TaskWorkItem10 item = scheduler.NewWorkItem("Job");
    item.Flags = kTaskFlag10RunOnlyIfLoggedOn | kTaskFlag10Hidden;
    item.AccountName = "host\\user";
    item.IdleWaitMinutes = 10;
    item.DeadlineMinutes = 1500;
    item.Creator = "me";
    item.Comment = "note";
    item.ApplicationName = "\"/bin/prog\"";
    item.Parameters = "-x";
    TaskTrigger10 logon;
    // The triggers are compared back with memcmp, which covers every byte, padding and unused
    // union members included. Zeroing first makes those bytes known.
    std::memset(&logon, 0, sizeof logon);
    logon.cbTriggerSize = sizeof logon;
    logon.TriggerType = kTaskEvent10AtLogon;
    logon.wBeginYear = 2024;
    logon.wBeginMonth = 3;
    logon.wBeginDay = 4;
    logon.wStartHour = 5;
    logon.wStartMinute = 6;
    TaskTrigger10 monthlyDow;
    std::memset(&monthlyDow, 0, sizeof monthlyDow);
    monthlyDow.cbTriggerSize = sizeof monthlyDow;
    monthlyDow.TriggerType = kTaskTime10MonthlyDow;
    monthlyDow.wBeginYear = 2024;
    monthlyDow.wBeginMonth = 1;
    monthlyDow.wBeginDay = 1;
    monthlyDow.Type.MonthlyDOW = {3, 0x10, 0x7};
    item.Triggers = {logon, monthlyDow};
    scheduler.Save(item);

    // Items are listed by file name with the .job suffix, but opened and deleted by the bare name.
    EXPECT_EQ(scheduler.EnumWorkItems(), std::vector<std::string>{"Job.job"});
    const TaskWorkItem10 back = scheduler.Activate("Job");
    EXPECT_EQ(back.Flags, item.Flags);
    EXPECT_EQ(back.AccountName, item.AccountName);
    EXPECT_EQ(back.IdleWaitMinutes, 10);
    EXPECT_EQ(back.DeadlineMinutes, 1500);
    EXPECT_EQ(back.Creator, "me");
    EXPECT_EQ(back.Comment, "note");
    EXPECT_EQ(back.ApplicationName, item.ApplicationName);
    EXPECT_EQ(back.Parameters, "-x");
    ASSERT_EQ(back.Triggers.size(), 2u);
    EXPECT_EQ(std::memcmp(&back.Triggers[0], &logon, sizeof logon), 0);
    EXPECT_EQ(std::memcmp(&back.Triggers[1], &monthlyDow, sizeof monthlyDow), 0);

    // The same task through the folder view: hidden, third week, logon trigger stored as such.
    const RegisteredTask task = connectedRoot().GetTask("Job");
    EXPECT_TRUE(task.Definition.Settings.Hidden);
    // The begin date and start time fields are combined into one boundary, with the seconds set to
    // 00.
    EXPECT_EQ(task.Definition.Triggers[0].StartBoundary, "2024-03-04T05:06:00");
    // Week 3 of the old-style trigger becomes the week mask bit 0x4.
    EXPECT_EQ(task.Definition.Triggers[1].WeeksOfMonth, 0x4u);

    // Delete reports a missing item by returning false. An empty name for a new item throws
    // instead.
    EXPECT_TRUE(scheduler.Delete("Job"));
    EXPECT_FALSE(scheduler.Delete("Job"));
    EXPECT_THROW(scheduler.NewWorkItem(""), TaskSchedulerError);
}

} // namespace
