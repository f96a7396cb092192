#include "shell/pages/DebugLogPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "foundation/logging/DebugLogSinks.h"

namespace {

// Four threads write debug lines through the real sink while this thread copies the list again
// and again; every copy holds whole lines, each thread's in the order written.
TEST(DebugLogLinesThreadedTest, CopiesTakenWhileFourThreadsWriteAreWholeAndOrderedPerThread)
{
    Korvex3UIFrameDebugLogStartup();
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &running] {
            for (int i = 0; i < kLines; ++i)
                DispatchDebugLogLine("thread " + std::to_string(t) + " line " + std::to_string(i));
            --running;
        });
    }
    std::size_t copies = 0;
    while (running > 0 || copies == 0) {
        const auto copy = DebugLogLines()->Copy();
        std::vector<int> last(kThreads, -1);
        for (const auto& line : copy.Lines) {
            int thread = -1;
            int index = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &index), 2) << line;
            ASSERT_GE(thread, 0);
            ASSERT_LT(thread, kThreads);
            EXPECT_GT(index, last[thread]) << "lines of one thread keep their order";
            last[thread] = index;
        }
        ++copies;
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(DebugLogLines()->Copy().Lines.size(), std::size_t{kThreads * kLines});
    Korvex3UIFrameDebugLogTeardown();
}

} // namespace
