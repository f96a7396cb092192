#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProgramProcessSupport.h"
#include "support/TempDir.h"

#if KORVEX_WITH_QT
namespace {

using app_test::RunningProgram;

bool holdsASocket(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_socket())
            return true;
    return false;
}

// Each termination signal ends the program through its window's close: the message loop returns,
// the modules are torn down (the single-instance socket goes, the process bracket is closed) and
// the exit code is 0, not the signal's.
TEST(SignalProcessTest, TerminationSignalsCloseTheWindowAndTearDown)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        testsupport::TempDir home;
        std::vector<std::string> environment = app_test::programEnvironment(home);
        // The private runtime folder the environment names.
        const std::filesystem::path runtime = home.path() / "XDG_RUNTIME_DIR";
        environment.push_back("QT_QPA_PLATFORM=offscreen");

        RunningProgram program({"-debugconsole"}, environment);
        ASSERT_GT(program.pid(), 0);
        // Written when the window's first show opens the home page, right before the message loop.
        ASSERT_TRUE(program.waitForOutput("Opening frame TFrameKorvex3Shredder", 20)) << program.output();
        ASSERT_TRUE(holdsASocket(runtime));

        ASSERT_EQ(kill(program.pid(), signal), 0);
        EXPECT_EQ(program.finish(20), 0) << program.output();
        EXPECT_NE(program.output().find("Closing on a termination signal"), std::string::npos) << program.output();
        EXPECT_NE(program.output().find("< [process] Korvex3ShredderExecutable"), std::string::npos)
            << program.output();
        EXPECT_FALSE(holdsASocket(runtime));
    }
}

} // namespace
#endif
