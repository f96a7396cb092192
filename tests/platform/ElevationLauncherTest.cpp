/*
 * Checks how the program is started with raised rights. It covers the command line built for the
 * elevation command, the start through a process launcher and the error text it reports, and the
 * machine task store kept apart from the user's. ElevationCommandLine takes an environment lookup,
 * so the cases give variables without touching the process environment. StartElevated takes
 * Recorder in place of a real launcher.
 */
#include "platform/ElevationLauncher.h"
#include "platform/ProcessLauncher.h"
#include "platform/TaskStoreMachine.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Line = std::vector<std::string>;

TEST(ElevationLauncherTest, CommandLineKeepsEveryArgumentWholeAndHandsOverTheDisplayOnly)
{
    struct Case {
        std::map<std::string, std::string> environment;
        Line arguments;
        Line expected;
    };
    // Each line is the elevation command, then "/usr/bin/env", then DISPLAY= and XAUTHORITY= only
    // when they are set (XDG_RUNTIME_DIR is dropped), then the program and its arguments. Each
    // argument is one element, so "a b" is not split. KORVEX_ELEVATION_COMMAND takes the place of
    // pkexec only when it is an absolute path.
    const Case cases[] = {
        {{}, {}, {"/usr/bin/pkexec", "/usr/bin/env", "/opt/k/prog"}},
        {{{"DISPLAY", ":3"}, {"XAUTHORITY", "/home/u/.Xauthority"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"a b", ";rm -rf /"},
         {"/usr/bin/pkexec", "/usr/bin/env", "DISPLAY=:3", "XAUTHORITY=/home/u/.Xauthority", "/opt/k/prog", "a b",
          ";rm -rf /"}},
        {{{"KORVEX_ELEVATION_COMMAND", "/tmp/record"}}, {}, {"/tmp/record", "/usr/bin/env", "/opt/k/prog"}},
        // A command that is not an absolute path would be looked up in the current folder.
        {{{"KORVEX_ELEVATION_COMMAND", "record"}}, {}, {"/usr/bin/pkexec", "/usr/bin/env", "/opt/k/prog"}},
    };
    for (const Case& c : cases) {
        // A name missing from the case's map gives "", as an unset variable would.
        const auto lookup = [&c](const char* name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? std::string() : found->second;
        };
        EXPECT_EQ(platform::ElevationCommandLine("/opt/k/prog", c.arguments, lookup), c.expected);
    }
}

// Collects the program and then its arguments in one flat list, so a whole call can be compared at
// once. When succeed is false, it reports failure with an error text.
class Recorder : public platform::IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments, std::string& error) override
    {
        calls.push_back(program);
        calls.insert(calls.end(), arguments.begin(), arguments.end());
        if (!succeed)
            error = "No such file or directory";
        return succeed;
    }
    bool succeed = true;
    Line calls;
};

TEST(ElevationLauncherTest, StartsTheElevationCommandAndReportsItsFailure)
{
    // All three are unset, so the expected line has no display entries and uses the default
    // command.
    const testsupport::ScopedVariable display("DISPLAY", nullptr);
    const testsupport::ScopedVariable authority("XAUTHORITY", nullptr);
    const testsupport::ScopedVariable command("KORVEX_ELEVATION_COMMAND", nullptr);
    Recorder recorder;
    std::string error;
    EXPECT_TRUE(platform::StartElevated(recorder, "/opt/k/prog", {}, error));
    EXPECT_EQ(recorder.calls, (Line{"/usr/bin/pkexec", "/usr/bin/env", "/opt/k/prog"}));

    recorder.succeed = false;
    EXPECT_FALSE(platform::StartElevated(recorder, "/opt/k/prog", {}, error));
    // The launcher's error text reaches the caller unchanged.
    EXPECT_EQ(error, "No such file or directory");
}

TEST(TaskStoreMachineTest, MachineStoreIsApartFromTheUsersOwn)
{
    {
        // With both variables unset, the machine store uses fixed system folders.
        const testsupport::ScopedVariable tasks("KORVEX_MACHINE_TASKS_DIR", nullptr);
        const testsupport::ScopedVariable autostart("KORVEX_SYSTEM_AUTOSTART_DIR", nullptr);
        const platform::TaskStoreLocations machine = platform::MachineTaskStoreLocationsFromEnvironment();
        EXPECT_EQ(machine.StoreRoot, "/etc/pellmarsh-tasks");
        EXPECT_EQ(machine.AutostartFolder, "/etc/xdg/autostart");
    }
    // Whatever the environment holds, the machine and user locations still differ.
    const platform::TaskStoreLocations machine = platform::MachineTaskStoreLocationsFromEnvironment();
    const platform::TaskStoreLocations user = platform::TaskStoreLocationsFromEnvironment();
    EXPECT_NE(machine.StoreRoot, user.StoreRoot);
    EXPECT_NE(machine.AutostartFolder, user.AutostartFolder);
}

} // namespace
