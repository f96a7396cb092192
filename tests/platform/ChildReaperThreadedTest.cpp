#include "platform/ChildReaper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How a child ended reaches its watcher: its own exit status, or 128 + the signal that ended it
// (never 0 for a child the system killed), and the child is reaped.
TEST(ChildReaperThreadedTest, TellsHowEachChildEnded)
{
    struct TCase {
        const char* Name;
        int ExitCode; // -1: killed by Signal
        int Signal;
        int Told;
    };
    for (const TCase& endCase : {TCase{"exit 0", 0, 0, 0}, TCase{"exit 3", 3, 0, 3},
                                 TCase{"SIGKILL", -1, SIGKILL, 128 + SIGKILL},
                                 TCase{"SIGTERM", -1, SIGTERM, 128 + SIGTERM}}) {
        SCOPED_TRACE(endCase.Name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (endCase.ExitCode >= 0)
                _exit(endCase.ExitCode);
            for (;;)
                pause();
        }
        std::promise<int> told;
        platform::ReapChild(child, [&told](int status) { told.set_value(status); });
        if (endCase.Signal != 0) {
            ASSERT_EQ(kill(child, endCase.Signal), 0);
        }
        auto status = told.get_future();
        ASSERT_EQ(status.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(status.get(), endCase.Told);
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "not reaped";
    }
    platform::StopChildReaper();
}

} // namespace
