/*
 * Runs the built program with -setuptask -silent (and the slash form) with every store inside a
 * temporary folder. It then parses the task definition written under the tasks folder and checks
 * its single action and logon trigger, and checks that exactly one autostart entry exists. A
 * second test puts a plain file where the task store would be. It expects exit code 0 and no
 * autostart folder.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/TaskStore.h"
#include "support/TempDir.h"

namespace {

// Runs the built program with ARGS and every store inside HOME; answers the exit code.
int runProgram(const std::vector<std::string>& args, const testsupport::TempDir& home)
{
    // The tasks and autostart folders are included so that both registrations land inside HOME.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=C"};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "KORVEX_EVENTLOG_DIR", "KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR",
                             "KORVEX_TASKS_DIR", "KORVEX_AUTOSTART_DIR"})
        environment.push_back(std::string(name) + "=" + home.path().string() + "/" + name);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings{KORVEX3SHREDDER_EXE};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // No file actions, so the child writes to the test's own standard output and error.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A signal ending the child gives -1, the same as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string storedTaskFile(const testsupport::TempDir& home)
{
    // The task file's fixed place inside the tasks folder, where the definition is read back from.
    return home.path().string() + "/KORVEX_TASKS_DIR/Pellmarsh/Korvex Shredder/Start Shredder.xml";
}

TEST(ScheduledTaskProcessTest, SetupTaskSilentRegistersTheLogonTaskAndEndsWithZero)
{
    testsupport::TempDir home;
    ASSERT_EQ(runProgram({"-setuptask", "-silent"}, home), 0);
    // A second run on the same HOME; the single action, single trigger and single autostart entry
    // checked below show that it adds nothing.
    ASSERT_EQ(runProgram({"/setuptask", "/silent"}, home), 0);

    const platform::TaskDefinition definition =
        platform::TaskDefinitionFromXml(testsupport::readFile(storedTaskFile(home)));
    // The stored path is the resolved absolute path of the executable, wrapped in double quotes.
    const std::string program = std::filesystem::canonical(KORVEX3SHREDDER_EXE).string();
    ASSERT_EQ(definition.Actions.size(), 1u);
    EXPECT_EQ(definition.Actions[0].Path, "\"" + program + "\"");
    EXPECT_EQ(definition.Actions[0].Arguments, "/atlogon");
    ASSERT_EQ(definition.Triggers.size(), 1u);
    EXPECT_EQ(definition.Triggers[0].Id, "AtLogon");

    const std::filesystem::path autostart = home.path() / "KORVEX_AUTOSTART_DIR";
    ASSERT_TRUE(std::filesystem::is_directory(autostart));
    // Exactly one entry after two runs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart), std::filesystem::directory_iterator()), 1);
}

TEST(ScheduledTaskProcessTest, FailureToRegisterStillEndsWithZero)
{
    testsupport::TempDir home;
    // A regular file at the store's path, so the store's folder cannot be created there.
    std::ofstream(home.path() / "KORVEX_TASKS_DIR") << "a file where the store would be";
    EXPECT_EQ(runProgram({"-setuptask", "-silent"}, home), 0);
    // When the task cannot be stored, no autostart entry is made either.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "KORVEX_AUTOSTART_DIR"));
}

} // namespace
