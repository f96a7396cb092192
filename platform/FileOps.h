#pragma once

// The handful of system calls the overwrite routine makes, behind one seam so tests can make any
// of them fail. Every call answers like the system call it stands for: -1 with errno set on failure.

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace platform {

class IFileOps {
public:
    virtual ~IFileOps() = default;

    virtual int Lstat(const std::string& path, struct stat& info) = 0;
    // chmod that refuses to act through a symbolic link.
    virtual int ChmodNoFollow(const std::string& path, mode_t mode) = 0;
    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Fstat(int fd, struct stat& info) = 0;
    virtual ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) = 0;
    virtual ssize_t Preadv(int fd, const struct iovec* vectors, int count, off_t offset) = 0;
    virtual int Fdatasync(int fd) = 0;
    virtual int Close(int fd) = 0;
    // Rename that never replaces an existing entry: fails with EEXIST instead.
    virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual int Unlink(const std::string& path) = 0;
    // Makes the folder's entries (renames, deletions) durable. An empty name is the current folder.
    virtual int SyncFolder(const std::string& folder) = 0;
    // Kernel randomness; 0 or -1.
    virtual int GetRandom(void* buffer, std::size_t size) = 0;
};

// The real calls. Methods are virtual so a test can override one and forward the rest.
class PosixFileOps : public IFileOps {
public:
    int Lstat(const std::string& path, struct stat& info) override;
    int ChmodNoFollow(const std::string& path, mode_t mode) override;
    int Open(const std::string& path, int flags) override;
    int Fstat(int fd, struct stat& info) override;
    ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override;
    ssize_t Preadv(int fd, const struct iovec* vectors, int count, off_t offset) override;
    int Fdatasync(int fd) override;
    int Close(int fd) override;
    int RenameNoReplace(const std::string& from, const std::string& to) override;
    int Unlink(const std::string& path) override;
    int SyncFolder(const std::string& folder) override;
    int GetRandom(void* buffer, std::size_t size) override;
};

// The process-wide real implementation (stateless).
IFileOps& SystemFileOps();

} // namespace platform
