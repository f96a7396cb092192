#include "platform/OwnedLinks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::ResolveOwnedPath;
using platform::TLinkRefusal;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 4242;

std::string Canonical(const fs::path& path)
{
    return fs::canonical(path).string();
}

// Gives PATH (not what it links to) to another user; only root can.
void GiveAway(const fs::path& path)
{
    ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

struct TLinkCase {
    const char* Name;
    // Builds the layout in the folder and returns the path to resolve.
    std::function<std::string(const fs::path&)> Build;
    TLinkRefusal Expected;
    bool NeedsRoot = false;
};

// The moved profile and the place it was moved from, as tools that keep profiles in memory leave them.
std::string MovedProfile(const fs::path& root)
{
    fs::create_directories(root / "home/.config/chromium");
    fs::create_directories(root / "run-user/psd/chromium-Default");
    fs::create_directory_symlink(root / "run-user/psd/chromium-Default", root / "home/.config/chromium/Default");
    return (root / "home/.config/chromium/Default").string();
}

// The moved profile with FOLDER (on the way to the link or to its target) set to MODE.
std::function<std::string(const fs::path&)> MovedProfileWith(const char* folder, fs::perms mode)
{
    return [folder, mode](const fs::path& root) {
        const std::string link = MovedProfile(root);
        fs::permissions(root / folder, mode);
        return link;
    };
}

constexpr fs::perms kOpenToAll = fs::perms::all;
constexpr fs::perms kOpenToAllSticky = fs::perms::all | fs::perms::sticky_bit;

// Named in test output by its case, not its bytes.
void PrintTo(const TLinkCase& linkCase, std::ostream* out)
{
    *out << linkCase.Name;
}

const TLinkCase kCases[] = {
    {"NoLink",
     [](const fs::path& root) {
         fs::create_directories(root / "plain/Default");
         return (root / "plain/Default").string();
     },
     TLinkRefusal::None},
    {"MovedAndLinkedBack", MovedProfile, TLinkRefusal::None},
    {"RelativeChainThroughTwoLinks",
     [](const fs::path& root) {
         fs::create_directories(root / "disk2/profile");
         fs::create_directories(root / "home");
         fs::create_directory_symlink("../disk2", root / "home/moved");
         fs::create_directory_symlink("moved/profile", root / "home/profile");
         return (root / "home/profile").string();
     },
     TLinkRefusal::None},
    {"Dangling",
     [](const fs::path& root) {
         fs::create_directory_symlink(root / "gone", root / "Default");
         return (root / "Default").string();
     },
     TLinkRefusal::Dangling},
    {"Loop",
     [](const fs::path& root) {
         fs::create_symlink(root / "b", root / "a");
         fs::create_symlink(root / "a", root / "b");
         return (root / "a").string();
     },
     TLinkRefusal::Loop},
    {"IntoSystemFolder",
     [](const fs::path& root) {
         fs::create_directory_symlink("/etc", root / "Default");
         return (root / "Default/ssl").string();
     },
     TLinkRefusal::SystemFolder},
    {"IntoPseudoFileSystem",
     [](const fs::path& root) {
         fs::create_directory_symlink("/proc/self", root / "Default");
         return (root / "Default").string();
     },
     TLinkRefusal::SystemFolder},
    {"LinkOfAnotherUser",
     [](const fs::path& root) {
         const std::string link = MovedProfile(root);
         GiveAway(link);
         return link;
     },
     TLinkRefusal::LinkOfOther, true},
    {"TargetOfAnotherUser",
     [](const fs::path& root) {
         const std::string link = MovedProfile(root);
         GiveAway(root / "run-user/psd/chromium-Default");
         return link;
     },
     TLinkRefusal::OwnedByOther, true},
    {"FolderOnTheWayOpenToAnotherUser",
     [](const fs::path& root) {
         const std::string link = MovedProfile(root);
         GiveAway(root / "run-user/psd");
         return link;
     },
     TLinkRefusal::OpenTarget, true},
    // The user's own folders count as kept from others only while others cannot write to them, or
    // the sticky bit keeps others to their own entries.
    {"UsersFolderOpenToAllOnTheWayToTheTarget", MovedProfileWith("run-user/psd", kOpenToAll),
     TLinkRefusal::OpenTarget},
    {"UsersStickyFolderOpenToAllOnTheWayToTheTarget", MovedProfileWith("run-user/psd", kOpenToAllSticky),
     TLinkRefusal::None},
    {"LinkInAFolderOpenToAll", MovedProfileWith("home/.config/chromium", kOpenToAll), TLinkRefusal::OpenFolder},
    {"LinkInAStickyFolderOpenToAll", MovedProfileWith("home/.config/chromium", kOpenToAllSticky),
     TLinkRefusal::None},
    {"FolderOpenToAllAboveTheLink", MovedProfileWith("home", kOpenToAll), TLinkRefusal::OpenFolder},
    {"AnotherUsersLinkInAStickyFolder",
     [](const fs::path& root) {
         const std::string link = MovedProfile(root);
         fs::permissions(root / "home/.config/chromium", kOpenToAllSticky);
         GiveAway(link);
         return link;
     },
     TLinkRefusal::LinkOfOther, true},
};

class OwnedLinksTest : public ::testing::TestWithParam<TLinkCase> {};

} // namespace

