/*
 * Tests how files are planned into groups that may be shredded together. PlanFileGroups turns a
 * per-file flag (small or not) into a list of group sizes under a limit. IsSmallFileOnDisk decides
 * which paths count as small. TFilesTogether runs a given number of indices on threads it keeps
 * from one Run to the next, and must call every index exactly once and a full group at the same
 * time.
 */
#include "engine/shredder/FileGroups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

TEST(FileGroupsTest, SmallFilesJoinUpToTheLimitAndEverythingElseGoesAlone)
{
    constexpr bool S = true;  // may run together
    constexpr bool A = false; // runs alone
    struct Case {
        const char* name;
        std::vector<bool> items;
        std::size_t maxGroup;
        std::vector<std::size_t> groups;
    };
    // Traced: {S, S, A, S, S} with a limit of 8 gives a run of two, the large file alone, then a
    // run of two; five small files with a limit of 2 give 2, 2, 1.
    const Case cases[] = {
        {"nothing", {}, 8, {}},
        {"one small file", {S}, 8, {1}},
        {"a run of small files", {S, S, S}, 8, {3}},
        {"a full group and the rest", {S, S, S, S, S}, 2, {2, 2, 1}},
        {"a large file splits the run", {S, S, A, S, S}, 8, {2, 1, 2}},
        {"large files never share", {A, A}, 8, {1, 1}},
        {"a small file after a large one starts a group", {A, S, S}, 8, {1, 2}},
        {"a group of one is the old way", {S, S, S}, 1, {1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanFileGroups(c.items, c.maxGroup), c.groups) << c.name;
}

TEST(FileGroupsTest, OnlyRegularFilesUpToTheLimitCountAsSmall)
{
    const TempDir dir;
    // Exactly kSmallFileLimit bytes still counts as small; the next file, one byte longer, does
    // not.
    const auto atLimit = dir.writeFile("at-limit", std::string(static_cast<std::size_t>(kSmallFileLimit), 'a'));
    const auto aboveLimit = dir.writeFile("above", std::string(static_cast<std::size_t>(kSmallFileLimit) + 1, 'b'));
    const auto empty = dir.writeFile("empty", "");
    // The link points at an empty file that counts as small, yet the link itself is expected not
    // to count.
    std::filesystem::create_symlink(empty, dir.path() / "link");
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        std::string path;
        bool small;
    };
    const Case cases[] = {
        {empty, true},
        {atLimit, true},
        {aboveLimit, false},
        {dir.file("link"), false},
        {dir.file("folder"), false},
        {dir.file("missing"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSmallFileOnDisk(c.path), c.small) << c.path;
}

TEST(FileGroupsThreadedTest, KeptThreadsDoEveryIndexOnceRunAfterRun)
{
    TFilesTogether together(3);
    // Runs shorter and longer than the threads at hand, and an empty one.
    for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{0}, std::size_t{2}, std::size_t{50}}) {
        // Atomic counters because the calls may run on several threads at once; each must end at
        // exactly 1, so no index is skipped or done twice.
        std::vector<std::atomic<int>> calls(count);
        // at() throws on an index past count, so a stray index fails the test instead of writing
        // past the vector.
        together.Run(count, [&](std::size_t i) { calls.at(i).fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << count;
    }
}

TEST(FileGroupsThreadedTest, AGroupRunsAtTheSameTime)
{
    TFilesTogether together;
    std::mutex lock;
    std::condition_variable arrived;
    std::size_t arrivals = 0;
    std::vector<char> metTheOthers(kFilesRunTogether, 0);
    // Each waits (within a bound) for all the others: done one after the other, none would see them.
    together.Run(kFilesRunTogether, [&](std::size_t i) {
        std::unique_lock held(lock);
        ++arrivals;
        arrived.notify_all();
        const auto allThere = [&] { return arrivals == kFilesRunTogether; };
        // With a predicate, wait_for returns whether it held, so a call that waited the full 10
        // seconds without seeing every arrival records false.
        metTheOthers[i] = arrived.wait_for(held, std::chrono::seconds(10), allThere);
    });
    for (std::size_t i = 0; i < kFilesRunTogether; ++i)
        EXPECT_TRUE(metTheOthers[i]) << i;
}

} // namespace
