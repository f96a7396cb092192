#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProgramProcessSupport.h"
#include "engine/shredder/StopRecord.h"
#include "platform/EventLog.h"
#include "support/TempDir.h"

#if KORVEX_WITH_QT
namespace {

namespace fs = std::filesystem;
using app_test::RunningProgram;

// An X server of the test's own, on a display number it picks itself.
class OwnXServer {
public:
    // Xvfb picks a free display number; a server that another one raced for that number leaves
    // unusable is replaced by a new one.
    OwnXServer()
    {
        for (int attempt = 0; attempt < 5 && !Usable(); ++attempt) {
            Kill();
            Start();
        }
    }
    ~OwnXServer() { Kill(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N", empty when the server did not start.
    const std::string& Display() const { return display_; }
    // Whether an X client can work with it.
    bool Usable() const
    {
        if (display_.empty())
            return false;
        std::vector<std::string> args{"/usr/bin/xdotool", "getdisplaygeometry"};
        std::vector<std::string> environment{"DISPLAY=" + display_};
        std::vector<char*> argv = app_test::nullTerminated(args);
        std::vector<char*> envp = app_test::nullTerminated(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t client = -1;
        const bool spawned = posix_spawn(&client, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return spawned && app_test::waitForChild(client, std::chrono::seconds(10)) == 0;
    }

    // Ends the server at once, as a crash or the end of the session does.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Xvfb writes the display number it took to the pipe once it listens.
    void Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args{"/usr/bin/Xvfb",  "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      "1024x768x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv = app_test::nullTerminated(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char byte = 0;
        while (pid_ > 0 && read(fds[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        close(fds[0]);
        display_ = number.empty() ? std::string() : ":" + number;
    }

    pid_t pid_ = -1;
    std::string display_;
};

char FirstByte(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char byte = 0;
    file.get(byte);
    return byte;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string AllLogFiles(const fs::path& folder)
{
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".log")
            text += testsupport::readFile(entry.path().string());
    return text;
}

// The X server goes away while a large file is being overwritten (the session ended): the program
// does not crash in the toolkit's exit, it ends with exit code 0 as after a signal, the file in hand
// is named in the log file and the event log, and the next start tells of it.
TEST(LostDisplayProcessTest, DisplayGoneMidOverwriteEndsLikeASignal)
{
    testsupport::TempDir home;
    const std::string large = home.file("large.bin");
    {
        std::ofstream file(large, std::ios::binary);
        const std::string block(1 << 20, 'y');
        for (int i = 0; i < 512; ++i)
            file << block;
    }
    // Holds a private runtime folder, so no running instance takes the file over.
    std::vector<std::string> environment = app_test::programEnvironment(home);

    {
        OwnXServer server;
        ASSERT_TRUE(server.Usable()) << server.Display();
        std::vector<std::string> onDisplay = environment;
        onDisplay.push_back("DISPLAY=" + server.Display());
        // Silent: nothing reads its output before the end, and a full pipe would hold it.
        RunningProgram program({"--", large}, onDisplay);
        ASSERT_GT(program.pid(), 0);
        const bool overwriting = WaitFor([&] { return FirstByte(large) != 'y'; }, std::chrono::seconds(30));
        server.Kill();
        ASSERT_TRUE(overwriting) << "never overwritten; exit " << program.finish(20) << "\n" << program.output();
        EXPECT_EQ(program.finish(20), 0) << program.output();
    }
    ASSERT_TRUE(fs::exists(large)) << "overwritten to the end before the display went: no file in hand";

    const std::string named = "Not shredded: " + large + ": " + std::string(kMayBePartlyOverwritten);
    const std::string logged = AllLogFiles(home.path());
    EXPECT_NE(logged.find("The connection to the display was lost"), std::string::npos) << logged;
    EXPECT_NE(logged.find(named), std::string::npos) << logged;
    std::string events;
    for (const auto& record :
         platform::MakeFileEventLog(home.file("KORVEX_EVENTLOG_DIR"), false)->records("Korvex 3"))
        events += (record.strings.empty() ? std::string() : record.strings.front()) + "\n";
    EXPECT_NE(events.find(named), std::string::npos) << events;

    // The next start (without a display of its own) tells of the file.
    std::vector<std::string> offscreen = environment;
    offscreen.push_back("QT_QPA_PLATFORM=offscreen");
    RunningProgram next({"-debugconsole"}, offscreen);
    EXPECT_TRUE(next.waitForOutput("Status notice shown: 1 file partly overwritten", 20)) << next.output();
    ASSERT_EQ(kill(next.pid(), SIGTERM), 0);
    EXPECT_EQ(next.finish(20), 0);
}

} // namespace
#endif