TEST_P(OwnedLinksTest, FollowsOnlyTheUsersOwnLinks)
{
    const TLinkCase& linkCase = GetParam();
    if (linkCase.NeedsRoot && geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    testsupport::TempDir dir;
    const std::string path = linkCase.Build(dir.path());
    if (HasFatalFailure())
        return;
    const auto resolution = ResolveOwnedPath(path, geteuid());
    EXPECT_EQ(resolution.Refusal, linkCase.Expected) << path;
    if (linkCase.Expected == TLinkRefusal::None) {
        // Where the data really is: no link left in it.
        EXPECT_EQ(resolution.Resolved, Canonical(path));
    } else {
        EXPECT_TRUE(resolution.Resolved.empty());
        EXPECT_FALSE(std::string(platform::LinkRefusalText(resolution.Refusal)).empty());
    }
    // A refused link is named, so the page can show which one.
    if (linkCase.Expected != TLinkRefusal::None) {
        EXPECT_EQ(resolution.Link.rfind(dir.path().string(), 0), 0u) << resolution.Link;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OwnedLinksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The user is whoever the program runs for, not whoever runs the test: to another user the same
// moved profile is someone else's.
TEST(OwnedLinksUserTest, TheSameLinkIsRefusedForAnotherUser)
{
    testsupport::TempDir dir;
    const std::string link = MovedProfile(dir.path());
    const uid_t other = geteuid() == 0 ? kOtherUser : geteuid() + 1;
    const auto resolution = ResolveOwnedPath(link, other);
    EXPECT_FALSE(resolution.Followed());
    EXPECT_EQ(resolution.Link, link);
    // Run as root the files are root's: a system's folder to anyone else.
    EXPECT_EQ(resolution.Refusal, geteuid() == 0 ? TLinkRefusal::SystemFolder : TLinkRefusal::LinkOfOther);
}

// A chosen file: its folders are resolved, its own name (a link too) is kept as it is.
TEST(OwnedLinksUserTest, AFilesFoldersAreResolvedAndItsOwnNameKept)
{
    testsupport::TempDir dir;
    const std::string link = MovedProfile(dir.path());
    fs::create_symlink("/etc/passwd", fs::path(link) / "leaf");
    const auto resolution = platform::ResolveOwnedFolderOf(link + "/leaf", geteuid());
    EXPECT_EQ(resolution.Refusal, TLinkRefusal::None);
    EXPECT_EQ(resolution.Resolved, Canonical(link) + "/leaf");
    EXPECT_EQ(resolution.Link, link);
    EXPECT_EQ(platform::ResolveOwnedFolderOf("/leaf", geteuid()).Resolved, "/leaf");
    EXPECT_EQ(platform::ResolveOwnedFolderOf("leaf", geteuid()).Refusal, TLinkRefusal::Missing);
}

TEST(OwnedLinksUserTest, AbsentPathWithoutLinkIsMissingNotDangling)
{
    testsupport::TempDir dir;
    EXPECT_EQ(ResolveOwnedPath(dir.file("nothing/here"), geteuid()).Refusal, TLinkRefusal::Missing);
    EXPECT_EQ(ResolveOwnedPath("relative/path", geteuid()).Refusal, TLinkRefusal::Missing);
}
