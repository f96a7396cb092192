#include "platform/CurrentFolder.h"

#include "platform/PosixFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::UniqueFd;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A chain of folders NAMES below ROOT, made and removed through folder handles, since its whole
// name may be longer than any call taking a path accepts; the test's current folder while it
// lives is the deepest, and the one before is restored at its end.
class DeepFolder {
public:
    DeepFolder(const std::string& root, std::vector<std::string> names) : names_(std::move(names))
    {
        folders_.emplace_back(::open(root.c_str(), kFolderFlags));
        for (const std::string& name : names_) {
            EXPECT_EQ(::mkdirat(folders_.back().get(), name.c_str(), 0700), 0) << name.size();
            folders_.emplace_back(::openat(folders_.back().get(), name.c_str(), kFolderFlags));
        }
        EXPECT_EQ(::fchdir(folders_.back().get()), 0);
    }
    ~DeepFolder()
    {
        EXPECT_EQ(::fchdir(before_.get()), 0);
        for (std::size_t i = names_.size(); i-- > 0;)
            (void)::unlinkat(folders_[i].get(), names_[i].c_str(), AT_REMOVEDIR);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // Removes the deepest folder, which stays the current one.
    void RemoveDeepest() { EXPECT_EQ(::unlinkat(folders_[names_.size() - 1].get(), names_.back().c_str(), AT_REMOVEDIR), 0); }

private:
    UniqueFd before_{::open(".", kFolderFlags)};
    std::vector<std::string> names_;
    std::vector<UniqueFd> folders_;
};

std::string joined(const std::string& root, const std::vector<std::string>& names)
{
    std::string path = root;
    for (const std::string& name : names)
        path += "/" + name;
    return path;
}

TEST(CurrentFolderTest, GivesTheBytesOfTheFolderAlsoWhenLongerThanGetcwdCan)
{
    testsupport::TempDir dir;
    // The test folder's own name, as the system has it (no link on the way).
    const std::string root = [&] {
        const DeepFolder at(dir.path().string(), {});
        return platform::CurrentFolder().Path;
    }();
    ASSERT_FALSE(root.empty());
    const std::string oddName = "odd-\xE9\n\\x41-" + std::string(200, 'o');
    const std::vector<std::vector<std::string>> cases = {
        {"short", "\xE9t\xE9"},
        // 24 names of 201 bytes: more than 4,096 bytes in all, among them bytes that are not UTF-8.
        std::vector<std::string>(12, std::string(200, 'd') + "1"),
    };
    for (std::vector<std::string> names : cases) {
        if (names.size() > 2) {
            names.push_back(oddName);
            names.insert(names.end(), 11, std::string(200, 'e') + "2");
        }
        const DeepFolder deep(root, names);
        const platform::TCurrentFolder folder = platform::CurrentFolder();
        EXPECT_EQ(folder.Error, "");
        EXPECT_EQ(folder.Path, joined(root, names)) << folder.Path.size();
    }
}

TEST(CurrentFolderTest, AFolderRemovedSinceIsUnknownWithTheReason)
{
    testsupport::TempDir dir;
    for (const std::size_t depth : {1, 24}) {
        DeepFolder deep(dir.path().string(), std::vector<std::string>(depth, std::string(200, 'r')));
        deep.RemoveDeepest();
        const platform::TCurrentFolder folder = platform::CurrentFolder();
        EXPECT_EQ(folder.Path, "") << depth;
        EXPECT_NE(folder.Error, "") << depth;
    }
}

} // namespace
