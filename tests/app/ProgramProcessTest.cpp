/*
 * Runs the built program as a child process with posix_spawn, using an environment that points
 * HOME, the XDG folders and the program's stores into a temporary folder. All of the child's
 * standard output is read through a pipe, and then the child is reaped. One test expects console
 * logging with -debugconsole and a German language setting. The other expects silence and the
 * removal of an old log file beside the executable.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char** environ;

namespace {

// exitCode stays -1 when the pipe or the spawn fails, or when a signal ended the child.
struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs the built program with ARGS, its per-user and machine stores inside HOME, and collects
// standard output.
RunResult runProgram(const std::vector<std::string>& args, const testsupport::TempDir& home)
{
    // A minimal environment, so nothing from the test runner leaks in; each store gets a subfolder
    // of HOME named after its variable.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=C"};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "KORVEX_EVENTLOG_DIR", "KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR"})
        environment.push_back(std::string(name) + "=" + home.path().string() + "/" + name);
    // The pointers refer to the environment strings, which must live until the spawn; the trailing
    // null ends the list.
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

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the child does not keep the
    // read end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop would never see end of file after the
    // child exits.
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got = 0;
    // Reading to end of file before waitpid keeps a child that fills the pipe from blocking for
    // ever.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    // No child exists to reap, so the result keeps exitCode -1.
    if (spawned != 0)
        return result;
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProgramProcessTest, RunsLogsToTheConsoleAndExitsWithZero)
{
    testsupport::TempDir home;
    const RunResult run = runProgram({"-debugconsole", "--lang", "de"}, home);
    EXPECT_EQ(run.exitCode, 0);
    // The expected translation warning names the locale folder beside the executable.
    const std::string localeFolder = std::filesystem::path(KORVEX3SHREDDER_EXE).parent_path().string() + "/locale/";
    for (const std::string& expected : std::vector<std::string>{
             "> [process] Korvex3ShredderExecutable", "i Language from command lin parmaeter: de", "i Language set: de",
          "! Unable to load package translation for " + localeFolder + "lclstrconsts.%s.po (de): turNoLang",
          "< [process] Korvex3ShredderExecutable"})
        EXPECT_TRUE(contains(run.output, expected)) << expected << "\n--- output:\n" << run.output;
    // Standard output is a pipe here, not a console of its own.
    EXPECT_FALSE(contains(run.output, "[i] console debugging enabled"));
}

TEST(ProgramProcessTest, StaysSilentWithoutDebugconsoleAndRemovesTheOldLogFile)
{
    testsupport::TempDir home;
    // The old log sits beside the executable as its path plus ".log".
    const std::string oldLog = std::string(KORVEX3SHREDDER_EXE) + ".log";
    std::FILE* file = std::fopen(oldLog.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    // Even with a path-shaped language value, the run must print nothing and end with 0.
    const RunResult run = runProgram({"--lang", "../../etc/passwd"}, home);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(std::filesystem::exists(oldLog));
}

} // namespace
