#include "platform/FileOps.h"

#include "platform/SecureRandom.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int PosixFileOps::Lstat(const std::string& path, struct stat& info) { return ::lstat(path.c_str(), &info); }

int PosixFileOps::ChmodNoFollow(const std::string& path, mode_t mode)
{
    return ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

int PosixFileOps::Open(const std::string& path, int flags) { return ::open(path.c_str(), flags); }

int PosixFileOps::Fstat(int fd, struct stat& info) { return ::fstat(fd, &info); }

ssize_t PosixFileOps::Pwritev(int fd, const struct iovec* vectors, int count, off_t offset)
{
    return ::pwritev(fd, vectors, count, offset);
}

ssize_t PosixFileOps::Preadv(int fd, const struct iovec* vectors, int count, off_t offset)
{
    return ::preadv(fd, vectors, count, offset);
}

int PosixFileOps::Fdatasync(int fd) { return ::fdatasync(fd); }

int PosixFileOps::Close(int fd) { return ::close(fd); }

int PosixFileOps::RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the no-replace flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    if (::unlink(from.c_str()) != 0) {
        const int saved = errno;
        ::unlink(to.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}

int PosixFileOps::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

int PosixFileOps::SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int result = ::fsync(fd);
    // Some file systems cannot sync a folder at all; their entries are as durable as they get.
    if (result != 0 && errno == EINVAL)
        result = 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

int PosixFileOps::GetRandom(void* buffer, std::size_t size)
{
    if (FillSecureRandom(buffer, size))
        return 0;
    return -1;
}

IFileOps& SystemFileOps()
{
    static PosixFileOps ops;
    return ops;
}

} // namespace platform
