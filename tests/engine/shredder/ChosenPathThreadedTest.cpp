#include "engine/shredder/ChosenPath.h"

#include "support/ListedFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using platform::TFolderEntry;
using platform::TFolderEntryKind;
using platform::TFolderListingJob;
using platform::TListingSystem;
using platform::TResolvedPath;
using testsupport::ListFolder;
using testsupport::TFolderListing;

class ChosenPathThreadedTest : public testing::Test {
protected:
    void SetUp() override { root = fs::canonical(dir.path()).string(); }
    std::string path(const std::string& name) const { return root + "/" + name; }

    testsupport::TempDir dir;
    std::string root;
};

// Another user's link in a shared folder leads nowhere: typed or entered, through it or to it,
// the path is refused in the shredder's own words and nothing behind it is listed. The user's own
// link to the same folder, in a folder of the user's, is followed.
TEST_F(ChosenPathThreadedTest, AnotherUsersLinkIsNotEntered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made by root";
    constexpr uid_t kOtherUser = 4242;
    fs::create_directories(path("mine/docs"));
    dir.writeFile("mine/docs/victim.txt", "keep me");
    fs::create_directory(path("shared"));
    // The second user's sticky folder: the kernel itself would follow their link in it.
    ASSERT_EQ(::chown(path("shared").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
    fs::create_directory_symlink(path("mine/docs"), path("shared/theirs"));
    ASSERT_EQ(::lchown(path("shared/theirs").c_str(), kOtherUser, kOtherUser), 0);
    fs::create_directory_symlink(path("mine/docs"), path("mine/own"));

    const std::string refusal = path("shared/theirs") + " is a link owned by another user: not followed";
    for (const std::string typed : {"shared/theirs", "shared/theirs/", "shared/theirs/victim.txt", "shared/theirs/."}) {
        const TResolvedPath resolved = ResolvePath(root, typed);
        EXPECT_EQ(resolved.What, TResolvedPath::Kind::Error) << typed;
        EXPECT_EQ(resolved.Error, refusal) << typed;
    }
    const TResolvedPath own = ResolvePath(root, "mine/own");
    EXPECT_EQ(own.What, TResolvedPath::Kind::Folder) << own.Error;
    EXPECT_EQ(own.Path, path("mine/own"));
    EXPECT_EQ(own.Real, path("mine/docs"));

    const TFolderListing through = ListFolder(path("shared/theirs"));
    EXPECT_EQ(through.Error, refusal);
    EXPECT_TRUE(through.Entries.empty());
    const TFolderListing behindOwn = ListFolder(path("mine/own"));
    ASSERT_EQ(behindOwn.Entries.size(), 1u) << behindOwn.Error;
    EXPECT_EQ(behindOwn.Entries.front().Name, "victim.txt");
}

// An entry whose stat never returns (a dead mount) holds up only its own details: every name
// arrives, with the kind its folder gives it, and the listing can be abandoned.
TEST_F(ChosenPathThreadedTest, AHangingEntryLeavesTheRestListed)
{
    for (const std::string name : {"a.txt", "b.txt", "c.txt"})
        dir.writeFile(name, "x");
    fs::create_directory(path("dead-mount"));

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool reached = false;
    };
    auto gate = std::make_shared<Gate>();
    TListingSystem hanging{[gate](int fd, const char* name, struct stat* info, int flags) {
        if (std::string(name) == "dead-mount") {
            std::unique_lock lock(gate->mutex);
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        return ::fstatat(fd, name, info, flags);
    }};

    const auto job = StartListing("/", root, hanging);
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->reached; }));
    }
    std::map<std::string, TFolderEntry> seen;
    std::vector<std::string> order;
    TFolderListingJob::TPortion portion = job->Take(SIZE_MAX);
    EXPECT_TRUE(portion.Resolved);
    EXPECT_EQ(portion.Target.Path, root);
    for (const TFolderEntry& entry : portion.Added) {
        seen[entry.Name] = entry;
        order.push_back(entry.Name);
    }
    for (const auto& [index, entry] : portion.Detailed)
        seen[order[index]] = entry;
    EXPECT_FALSE(portion.Finished);
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen["dead-mount"].Kind, TFolderEntryKind::Folder);
    EXPECT_FALSE(seen["dead-mount"].Detailed);

    job->Cancel();
    {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    for (int turn = 0; turn < 1000 && !job->Take(SIZE_MAX).Finished; ++turn)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Names and details arrive in portions no bigger than asked for, details only for names handed out.
TEST_F(ChosenPathThreadedTest, PortionsHandOutEveryEntryOnceWithItsDetails)
{
    for (int i = 0; i < 1500; ++i)
        dir.writeFile("f" + std::to_string(i), std::string(static_cast<std::size_t>(i % 7), 'x'));
    const auto job = StartListing(root, ".");
    std::vector<TFolderEntry> entries;
    for (int turn = 0; turn < 10000; ++turn) {
        TFolderListingJob::TPortion portion = job->Take(100);
        ASSERT_LE(portion.Added.size(), 100U);
        ASSERT_LE(portion.Detailed.size(), 100U);
        std::move(portion.Added.begin(), portion.Added.end(), std::back_inserter(entries));
        for (auto& [index, entry] : portion.Detailed) {
            ASSERT_LT(index, entries.size());
            ASSERT_EQ(entries[index].Name, entry.Name);
            entries[index] = entry;
        }
        if (portion.Finished)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(entries.size(), 1500U);
    for (const TFolderEntry& entry : entries) {
        ASSERT_TRUE(entry.Detailed) << entry.Name;
        EXPECT_EQ(entry.Size, std::stoi(entry.Name.substr(1)) % 7) << entry.Name;
    }
}

} // namespace
