/*
 * Checks OpenFolderPathAt, which opens a folder named relative to a held folder handle. A path is
 * accepted only when it runs through real subfolders of that handle. Inode numbers show which
 * folder a handle reached.
 */
#include "platform/FileOps.h"

#include "platform/PosixFile.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The inode a handle holds, to tell which folder was reached.
ino_t InodeOf(int fd)
{
    // Gives 0 when fstat fails.
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

ino_t InodeOf(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a final link, so a link's own inode is never mistaken for its
    // target's.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// base/sub/inner, base/link -> sub, and a folder outside the base with the same inner name.
TEST(FileOpsTest, FolderBelowAHeldBaseIsReachedOnlyByItsOwnNames)
{
    testsupport::TempDir dir;
    dir.writeFile("base/sub/inner/file", "x");
    dir.writeFile("outside/inner/file", "x");
    fs::create_directory_symlink(dir.file("base/sub"), dir.file("base/link"));
    const platform::UniqueFd base(::open(dir.file("base").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(base.valid());
    // Another current folder must not matter: relative names start at the base.
    struct CurrentFolder {
        explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
        ~CurrentFolder() { fs::current_path(previous); }
        fs::path previous = fs::current_path();
    } inOutside(dir.file("outside"));

    struct Case {
        const char* path;
        bool noLinks;
        std::string reaches; // empty: must fail
    };
    // Both a trailing slash and an empty path are accepted, and the empty path reaches the base
    // itself. "inner" fails although outside/inner exists. A link on the way fails only when
    // noLinks is set. A ".." step fails even though it would land on the same folder, and so does
    // a file.
    for (const Case& c : {Case{"sub/inner", true, dir.file("base/sub/inner")},
                          Case{"sub/inner/", true, dir.file("base/sub/inner")},
                          Case{"", true, dir.file("base")},
                          Case{"inner", true, ""},
                          Case{"link/inner", true, ""},
                          Case{"link/inner", false, dir.file("base/sub/inner")},
                          Case{"sub/../sub/inner", true, ""},
                          Case{"sub/inner/file", true, ""}}) {
        const platform::UniqueFd fd(
            platform::OpenFolderPathAt(platform::SystemFileOps(), base.get(), c.path, c.noLinks));
        if (c.reaches.empty()) {
            EXPECT_FALSE(fd.valid()) << c.path << " was opened";
        } else {
            ASSERT_TRUE(fd.valid()) << c.path << ": " << std::strerror(errno);
            // The inodes must match, which shows the folder reached is the expected one and not a
            // different folder of the same name.
            EXPECT_EQ(InodeOf(fd.get()), InodeOf(c.reaches)) << c.path;
        }
    }
}

} // namespace
