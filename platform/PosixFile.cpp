/*
 * Provides thin layers over POSIX descriptors: UniqueFd and a DIR owner close what they hold, and
 * the read and write loops retry after EINTR and continue after short transfers. SyncAtTheEnd
 * calls fdatasync unless a test has installed a replacement, which is kept under a mutex. Every
 * loop reports failure through errno, as the calls it wraps do.
 */
#include "platform/PosixFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without this check, a self-move would close fd_ and then take back the number it just
    // closed.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool UniqueFd::close()
{
    const int fd = release();
    // Holding no descriptor counts as a successful close.
    return fd < 0 || ::close(fd) == 0;
}

void FolderEntriesCloser::operator()(DIR* dir) const { ::closedir(dir); }

UniqueFolderEntries FolderEntries(UniqueFd folder)
{
    if (!folder.valid())
        return nullptr;
    UniqueFolderEntries entries(::fdopendir(folder.get()));
    if (!entries) {
        // Resetting folder closes the descriptor, which may change errno, so fdopendir's reason is
        // saved and put back for the caller.
        const int error = errno;
        folder = UniqueFd();
        errno = error;
        return nullptr;
    }
    (void)folder.release(); // closedir closes it from now on
    return entries;
}

namespace {

// Writes all SIZE bytes of DATA through WRITE(bytes, size, done so far), retrying after signals.
template <typename TWrite>
bool WriteAllWith(const char* data, std::size_t size, TWrite write)
{
    std::size_t done = 0;
    while (done < size) {
        // The count done so far is passed along so that a positional writer can work out where the
        // rest goes.
        const ssize_t count = write(data + done, size - done, done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        // A write that accepts zero bytes would never make progress, so it becomes a failure with
        // EIO.
        if (count == 0) {
            // Retrying would spin forever.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, std::string_view text)
{
    return WriteAllWith(text.data(), text.size(),
                        [fd](const char* bytes, std::size_t size, std::size_t) { return ::write(fd, bytes, size); });
}

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset)
{
    return WriteAllWith(static_cast<const char*>(data), size, [fd, offset](const char* bytes, std::size_t count,
                                                                           std::size_t done) {
        // Each retry writes after the bytes already written: with offset 100 and 30 of 50 bytes
        // done, the next pwrite sends 20 bytes at 130.
        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
    });
}

ssize_t ReadAt(int fd, void* data, std::size_t size, off_t offset)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        // Zero means end of file, so the short count so far is returned rather than -1.
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

bool ReadAll(int fd, std::string& text)
{
    // A 64 KiB buffer on the stack is refilled per read and appended, so TEXT grows by at most
    // that much per step.
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

bool LockFile(int fd, int operation)
{
    // Only EINTR is retried; any other failure, including EWOULDBLOCK for a non-blocking lock,
    // returns false.
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void SyncFolder(const std::string& folder)
{
    // O_DIRECTORY makes a path that is not a folder fail to open. Failures of both open and fsync
    // are ignored.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

namespace {

std::mutex syncAtTheEndLock;
std::function<int(int)> syncAtTheEndForTesting;

} // namespace

int SyncAtTheEnd(int fd)
{
    std::function<int(int)> sync;
    {
        // The hook is copied under the lock and called outside it, so a slow or stalling test hook
        // never holds the mutex and can be replaced meanwhile.
        std::lock_guard held(syncAtTheEndLock);
        sync = syncAtTheEndForTesting;
    }
    return sync ? sync(fd) : ::fdatasync(fd);
}

void SetSyncAtTheEndForTesting(std::function<int(int)> sync)
{
    std::lock_guard held(syncAtTheEndLock);
    syncAtTheEndForTesting = std::move(sync);
}

std::string ErrnoText(std::string_view what, const std::string& path, int error)
{
    // Uses strerror directly, so this text is always English, unlike LocalErrnoText.
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

} // namespace platform
