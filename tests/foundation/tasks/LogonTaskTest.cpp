#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/program/ProcessArguments.h"
#include "foundation/tasks/LogonTask.h"
#include "platform/AppPaths.h"
#include "platform/SystemDebugOutput.h"
#include "platform/TaskStoreMachine.h"
#include "support/DesktopEntry.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

class ShredderScheduledTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logon task belongs to every user: machine-wide store and system autostart folder.
        ::setenv("KORVEX_MACHINE_TASKS_DIR", home_.file("tasks").c_str(), 1);
        ::setenv("KORVEX_SYSTEM_AUTOSTART_DIR", home_.file("autostart").c_str(), 1);
        ::setenv("KORVEX_TASKS_DIR", home_.file("user-tasks").c_str(), 1);
        ::setenv("KORVEX_AUTOSTART_DIR", home_.file("user-autostart").c_str(), 1);
        SetProgramFileNameForTesting(program());
        SetProcessArguments({});
    }

    void TearDown() override
    {
        SetProgramFileNameForTesting("");
        SetProcessArguments({});
    }

    // The program file the tasks name, inside the test's folder.
    std::string program() const { return home_.file("Korvex Apps/Korvex3Shredder"); }

    std::vector<RegisteredTask> storedTasks() const
    {
        TaskService service(MachineTaskStoreLocationsFromEnvironment());
        service.Connect();
        try {
            return service.GetFolder("Pellmarsh\\Korvex Shredder").GetTasks(true);
        } catch (const TaskSchedulerError&) {
            return {};
        }
    }

    // The names of the entries in the system autostart folder.
    std::vector<std::string> autostartEntries() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(home_.file("autostart"), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testsupport::TempDir home_;
};

