#include "app/SignalDeadline.h"

#include "ProgramProcessSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

extern "C" void startDeadline(int)
{
    StartSignalDeadline();
}

// A close that waits for a thread blocked for good (here in open() on a FIFO that nobody writes)
// still ends the program soon after the signal, with exit code 0.
TEST(SignalDeadlineTest, ThreadBlockedForGoodDoesNotOutliveTheDeadline)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("never-written");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SignalDeadlineStartup(std::chrono::milliseconds(300));
        struct sigaction action {};
        action.sa_handler = startDeadline;
        action.sa_flags = SA_RESTART; // as the program's handler: the blocked open() goes on
        sigaction(SIGTERM, &action, nullptr);
        std::thread blocked([&] { (void)open(fifo.c_str(), O_RDONLY); });
        (void)!write(ready[1], "r", 1);
        blocked.join(); // the orderly close, waiting for ever
        _exit(3);
    }
    close(ready[1]);
    const auto ended = app_test::signalWhenReady(child, ready[0], SIGTERM, std::chrono::seconds(10));
    ASSERT_TRUE(ended.ready);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_LT(ended.took, std::chrono::seconds(3));
}

// The last words run once the deadline has passed and before the end; words that never return
// (waiting on a lock a stuck thread holds, say) do not hold the end.
TEST(SignalDeadlineTest, LastWordsComeBeforeTheEndAndCannotHoldIt)
{
    for (const bool wordsHang : {false, true}) {
        SCOPED_TRACE(wordsHang ? "words that hang" : "words that return");
        testsupport::TempDir dir;
        const std::string said = dir.file("said");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int never[2];
            if (pipe(never) != 0)
                _exit(4);
            SignalDeadlineStartup(
                std::chrono::milliseconds(100),
                [&] {
                    close(open(said.c_str(), O_CREAT | O_WRONLY, 0600));
                    char byte = 0;
                    if (wordsHang)
                        (void)!read(never[0], &byte, 1);
                },
                std::chrono::milliseconds(200));
            StartSignalDeadline();
            char byte = 0;
            (void)!read(never[0], &byte, 1); // the orderly close, waiting for ever
            _exit(3);
        }
        const auto started = Clock::now();
        EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 0);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
        EXPECT_EQ(access(said.c_str(), F_OK), 0);
    }
}

// Without a signal the deadline never ends anything: the close takes the time it needs.
TEST(SignalDeadlineTest, NoSignalNoEnd)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SignalDeadlineStartup(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SignalDeadlineTeardown();
        _exit(7);
    }
    EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 7);
}

} // namespace
