/*
 * Runs the built program as a process to test its task-setup switch, with every store inside a
 * temporary home. With -setuptask -silent, or the slash spelling, it must register one logon task
 * that starts the program itself with /atlogon, and leave one entry in the machine autostart
 * folder rather than the user's. When the task store cannot be created, the run still ends with 0
 * and no autostart entry is written.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramProcessSupport.h"
#include "platform/TaskStore.h"
#include "support/TempDir.h"

namespace {

// Answers the exit code of the built program run with ARGS and every store inside HOME.
int runProgram(const std::vector<std::string>& args, const testsupport::TempDir& home)
{
    // Only the exit code is kept; the output is discarded.
    return app_test::runProgram(args, home).exitCode;
}

std::string storedTaskFile(const testsupport::TempDir& home)
{
    // Where the registered task is expected, inside the machine task folder under HOME.
    return home.path().string() + "/KORVEX_MACHINE_TASKS_DIR/Pellmarsh/Korvex Shredder/Start Shredder.xml";
}

TEST(ScheduledTaskProcessTest, SetupTaskSilentRegistersTheLogonTaskAndEndsWithZero)
{
    testsupport::TempDir home;
    ASSERT_EQ(runProgram({"-setuptask", "-silent"}, home), 0);
    // Both spellings must succeed. The second run must leave a single action, trigger and
    // autostart entry, not duplicates.
    ASSERT_EQ(runProgram({"/setuptask", "/silent"}, home), 0);

    const platform::TaskDefinition definition =
        platform::TaskDefinitionFromXml(testsupport::readFile(storedTaskFile(home)));
    const std::string program = std::filesystem::canonical(KORVEX3SHREDDER_EXE).string();
    ASSERT_EQ(definition.Actions.size(), 1u);
    // The stored path is the program's canonical path wrapped in quotes.
    EXPECT_EQ(definition.Actions[0].Path, "\"" + program + "\"");
    EXPECT_EQ(definition.Actions[0].Arguments, "/atlogon");
    ASSERT_EQ(definition.Triggers.size(), 1u);
    EXPECT_EQ(definition.Triggers[0].Id, "AtLogon");

    const std::filesystem::path autostart = home.path() / "KORVEX_SYSTEM_AUTOSTART_DIR";
    ASSERT_TRUE(std::filesystem::is_directory(autostart));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart), std::filesystem::directory_iterator()), 1);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "KORVEX_AUTOSTART_DIR")) << "not the user's own folder";
}

TEST(ScheduledTaskProcessTest, FailureToRegisterStillEndsWithZero)
{
    testsupport::TempDir home;
    // A regular file stands where the task store folder would go, so registering fails.
    std::ofstream(home.path() / "KORVEX_MACHINE_TASKS_DIR") << "a file where the store would be";
    EXPECT_EQ(runProgram({"-setuptask", "-silent"}, home), 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "KORVEX_SYSTEM_AUTOSTART_DIR"));
}

} // namespace
