#include "app/SignalDeadline.h"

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

// The child's exit status, or -1 when it was still running after LIMIT (it is then killed).
int WaitFor(pid_t child, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) != child) {
        if (Clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(5'000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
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
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    const auto signalled = Clock::now();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    EXPECT_EQ(WaitFor(child, std::chrono::seconds(10)), 0);
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(3));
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
    EXPECT_EQ(WaitFor(child, std::chrono::seconds(10)), 7);
}

} // namespace