TEST_F(ShredderScheduledTaskTest, SetupMakesTheLogonTaskOnceAndUpdatesItAfterwards)
{
    ASSERT_TRUE(SetupShredderTask());
    ASSERT_TRUE(SetupShredderTask());
    const std::vector<RegisteredTask> tasks = storedTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Path, "\\Pellmarsh\\Korvex Shredder\\Start Shredder");
    const TaskDefinition& definition = tasks[0].Definition;

    EXPECT_EQ(definition.Principal, (TaskPrincipal{"SYSTEM", kTaskLogonServiceAccount, 0}));
    ASSERT_EQ(definition.Actions.size(), 1u);
    TaskAction run;
    run.Id = "Run";
    run.Path = "\"" + program() + "\"";
    run.Arguments = "/atlogon";
    EXPECT_EQ(definition.Actions[0], run);
    ASSERT_EQ(definition.Triggers.size(), 1u);
    const TaskTrigger& trigger = definition.Triggers[0];
    EXPECT_EQ(trigger.Type, kTaskTriggerLogon);
    EXPECT_EQ(trigger.Id, "AtLogon");
    EXPECT_EQ(trigger.Delay, "PT00H03M00S");
    EXPECT_TRUE(trigger.Enabled);
    EXPECT_EQ(trigger.EndBoundary, "");
    EXPECT_EQ(trigger.Repetition, TaskRepetition{});
    EXPECT_EQ(trigger.StartBoundary.size(), 19u);
    EXPECT_EQ(definition.RegistrationInfo.Author, "Korvex Shredder");
    EXPECT_EQ(definition.RegistrationInfo.Description, "This task will start the Shredder to allow you cleaning up.");
    EXPECT_EQ(definition.Settings, TaskSettings{}) << "enabled, demand start and hard terminate; nothing else";

    const std::filesystem::path entry =
        std::filesystem::path(home_.file("autostart")) / "pellmarsh-task-_5CPellmarsh_5CKorvex_20Shredder_5CStart_20Shredder.desktop";
    const std::string text = testsupport::readFile(entry.string());
    EXPECT_NE(text.find("\nExec=\"" + program() + "\" \"/atlogon\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nX-GNOME-Autostart-Delay=180\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(home_.file("user-tasks") + "/Pellmarsh")) << "not in the user's own store";
    EXPECT_FALSE(std::filesystem::exists(home_.file("user-autostart")));
}

// A uid no account has, so nothing of the test machine's own users can be touched.
uid_t unusedUid()
{
    uid_t uid = 61000;
    while (::getpwuid(uid) != nullptr)
        ++uid;
    return uid;
}

// Runs WORK in a child process that has become UID (no supplementary groups); answers its exit
// status, or -1 when it did not end normally.
template <typename Work>
int exitStatusAs(uid_t uid, Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(120);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

mode_t modeOf(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Set up by root, the logon task reaches a user who is not: that user's session reads the system
// autostart entry and runs its program as that user, and the user's settings row finds the task on.
TEST_F(ShredderScheduledTaskTest, AMachineWideTaskReachesAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up for all users and becoming another user need root";
    const uid_t other = unusedUid();
    std::filesystem::permissions(home_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
    // Where the program says who ran it; only the other user's run may write there.
    const std::string ranFolder = home_.file("ran");
    ASSERT_EQ(::mkdir(ranFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(ranFolder.c_str(), other, other), 0);
    const std::string program = home_.writeFile("Korvex3 Shredder", "#!/bin/sh\necho \"$(id -u) $*\" > '" +
                                                                        ranFolder + "/who'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    SetProgramFileNameForTesting(program);
    // An earlier version left the store closed to everyone else; root's umask is strict.
    ASSERT_EQ(::mkdir(home_.file("tasks").c_str(), 0700), 0);
    const mode_t umask = ::umask(077);
    const bool setUp = SetupShredderTask();
    ::umask(umask);
    ASSERT_TRUE(setUp);

    const std::string entry =
        home_.file("autostart") + "/pellmarsh-task-_5CPellmarsh_5CKorvex_20Shredder_5CStart_20Shredder.desktop";
    const std::string taskFolder = home_.file("tasks/Pellmarsh/Korvex Shredder");
    for (const std::string& folder : {home_.file("tasks"), home_.file("tasks/Pellmarsh"), taskFolder, home_.file("autostart")})
        EXPECT_EQ(modeOf(folder), 0755u) << folder;
    for (const std::string& file : {entry, taskFolder + "/Start Shredder.xml"})
        EXPECT_EQ(modeOf(file), 0644u) << file;

    // The session of the other user reads the entry ...
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(exitStatusAs(other, [&] {
                  ::close(pipeFds[0]);
                  const std::string text = testsupport::readFile(entry);
                  return ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
              }),
              0);
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    // ... and starts what its Exec line says, as that user.
    const std::vector<std::string> argv = testsupport::parseExecValue(testsupport::keyValue(text, "Exec"));
    ASSERT_EQ(argv, (std::vector<std::string>{program, "/atlogon"})) << text;
    EXPECT_EQ(exitStatusAs(other, [&] {
                  std::vector<char*> pointers;
                  for (const std::string& argument : argv)
                      pointers.push_back(const_cast<char*>(argument.c_str()));
                  pointers.push_back(nullptr);
                  const pid_t run = ::fork();
                  if (run == 0) {
                      ::execv(pointers[0], pointers.data());
                      ::_exit(127);
                  }
                  int status = 0;
                  return run > 0 && ::waitpid(run, &status, 0) == run && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
              }),
              0);
    EXPECT_EQ(testsupport::readFile(ranFolder + "/who"), std::to_string(other) + " /atlogon\n");

    // That user's settings row finds the task on and knows it may not change it.
    EXPECT_EQ(exitStatusAs(other, [] {
                  TScheduledShredderUpdateTask task;
                  return (task.IsRegistered() ? 0 : 1) | (task.StoreChangeable() ? 2 : 0);
              }),
              0);
    TScheduledShredderUpdateTask asRoot;
    EXPECT_TRUE(asRoot.StoreChangeable());
}

TEST_F(ShredderScheduledTaskTest, SwitchHandling)
{
    struct Case {
        std::vector<std::string> arguments;
        bool endsProgram;
        bool makesTask;
    };
    const std::vector<Case> cases{
        {{}, false, false},
        {{"-silent"}, false, false},
        {{"-setuptask"}, false, true},
        {{"-setuptask", "/silent"}, true, true},
        {{"/setuptask", "-silent"}, true, true},
        {{"--setuptask", "-silent"}, false, false},
        {{"-SetupTask", "-silent"}, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(home_.file("tasks"));
        SetProcessArguments(c.arguments);
        EXPECT_EQ(HandleSetupTaskSwitch(), c.endsProgram) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(storedTasks().size(), c.makesTask ? 1u : 0u) << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(ShredderScheduledTaskTest, FailureIsSwallowedAndSilentStillEnds)
{
    // A file where the store should be: nothing can be registered.
    std::ofstream(home_.file("tasks")) << "in the way";
    EXPECT_FALSE(SetupShredderTask());
    SetProcessArguments({"-setuptask", "-silent"});
    EXPECT_TRUE(HandleSetupTaskSwitch());
}

TEST_F(ShredderScheduledTaskTest, StartupSetsLibraryFolderAndCurrentDirectory)
{
    const std::string before = std::filesystem::current_path().string();
    const std::string folder = home_.path().string() + "/program dir/";
    std::filesystem::create_directories(folder);
    SetProgramFileNameForTesting(folder + "Korvex3Shredder");
    std::vector<std::string> traces;
    SetSystemDebugOutputSinkForTesting([&traces](const std::string& line) { traces.push_back(line); });

    ShredderScheduledTaskStartup();
    const std::string now = std::filesystem::current_path().string() + "/";
    const std::string library = LibraryDirectory();
    ShredderScheduledTaskTeardown();
    std::filesystem::current_path(before);
    SetSystemDebugOutputSinkForTesting({});

    EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(folder));
    EXPECT_EQ(library, folder + "x64");
    EXPECT_EQ(traces, std::vector<std::string>{"Korvex uses SetDllDirectoryW('" + folder + "x64')"});
    EXPECT_EQ(LibraryDirectory(), "");
}

// Installed, the sibling library folder is the one in the private library folder, when there is
// no x64 folder beside the program.
TEST_F(ShredderScheduledTaskTest, StartupTakesTheInstalledLibraryFolderWhenNoneIsBesideTheProgram)
{
    const std::string before = std::filesystem::current_path().string();
    const std::string bin = home_.path().string() + "/usr/bin/";
    std::filesystem::create_directories(bin);
    SetProgramFileNameForTesting(bin + "Korvex3Shredder");
    const std::string installed = InstalledLibraryFolder() + "x64";
    std::filesystem::create_directories(installed);
    SetSystemDebugOutputSinkForTesting([](const std::string&) {});

    ShredderScheduledTaskStartup();
    const std::string fromInstall = LibraryDirectory();
    std::filesystem::create_directories(bin + "x64");
    ShredderScheduledTaskStartup();
    const std::string beside = LibraryDirectory();
    ShredderScheduledTaskTeardown();
    std::filesystem::current_path(before);
    SetSystemDebugOutputSinkForTesting({});

    EXPECT_EQ(fromInstall, installed);
    EXPECT_EQ(beside, bin + "x64");
}

// Earlier versions stored the task under its translated name. Whatever language runs now, such a
// task counts as the logon task: it is found, replaced by the one under the fixed name, and
// deleted, its autostart entry with it.
TEST_F(ShredderScheduledTaskTest, ATaskUnderATranslatedNameIsFoundReplacedAndDeleted)
{
    const std::string folder = home_.path().string() + "/program/";
    std::filesystem::create_directories(folder + "locale");
    std::filesystem::copy_file(std::string(KORVEX_SOURCE_LOCALE_DIR) + "Korvex3Shredder.de.po",
                               folder + "locale/Korvex3Shredder.de.po");
    SetProgramFileNameForTesting(folder + "Korvex3Shredder");
    EXPECT_EQ(FormerShredderTaskNames(folder + "locale/"), std::vector<std::string>{"Schredder starten"});

    const auto storeUnderGermanName = [] {
        TScheduledShredderUpdateTask task;
        task.Name = "Schredder starten";
        task.DefineTask("");
        ASSERT_TRUE(task.CreateOrUpdateTask(kTaskPartAll));
    };
    const auto storedNames = [this] {
        std::vector<std::string> names;
        for (const RegisteredTask& task : storedTasks())
            names.push_back(task.Name);
        return names;
    };

    storeUnderGermanName();
    ASSERT_EQ(storedNames(), std::vector<std::string>{"Schredder starten"});
    ASSERT_EQ(autostartEntries().size(), 1u);
    EXPECT_TRUE(TScheduledShredderUpdateTask().IsRegistered());

    ASSERT_TRUE(SetupShredderTask());
    EXPECT_EQ(storedNames(), std::vector<std::string>{"Start Shredder"});
    ASSERT_EQ(autostartEntries().size(), 1u);
    EXPECT_NE(autostartEntries()[0].find("Start_20Shredder"), std::string::npos) << autostartEntries()[0];

    // Both at once (a task left by a German start beside the current one): both go.
    storeUnderGermanName();
    ASSERT_EQ(storedNames().size(), 2u);
    EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask());
    EXPECT_EQ(storedNames(), std::vector<std::string>{});
    EXPECT_EQ(autostartEntries(), std::vector<std::string>{});
    EXPECT_FALSE(TScheduledShredderUpdateTask().IsRegistered());

    // Only the old one: deleting it is a success.
    storeUnderGermanName();
    EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask());
    EXPECT_EQ(storedNames(), std::vector<std::string>{});
    EXPECT_FALSE(TScheduledShredderUpdateTask().DeleteTask()) << "nothing left to delete";
}

} // namespace

namespace {

// A start with test10 makes the task through the older interface; the settings row, which works
// through the newer one, must see it and remove it with its autostart entry.
TEST_F(ShredderScheduledTaskTest, ATaskMadeThroughEitherInterfaceIsSeenAndDeletedThroughTheOther)
{
    SetProcessArguments({"-setuptask", "-silent", "-test10"});
    EXPECT_TRUE(HandleSetupTaskSwitch());
    EXPECT_EQ(TScheduledShredderUpdateTask().APIVersion, 1);
    ASSERT_EQ(autostartEntries().size(), 1u) << "the older interface's task starts at logon too";
    SetProcessArguments({});

    TScheduledShredderUpdateTask row;
    ASSERT_EQ(row.APIVersion, 2);
    EXPECT_TRUE(row.IsRegistered());
    EXPECT_TRUE(row.DeleteTask());
    EXPECT_FALSE(TScheduledShredderUpdateTask().IsRegistered());
    EXPECT_EQ(autostartEntries(), std::vector<std::string>{});

    // Made again through each: one task, one entry, and one switch-off removes it.
    SetProcessArguments({"-test10"});
    ASSERT_TRUE(SetupShredderTask());
    SetProcessArguments({});
    ASSERT_TRUE(SetupShredderTask());
    EXPECT_EQ(storedTasks().size(), 1u);
    EXPECT_EQ(autostartEntries().size(), 1u) << "the older copy went when the newer one was made";
    EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask());
    EXPECT_FALSE(TScheduledShredderUpdateTask().IsRegistered());
    EXPECT_EQ(autostartEntries(), std::vector<std::string>{});
}

} // namespace

namespace {

// Every file under FOLDER, relative to it, in name order.
std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Earlier versions kept the logon task in the store of the user who set it up. Such a task is the
// logon task too: the row sees it, switching off removes it with its autostart entry, and making
// the task in the machine-wide store replaces it.
TEST_F(ShredderScheduledTaskTest, ATaskInTheUsersOwnStoreIsSeenReplacedAndDeleted)
{
    const auto storeInTheUsersStore = [this] {
        ::setenv("KORVEX_MACHINE_TASKS_DIR", home_.file("user-tasks").c_str(), 1);
        ::setenv("KORVEX_SYSTEM_AUTOSTART_DIR", home_.file("user-autostart").c_str(), 1);
        const bool stored = SetupShredderTask();
        ::setenv("KORVEX_MACHINE_TASKS_DIR", home_.file("tasks").c_str(), 1);
        ::setenv("KORVEX_SYSTEM_AUTOSTART_DIR", home_.file("autostart").c_str(), 1);
        ASSERT_TRUE(stored);
        ASSERT_EQ(filesUnder(home_.file("user-tasks")),
                  std::vector<std::string>{"Pellmarsh/Korvex Shredder/Start Shredder.xml"});
        ASSERT_EQ(filesUnder(home_.file("user-autostart")).size(), 1u);
    };
    const auto nothingLeft = [this] {
        EXPECT_EQ(filesUnder(home_.file("user-tasks")), std::vector<std::string>{});
        EXPECT_EQ(filesUnder(home_.file("user-autostart")), std::vector<std::string>{});
        EXPECT_EQ(filesUnder(home_.file("tasks")), std::vector<std::string>{});
        EXPECT_EQ(filesUnder(home_.file("autostart")), std::vector<std::string>{});
        EXPECT_FALSE(TScheduledShredderUpdateTask().IsRegistered());
    };

    // Alone: seen, and switching off removes it.
    storeInTheUsersStore();
    EXPECT_TRUE(TScheduledShredderUpdateTask().IsRegistered());
    EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask());
    nothingLeft();

    // Beside the machine-wide task made through the older interface: one switch-off removes both.
    storeInTheUsersStore();
    SetProcessArguments({"-setuptask", "-silent", "-test10"});
    ASSERT_TRUE(HandleSetupTaskSwitch());
    SetProcessArguments({});
    ASSERT_EQ(filesUnder(home_.file("tasks")), std::vector<std::string>{"Start Shredder.xml"});
    EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask());
    nothingLeft();

    // Making the task where it belongs replaces the user's copy.
    storeInTheUsersStore();
    ASSERT_TRUE(SetupShredderTask());
    EXPECT_EQ(filesUnder(home_.file("user-tasks")), std::vector<std::string>{});
    EXPECT_EQ(filesUnder(home_.file("user-autostart")), std::vector<std::string>{});
    EXPECT_EQ(storedTasks().size(), 1u);
    EXPECT_EQ(filesUnder(home_.file("autostart")).size(), 1u);
}

// Looking does not make the user's store, and a user store that is the machine-wide one is not a
// second place: the task made there stays.
TEST_F(ShredderScheduledTaskTest, TheUsersStoreIsNeitherMadeNorMistakenForAnother)
{
    EXPECT_FALSE(TScheduledShredderUpdateTask().IsRegistered());
    EXPECT_FALSE(TScheduledShredderUpdateTask().DeleteTask());
    EXPECT_FALSE(std::filesystem::exists(home_.file("user-tasks")));
    EXPECT_FALSE(std::filesystem::exists(home_.file("user-autostart")));

    for (const std::string spelling : {"", "/."}) {
        ::setenv("KORVEX_TASKS_DIR", (home_.file("tasks") + spelling).c_str(), 1);
        ::setenv("KORVEX_AUTOSTART_DIR", (home_.file("autostart") + spelling).c_str(), 1);
        ASSERT_TRUE(SetupShredderTask()) << spelling;
        ASSERT_TRUE(SetupShredderTask()) << spelling;
        EXPECT_EQ(storedTasks().size(), 1u) << spelling;
        EXPECT_EQ(filesUnder(home_.file("autostart")).size(), 1u) << spelling;
        EXPECT_TRUE(TScheduledShredderUpdateTask().DeleteTask()) << spelling;
        EXPECT_EQ(filesUnder(home_.file("tasks")), std::vector<std::string>{}) << spelling;
    }
}

} // namespace
