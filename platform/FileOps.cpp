#include "platform/FileOps.h"

#include "platform/SecureRandom.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace platform {

int PosixFileOps::OpenAt(int dirFd, const std::string& name, int flags)
{
    return ::openat(dirFd, name.c_str(), flags, 0);
}

int PosixFileOps::StatAt(int dirFd, const std::string& name, struct stat& info)
{
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
}

int PosixFileOps::Fstat(int fd, struct stat& info) { return ::fstat(fd, &info); }

int PosixFileOps::Fstatfs(int fd, struct statfs& info) { return ::fstatfs(fd, &info); }

int PosixFileOps::ChmodHandle(int fd, mode_t mode)
{
    // fchmod refuses O_PATH handles; the handle's own /proc entry names the same inode and nothing else.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::fchmodat(AT_FDCWD, self.c_str(), mode, 0);
}

off_t PosixFileOps::Lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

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

int PosixFileOps::RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to)
{
    if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the no-replace flag: a hard link fails on an existing name just the same.
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0)
        return -1;
    if (::unlinkat(dirFd, from.c_str(), 0) != 0) {
        const int saved = errno;
        ::unlinkat(dirFd, to.c_str(), 0);
        errno = saved;
        return -1;
    }
    return 0;
}

int PosixFileOps::UnlinkAt(int dirFd, const std::string& name) { return ::unlinkat(dirFd, name.c_str(), 0); }

int PosixFileOps::SyncFolder(int dirFd)
{
    int result = ::fsync(dirFd);
    // Some file systems cannot sync a folder at all, and a folder we may only pass through gives an
    // O_PATH handle: its entries are as durable as they get.
    if (result != 0 && (errno == EINVAL || errno == EBADF))
        result = 0;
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

namespace {

// Steps from one open folder to the next; the previous handle, ours alone, is closed either way.
int StepInto(IFileOps& ops, int fd, std::string_view name, bool last, bool noLinks)
{
    const int follow = noLinks ? O_NOFOLLOW : 0;
    const std::string part(name);
    int next = -1;
    if (last) {
        next = ops.OpenAt(fd, part, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
        if (next < 0 && errno == EACCES)
            next = ops.OpenAt(fd, part, O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
    } else {
        next = ops.OpenAt(fd, part, O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return next;
}

} // namespace

int OpenFolderPath(IFileOps& ops, const std::string& path, bool noLinks)
{
    return OpenFolderPathAt(ops, AT_FDCWD, path, noLinks);
}

int OpenFolderPathAt(IFileOps& ops, int baseFd, const std::string& path, bool noLinks)
{
    std::string_view rest(path);
    const bool absolute = rest.starts_with('/');
    int fd = ops.OpenAt(absolute ? AT_FDCWD : baseFd, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool any = false;
    while (fd >= 0) {
        while (rest.starts_with('/'))
            rest.remove_prefix(1);
        if (rest.empty())
            break;
        const auto slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
        if (noLinks && (name == "." || name == "..")) {
            ::close(fd);
            errno = ELOOP;
            return -1;
        }
        const bool last = rest.find_first_not_of('/') == std::string_view::npos;
        fd = StepInto(ops, fd, name, last, noLinks);
        any = true;
    }
    if (fd >= 0 && !any) {
        // "/" or "." itself: reopen it so it can be synced.
        const int folder = ops.OpenAt(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        return folder;
    }
    return fd;
}

} // namespace platform
