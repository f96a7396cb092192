#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/DebugLog.h"

namespace {

class DebugLogThreadedTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDebugLogger(); }
    void TearDown() override { ResetDebugLogger(); }
};

TEST_F(DebugLogThreadedTest, LinesOfTwoThreadsNeverInterleave)
{
    // The sink copies each line one character at a time and pairs it with its structured entry;
    // without the write lock around building and both dispatches, characters, lines and entries of
    // the two threads would mix.
    std::string output;
    std::string lastLine;
    int mismatchedEntries = 0;
    auto text = TDebugLogHandlerRegistration::Text([&](const std::string& line) {
        for (char c : line)
            output.push_back(c);
        output.push_back('\n');
        lastLine = line;
    });
    auto data = TDebugLogHandlerRegistration::Structured(
        [&](TDebugDirection, TDebugType, const TraceSender*, const std::string& entryText, const DebugArgs&) {
            if (!lastLine.ends_with(entryText) && !lastLine.ends_with(entryText + ";"))
                ++mismatchedEntries;
        });

    constexpr int kLinesPerThread = 500;
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    auto writer = [](const std::string& payload) {
        for (int i = 0; i < kLinesPerThread; ++i) {
            DebugLogger().LogMessage(payload, 8);
            DebugLogger().LogVarString("v", payload);
        }
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();

    int aLines = 0;
    int bLines = 0;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const bool isA = line.ends_with("i " + a) || line.ends_with("var v = " + a + ";");
        const bool isB = line.ends_with("i " + b) || line.ends_with("var v = " + b + ";");
        ASSERT_TRUE(isA || isB) << line;
        // The payload of a line holds one thread's characters only.
        ASSERT_EQ(line.find(isA ? 'b' : 'a', line.size() - 200), std::string::npos) << line;
        (isA ? aLines : bLines)++;
    }
    EXPECT_EQ(aLines, 2 * kLinesPerThread);
    EXPECT_EQ(bLines, 2 * kLinesPerThread);
    EXPECT_EQ(mismatchedEntries, 0);
}

// The process and thread id a line shows, read back from its prefix "{name} PPPP:TTTT [...".
struct LineIds {
    unsigned process = 0;
    unsigned thread = 0;
};

LineIds IdsOf(const std::string& line)
{
    LineIds ids;
    const std::size_t after = line.find("} ");
    if (after == std::string::npos || std::sscanf(line.c_str() + after + 2, "%x:%x", &ids.process, &ids.thread) != 2)
        ADD_FAILURE() << "no ids in " << line;
    return ids;
}

TEST_F(DebugLogThreadedTest, EachLineShowsTheIdsOfTheProcessAndThreadThatWroteIt)
{
    SetDebugLogEnvironmentForTesting({});
    std::vector<std::string> lines;
    auto sink = TDebugLogHandlerRegistration::Text([&](const std::string& line) { lines.push_back(line); });
    const auto ownThread = static_cast<unsigned>(gettid());
    const auto ownProcess = static_cast<unsigned>(getpid());

    // Main thread, another thread twice, then the main thread again: each line keeps its writer's id.
    DebugLogger().LogVarString("v", "main");
    unsigned otherThread = 0;
    std::thread other([&] {
        otherThread = static_cast<unsigned>(gettid());
        DebugLogger().LogVarString("v", "other");
        DebugLogger().LogVarString("v", "other");
    });
    other.join();
    DebugLogger().LogVarString("v", "main");
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_NE(otherThread, ownThread);
    const unsigned expectedThreads[] = {ownThread, otherThread, otherThread, ownThread};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(IdsOf(lines[i]).process, ownProcess) << lines[i];
        EXPECT_EQ(IdsOf(lines[i]).thread, expectedThreads[i]) << lines[i];
    }

    // A forked child is another process whose only thread has the child's id: its lines say so,
    // not what the parent's lines showed.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        lines.clear();
        DebugLogger().LogVarString("v", "child");
        const bool right = lines.size() == 1 && IdsOf(lines[0]).process == static_cast<unsigned>(getpid()) &&
                           IdsOf(lines[0]).thread == static_cast<unsigned>(getpid());
        _exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's line showed other ids than the child's";
}

TEST_F(DebugLogThreadedTest, ThrowingSinkLeavesTheWriteLockFree)
{
    auto throwing = TDebugLogHandlerRegistration::Text([](const std::string&) { throw std::runtime_error("sink"); });
    EXPECT_THROW(DebugLogger().LogMessage("x", 8), std::runtime_error);
    EXPECT_THROW(DebugLogger().LogVarInteger("n", 1), std::runtime_error);

    // The lock is recursive, so only another thread can tell whether it is still held.
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        if (DebugLogWriteLock().try_lock()) {
            acquired = true;
            DebugLogWriteLock().unlock();
        }
    });
    other.join();
    EXPECT_TRUE(acquired);
}

} // namespace
