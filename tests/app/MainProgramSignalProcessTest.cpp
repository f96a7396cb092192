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

using Clock = std::chrono::steady_clock;

// The program running on in the background, its standard output and error read through a pipe.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, std::vector<std::string> environment)
    {
        std::vector<std::string> argvStrings{KORVEX3SHREDDER_EXE};
        argvStrings.insert(argvStrings.end(), args.begin(), args.end());
        std::vector<char*> argv = app_test::nullTerminated(argvStrings);
        std::vector<char*> envp = app_test::nullTerminated(environment);

        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }

    ~RunningProgram()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads until the output holds TEXT; false when the output ends or SECONDS pass first.
    bool waitForOutput(const std::string& text, int seconds)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text) == std::string::npos)
            if (!readSome(deadline))
                return false;
        return true;
    }

    // Reads to the end of the output and reaps the process: its exit code, -1 when a signal ended
    // it, -2 when it was still running after SECONDS (it is then killed).
    int finish(int seconds)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (readSome(deadline)) {
        }
        int status = 0;
        // The output may end a moment before the process does.
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() >= deadline)
                return -2;
            usleep(10'000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool readSome(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{out_, POLLIN, 0};
        if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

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
