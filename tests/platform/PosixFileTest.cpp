/*
 * Checks the descriptor and file helpers of platform/PosixFile against real files in a temporary
 * folder. UniqueFd owns one descriptor: it closes it on destruction or on close(), unless
 * release() has handed it back. WriteAll and ReadAll work at the file offset, while WriteAllAt and
 * ReadAt take an explicit offset and leave the file offset alone. Failures are checked through the
 * return value and errno, and ErrnoText formats such a failure for messages.
 */
#include "platform/PosixFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using platform::UniqueFd;

namespace {

// fcntl(F_GETFD) returns -1 for a number that is not an open descriptor, so this tells whether
// UniqueFd really closed it.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Longer than one read buffer and holding every byte value, NUL included.
std::string largeText()
{
    std::string text;
    // Since 7 and 256 share no factor, every 256 consecutive values of i give all 256 bytes: i = 0
    // gives NUL, and i = 37 gives 259 % 256 = 3.
    for (int i = 0; i < 200000; ++i)
        text.push_back(static_cast<char>(i * 7 % 256));
    return text;
}

} // namespace

TEST(PosixFileTest, UniqueFdClosesUnlessReleased)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("a", "x");
    int closedFd = -1;
    {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        // The number is kept so the descriptor can be checked after the UniqueFd has gone out of
        // scope.
        closedFd = fd.get();
    }
    EXPECT_FALSE(isOpen(closedFd));

    int releasedFd = -1;
    {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        // After release the UniqueFd no longer owns the number, so its destructor leaves it open
        // and the test must close it itself.
        releasedFd = fd.release();
        EXPECT_FALSE(fd.valid());
    }
    EXPECT_TRUE(isOpen(releasedFd));
    EXPECT_EQ(::close(releasedFd), 0);
}

TEST(PosixFileTest, CloseReportsFailureOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("a", "x");
    UniqueFd good(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(good.close());
    EXPECT_FALSE(good.valid());
    // Closing an empty UniqueFd does nothing and still reports success.
    EXPECT_TRUE(good.close()); // nothing left to close

    // No descriptor is opened between this close and the UniqueFd below, so the number stays
    // unused and close() must fail with EBADF.
    const int stale = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::close(stale), 0);
    UniqueFd bad(stale);
    EXPECT_FALSE(bad.close());
    EXPECT_EQ(errno, EBADF);
    // Even a failed close leaves the UniqueFd empty, so its destructor does not close the same
    // number again.
    EXPECT_FALSE(bad.valid());
}

TEST(PosixFileTest, WriteAllThenReadAllRoundTripsAndAppends)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("data");
    const std::string text = largeText();
    {
        UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(out.valid());
        ASSERT_TRUE(platform::WriteAll(out.get(), text));
        // An empty write succeeds without any system call failing.
        ASSERT_TRUE(platform::WriteAll(out.get(), ""));
        ASSERT_TRUE(out.close());
    }
    EXPECT_EQ(testsupport::readFile(path), text);

    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(in.valid());
    // ReadAll appends to the string, so the prefix must survive ahead of the file's contents.
    std::string read = "kept:";
    ASSERT_TRUE(platform::ReadAll(in.get(), read));
    EXPECT_EQ(read, "kept:" + text);
}

TEST(PosixFileTest, WriteAllAndReadAllReportErrors)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("a", "content");
    UniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // errno is cleared first so that the EBADF checked below can only come from WriteAll.
    errno = 0;
    EXPECT_FALSE(platform::WriteAll(readOnly.get(), "more"));
    EXPECT_EQ(errno, EBADF);

    UniqueFd writeOnly(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    std::string text;
    errno = 0;
    EXPECT_FALSE(platform::ReadAll(writeOnly.get(), text));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(testsupport::readFile(path), "content");
}

// Positioned writes and reads leave the file offset alone, read short only at the end of the file,
// and report errors.
TEST(PosixFileTest, WriteAllAtAndReadAtWorkAtTheirOffsets)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("data", "0123456789");
    const std::string text = largeText();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(platform::WriteAllAt(fd.get(), text.data(), text.size(), 4));
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    EXPECT_EQ(testsupport::readFile(path), "0123" + text);

    std::string back(text.size() + 100, 'x');
    // The buffer is 100 bytes longer than the 200000 bytes that follow offset 4, so the read stops
    // short at the end of the file.
    EXPECT_EQ(platform::ReadAt(fd.get(), back.data(), back.size(), 4), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(back.substr(0, text.size()), text);
    // An offset far past the end of the file reads 0 bytes rather than failing.
    EXPECT_EQ(platform::ReadAt(fd.get(), back.data(), 10, 1 << 30), 0);

    UniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    errno = 0;
    EXPECT_FALSE(platform::WriteAllAt(readOnly.get(), "a", 1, 0));
    EXPECT_EQ(errno, EBADF);
    UniqueFd writeOnly(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    EXPECT_EQ(platform::ReadAt(writeOnly.get(), back.data(), 1, 0), -1);
}

TEST(PosixFileTest, LockFileExcludesOtherOpenings)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("lock", "");
    UniqueFd holder(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    UniqueFd other(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(platform::LockFile(holder.get(), LOCK_EX));
    // With LOCK_NB a held lock makes the call fail at once with EWOULDBLOCK instead of waiting,
    // even though both descriptors belong to this process.
    EXPECT_FALSE(platform::LockFile(other.get(), LOCK_EX | LOCK_NB));
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_TRUE(platform::LockFile(holder.get(), LOCK_UN));
    // Once the holder has unlocked, the other descriptor can take a shared lock without waiting.
    EXPECT_TRUE(platform::LockFile(other.get(), LOCK_SH | LOCK_NB));
    EXPECT_FALSE(platform::LockFile(-1, LOCK_EX));
}

TEST(PosixFileTest, ErrnoTextNamesActionPathAndCause)
{
    // The expected text is the action, a space, the path as given (spaces kept), a colon and
    // strerror's text.
    EXPECT_EQ(platform::ErrnoText("cannot read", "/a b/c", ENOENT),
              std::string("cannot read /a b/c: ") + std::strerror(ENOENT));
}
