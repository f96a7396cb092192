#include "shell/shredder/FolderListing.h"

#include "support/TempDir.h"
#include "support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(FolderListingTest, NamesCompareInNaturalOrder)
{
    // Each row is in ascending order.
    const std::vector<std::vector<std::string>> orders = {
        {"1", "2", "10", "1004"},
        {"file2.txt", "file10.txt", "File11.txt", "file100.txt"},
        {"a", "B", "c"},
        {"x01", "x1", "x001b"}, // equal values: the bytes decide, so the order is total
        {"z", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, // beyond ASCII: by code point, then bytes that are not UTF-8
        {"abc", "abc1", "abcd"},
        // Every script's letters fold, a name's own bytes settle names that fold alike.
        {"\xC3\x89mile", "\xC3\xA9mile", "\xC3\x89milie"},                // Émile, émile, Émilie
        {"\xC3\x84rger", "\xC3\xA4rger", "\xC3\x84rgernis"},              // Ärger, ärger, Ärgernis
        {"\xCE\x91\xCE\x92", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92\xCE\x93"}, // ΑΒ, αβ, ΑΒΓ
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA" "2",
         "\xD0\xB6\xD1\x83\xD0\xBA" "10"},                                   // Жук, жук, Жук2, жук10
        {"k", "\xE2\x84\xAA", "L"},                                         // the Kelvin sign is a k
        // Bytes that are not UTF-8 (a lone lead byte, a stray continuation byte) still sort.
        {"\xC3", "\xC3\xA9", "\xC3\x89x", "\xC3\x89x\x80", "\xC3\xA9x\x80"},
    };
    for (const auto& order : orders)
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            EXPECT_LT(CompareNamesNaturally(order[i], order[i + 1]), 0) << order[i] << " < " << order[i + 1];
            EXPECT_GT(CompareNamesNaturally(order[i + 1], order[i]), 0) << order[i + 1] << " > " << order[i];
        }
    EXPECT_EQ(CompareNamesNaturally("same", "same"), 0);
}

// A sort by keys gives the order the comparison gives, pair by pair: the tricky names and many
// drawn from the bytes that matter (digits, zeros, ASCII letters of both cases, bytes just below
// and above the digits, the lowest byte a name can hold, bytes beyond ASCII).
TEST(FolderListingTest, SortKeysOrderAsNamesCompare)
{
    std::vector<std::string> names = {"1",    "01",   "001", "10",     "9",     "a1",   "a01",   "a_",   "a/",
                                      "a",    "A",    "a0",  "a00",    "a0b",   "a00b", "B",     "abc",  "abc1",
                                      "x1y2", "x1y10", "x01y2", "\\xE9", "\xE9", "\xC3\xA9", "z", "0", ":", "a\x01",
                                      std::string(40, '9'), "1" + std::string(39, '0')};
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.Value());
    const std::string bytes = "0019aAzZ_/:. \x01\x80\xE9\xC3\x89\xA9\xCE\x91\xB1";
    for (int i = 0; i < 400; ++i) {
        std::string name;
        for (std::size_t length = random() % 7; length > 0; --length)
            name += bytes[random() % bytes.size()];
        names.push_back(name);
    }
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const std::string& a : names) {
        const std::string keyA = NaturalSortKey(a);
        for (const std::string& b : names)
            ASSERT_EQ(sign(keyA.compare(NaturalSortKey(b))), sign(CompareNamesNaturally(a, b))) << '"' << a << "\" vs \"" << b << '"';
    }
}

class FolderListingThreadedTest : public testing::Test {
protected:
    void SetUp() override { root = fs::canonical(dir.path()).string(); }
    std::string path(const std::string& name) const { return root + "/" + name; }

    testsupport::TempDir dir;
    std::string root;
};

// A typed path is kept as chosen, links included, so the shredder judges the links itself:
// "." and ".." are taken by name as the path line shows them, and only a folder's listing goes
// where its links lead.
TEST_F(FolderListingThreadedTest, PathsKeepTheirLinksAsChosen)
{
    fs::create_directories(path("real/inner/deeper"));
    fs::create_directory(path("other"));
    fs::create_directory_symlink(path("real/inner"), path("other/shortcut"));
    dir.writeFile("real/inner/file.txt", "x");
    fs::create_symlink(path("real/inner/file.txt"), path("other/file-link"));

    struct Case {
        std::string base;
        std::string typed;
        TResolvedPath::Kind kind;
        std::string expected; // path, or the error's reason
        std::string real;     // a folder's listing
    };
    const std::vector<Case> cases = {
        {root, "other/shortcut", TResolvedPath::Kind::Folder, path("other/shortcut"), path("real/inner")},
        {root, "other/shortcut/..", TResolvedPath::Kind::Folder, path("other"), path("other")},
        {path("other"), "shortcut/deeper/../.", TResolvedPath::Kind::Folder, path("other/shortcut"), path("real/inner")},
        {path("other"), "shortcut/deeper", TResolvedPath::Kind::Folder, path("other/shortcut/deeper"),
         path("real/inner/deeper")},
        {"/", path("real/inner/../inner/file.txt"), TResolvedPath::Kind::File, path("real/inner/file.txt"), ""},
        {root, "other/shortcut/file.txt", TResolvedPath::Kind::File, path("other/shortcut/file.txt"), ""},
        {root, "other/file-link", TResolvedPath::Kind::File, path("other/file-link"), ""}, // the link itself
        {root, "missing", TResolvedPath::Kind::Error, path("missing") + ": No such file or directory", ""},
        {root, "real/inner/file.txt/x", TResolvedPath::Kind::Error, path("real/inner/file.txt/x") + ": Not a directory", ""},
        {root, "other/file-link/", TResolvedPath::Kind::Error, path("other/file-link") + ": Not a directory", ""},
    };
    for (const Case& c : cases) {
        const TResolvedPath resolved = ResolvePath(c.base, c.typed);
        EXPECT_EQ(resolved.What, c.kind) << c.typed;
        EXPECT_EQ(c.kind == TResolvedPath::Kind::Error ? resolved.Error : resolved.Path, c.expected) << c.typed;
        if (c.kind == TResolvedPath::Kind::Folder) {
            EXPECT_EQ(resolved.Real, c.real) << c.typed;
        }
    }
}

// Another user's link in a shared folder leads nowhere: typed or entered, through it or to it,
// the path is refused in the shredder's own words and nothing behind it is listed. The user's own
// link to the same folder, in a folder of the user's, is followed.
TEST_F(FolderListingThreadedTest, AnotherUsersLinkIsNotEntered)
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
TEST_F(FolderListingThreadedTest, AHangingEntryLeavesTheRestListed)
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

    const auto job = TFolderListingJob::Start("/", root, hanging);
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
TEST_F(FolderListingThreadedTest, PortionsHandOutEveryEntryOnceWithItsDetails)
{
    for (int i = 0; i < 1500; ++i)
        dir.writeFile("f" + std::to_string(i), std::string(static_cast<std::size_t>(i % 7), 'x'));
    const auto job = TFolderListingJob::Start(root, ".");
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
