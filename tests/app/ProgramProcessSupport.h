#pragma once

// Starts the built program as its own process, with every per-user and machine store inside a
// test folder, and collects what it writes to standard output.

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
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

} // namespace app_test
