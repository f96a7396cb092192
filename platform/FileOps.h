#pragma once

// The handful of system calls the overwrite routine makes, behind one seam so tests can make any
// of them fail or change the file system between two steps. Every call answers like the system
// call it stands for: -1 with errno set on failure. Names are always relative to a folder handle,
// so once a folder is open no step can be sent elsewhere by a renamed or swapped folder.

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace platform {

class IFileOps {
public:
    virtual ~IFileOps() = default;

    // openat(2): folders, files and O_PATH handles alike.
    [[nodiscard]] virtual int OpenAt(int dirFd, const std::string& name, int flags) = 0;
    // fstatat(2) that never follows a final link.
    [[nodiscard]] virtual int StatAt(int dirFd, const std::string& name, struct stat& info) = 0;
    [[nodiscard]] virtual int Fstat(int fd, struct stat& info) = 0;
    [[nodiscard]] virtual int Fstatfs(int fd, struct statfs& info) = 0;
    // Changes the mode of exactly the file FD refers to (an O_PATH handle will do), never of a name.
    [[nodiscard]] virtual int ChmodHandle(int fd, mode_t mode) = 0;
    [[nodiscard]] virtual off_t Lseek(int fd, off_t offset, int whence) = 0;
    [[nodiscard]] virtual ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) = 0;
    [[nodiscard]] virtual ssize_t Preadv(int fd, const struct iovec* vectors, int count, off_t offset) = 0;
    [[nodiscard]] virtual int Fdatasync(int fd) = 0;
    virtual int Close(int fd) = 0;
    // Rename inside one folder that never replaces an existing entry: fails with EEXIST instead.
    [[nodiscard]] virtual int RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to) = 0;
    // Removes a name that is not a folder.
    [[nodiscard]] virtual int UnlinkAt(int dirFd, const std::string& name) = 0;
    // Makes the folder's entries (renames, deletions) durable.
    [[nodiscard]] virtual int SyncFolder(int dirFd) = 0;
    // Kernel randomness; 0 or -1.
    [[nodiscard]] virtual int GetRandom(void* buffer, std::size_t size) = 0;
};

// The real calls. Methods are virtual so a test can override one and forward the rest.
class PosixFileOps : public IFileOps {
public:
    int OpenAt(int dirFd, const std::string& name, int flags) override;
    int StatAt(int dirFd, const std::string& name, struct stat& info) override;
    int Fstat(int fd, struct stat& info) override;
    int Fstatfs(int fd, struct statfs& info) override;
    int ChmodHandle(int fd, mode_t mode) override;
    off_t Lseek(int fd, off_t offset, int whence) override;
    ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override;
    ssize_t Preadv(int fd, const struct iovec* vectors, int count, off_t offset) override;
    int Fdatasync(int fd) override;
    int Close(int fd) override;
    int RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to) override;
    int UnlinkAt(int dirFd, const std::string& name) override;
    int SyncFolder(int dirFd) override;
    int GetRandom(void* buffer, std::size_t size) override;
};

// The process-wide real implementation (stateless).
IFileOps& SystemFileOps();

// Opens the folder PATH names for the steps above, one name at a time, so paths longer than
// PATH_MAX work. With NOLINKS no part of the path may be a symbolic link, "." or "..": the folder
// reached is the one the names spell. The handle can be synced (or, in a folder we may only pass
// through, it is an O_PATH handle). -1 with errno on failure.
[[nodiscard]] int OpenFolderPath(IFileOps& ops, const std::string& path, bool noLinks);
// The same below the folder BASEFD holds (left open): a relative PATH is walked from there, so a
// walk that holds its start folder pays only for the names below it. An empty PATH reopens BASEFD.
[[nodiscard]] int OpenFolderPathAt(IFileOps& ops, int baseFd, const std::string& path, bool noLinks);

} // namespace platform
