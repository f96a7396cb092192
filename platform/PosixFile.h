#pragma once

// Small building blocks over POSIX file descriptors, shared by every module that writes its own files.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include <dirent.h>

namespace platform {

// Owns one file descriptor and closes it on destruction; -1 means none.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    [[nodiscard]] int release();
    // Closes now and tells whether the close succeeded: a delayed write error shows up only here.
    [[nodiscard]] bool close();

private:
    int fd_;
};

// Reads the entries of an open folder (readdir) and closes it with its owner.
struct FolderEntriesCloser {
    void operator()(DIR* dir) const;
};
using UniqueFolderEntries = std::unique_ptr<DIR, FolderEntriesCloser>;
// The entries of FOLDER, which it takes over: closed with them, and also when they cannot be read
// (null then, errno tells why).
[[nodiscard]] UniqueFolderEntries FolderEntries(UniqueFd folder);

// Writes all of TEXT, retrying after signals. False on an error (errno tells which; EIO when the
// system accepted nothing).
[[nodiscard]] bool WriteAll(int fd, std::string_view text);
// Writes all SIZE bytes of DATA at OFFSET, retrying after signals and short writes. False on an
// error (errno tells which; EIO when the system accepted nothing).
[[nodiscard]] bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);
// Reads SIZE bytes at OFFSET into DATA, retrying after signals and short reads: the number of bytes
// read, less than SIZE only at the end of the file, or -1 on an error (errno tells which).
[[nodiscard]] ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset);
// Appends everything up to the end of the file to TEXT, retrying after signals. False on an error.
[[nodiscard]] bool ReadAll(int fd, std::string& text);
// flock(2) retried after signals.
[[nodiscard]] bool LockFile(int fd, int operation);
// Makes a rename or creation in FOLDER durable; best effort.
void SyncFolder(const std::string& folder);
// fdatasync(2) of what a process writes as it ends at once (its last words, the figures it leaves):
// always the last step there, as it may wait as long as the device does. A test can stall it.
int SyncAtTheEnd(int fd);
// Replaces fdatasync in SyncAtTheEnd; empty restores it.
void SetSyncAtTheEndForTesting(std::function<int(int)> sync);
// "WHAT PATH: <text of ERROR>".
std::string ErrnoText(std::string_view what, const std::string& path, int error);

} // namespace platform
