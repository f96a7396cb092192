#pragma once

// Starts the built program as its own process, with every per-user and machine store inside a
// test folder, and collects what it writes to standard output.

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_test {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// PATH, LANG and every per-user and machine store, inside HOME; a private runtime folder there too,
// so the program never hands its command line over to an instance the user runs meanwhile.
inline std::vector<std::string> programEnvironment(const testsupport::TempDir& home)
{
    const std::filesystem::path runtime = home.path() / "XDG_RUNTIME_DIR";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=C", "XDG_RUNTIME_DIR=" + runtime.string()};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "KORVEX_EVENTLOG_DIR", "KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR",
                             "KORVEX_TASKS_DIR", "KORVEX_AUTOSTART_DIR", "KORVEX_MACHINE_TASKS_DIR",
                             "KORVEX_SYSTEM_AUTOSTART_DIR"})
        environment.push_back(std::string(name) + "=" + home.path().string() + "/" + name);
    return environment;
}

// A forked child's exit status, -2 when a signal ended it, or -1 when it was still running after
// LIMIT (it is then killed).
inline int waitForChild(pid_t child, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(2'000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

struct SignalledChild {
    bool ready = false;  // the child said it was ready (else it was not signalled)
    int exitCode = -1;   // as waitForChild gives it
    std::chrono::steady_clock::duration took{}; // from the signal to the child's end
};

// Waits for the child to write one byte to READYFD (then closed), sends it SIGNAL and waits up to
// LIMIT for its end.
inline SignalledChild signalWhenReady(pid_t child, int readyFd, int signal, std::chrono::seconds limit)
{
    SignalledChild result;
    char byte = 0;
    result.ready = read(readyFd, &byte, 1) == 1;
    close(readyFd);
    if (!result.ready) {
        result.exitCode = waitForChild(child, std::chrono::seconds(0));
        return result;
    }
    const auto signalled = std::chrono::steady_clock::now();
    kill(child, signal);
    result.exitCode = waitForChild(child, limit);
    result.took = std::chrono::steady_clock::now() - signalled;
    return result;
}

// The argv or envp form of TEXTS, which must outlive it.
inline std::vector<char*> nullTerminated(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs PROGRAM (by default the built program) with ARGS.
inline RunResult runProgram(const std::vector<std::string>& args, const testsupport::TempDir& home,
                            const std::string& program = KORVEX3SHREDDER_EXE)
{
    std::vector<std::string> environment = programEnvironment(home);
    std::vector<char*> envp = nullTerminated(environment);
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = nullTerminated(argvStrings);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text) == std::string::npos)
            if (!readSome(deadline))
                return false;
        return true;
    }

    // Reads to the end of the output and reaps the process: its exit code, -1 when a signal ended
    // it, -2 when it was still running after SECONDS (it is then killed).
    int finish(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (readSome(deadline)) {
        }
        int status = 0;
        // The output may end a moment before the process does.
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() >= deadline)
                return -2;
            usleep(10'000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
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

} // namespace app_test
