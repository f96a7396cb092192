#include "engine/shredder/FileGroups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    const auto atLimit = dir.writeFile("at-limit", std::string(static_cast<std::size_t>(kSmallFileLimit), 'a'));
    const auto aboveLimit = dir.writeFile("above", std::string(static_cast<std::size_t>(kSmallFileLimit) + 1, 'b'));
    const auto empty = dir.writeFile("empty", "");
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

} // namespace
