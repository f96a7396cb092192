/*
 * Wraps Unix stream sockets for local connections. LocalListener binds a path, accepts peers and,
 * on Close, unlinks the socket file only while it is still the inode Listen bound. The free
 * functions build the address, read a peer's uid and count its waiting bytes. ReadWaiting and
 * SendWithoutWaiting move what the socket allows at once and return instead of waiting. Failures
 * come back as text built by ErrnoText.
 */
#include "platform/LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads at most this much per call to recv.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string failure(std::string_view what, const std::string& path, int error)
{
    return ErrnoText(what, path, error);
}

} // namespace

bool LocalSocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path, and an embedded NUL would cut the
    // name short, so either case is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::optional<uid_t> LocalPeerUid(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    // A short answer means the credentials were not filled in, so it is reported as a failure with
    // EPROTO.
    if (size != sizeof credentials) {
        errno = EPROTO;
        return std::nullopt;
    }
    return credentials.uid;
}

std::size_t LocalBytesWaiting(int fd)
{
    int count = 0;
    // A failed ioctl and a negative count both read as nothing waiting.
    if (ioctl(fd, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

LocalListener::~LocalListener() { Close(); }

std::string LocalListener::Listen(const std::string& path, int backlog)
{
    if (IsListening())
        return "already listening on " + path_;
    sockaddr_un address{};
    if (!LocalSocketAddress(path, address))
        return "socket path too long: " + path;
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return failure("socket", path, errno);
    // The file takes the socket's mode (less the umask) when it is bound: owner only from the
    // start, with no moment in which another user could connect.
    if (fchmod(fd.get(), 0600) != 0)
        return failure("fchmod", path, errno);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return failure("bind", path, errno);
    // Removes the file bound above when listening cannot go on.
    const auto abandon = [&path](std::string_view what, int error) {
        unlink(path.c_str());
        return failure(what, path, error);
    };
    struct stat info {};
    // The device and inode recorded from here let Close recognise this file later.
    if (lstat(path.c_str(), &info) != 0)
        return abandon("lstat", errno);
    // Any group or other permission left on the file is removed; if that fails, the bound file is
    // unlinked.
    if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0600) != 0)
        return abandon("chmod", errno);
    if (listen(fd.get(), backlog) != 0)
        return abandon("listen", errno);
    fd_ = std::move(fd);
    path_ = path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return {};
}

UniqueFd LocalListener::Accept(std::string& error)
{
    error.clear();
    for (;;) {
        UniqueFd peer(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer.valid())
            return peer;
        // An interrupted accept is retried at once.
        if (errno == EINTR)
            continue;
        // A peer that gave up while waiting is no error of the listener's.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
            return UniqueFd();
        error = failure("accept", path_, errno);
        return UniqueFd();
    }
}

void LocalListener::Close()
{
    if (!IsListening())
        return;
    fd_ = UniqueFd();
    struct stat info {};
    // Another listener may have taken the path since; its file is left in place.
    if (lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == device_ &&
        info.st_ino == inode_)
        unlink(path_.c_str());
}

LocalReadResult ReadWaiting(int fd, std::string& received, std::size_t limit)
{
    LocalReadResult result;
    char buffer[kReadChunk];
    // The limit is checked only before each recv, so the result can overshoot by up to one chunk:
    // with a limit of 100 and 90 bytes held, one more recv can bring it to 65,626.
    while (received.size() <= limit) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            result.Appended += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            result.Closed = true;
            break;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN means the socket is drained, which is no error: Error stays empty and Closed
        // false.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            result.Error = std::strerror(errno);
        break;
    }
    return result;
}

bool SendWithoutWaiting(int fd, std::string_view bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT makes a full
        // buffer fail instead of block.
        const ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        // A zero return or any error but EINTR ends the send, possibly after part of the bytes
        // already went out.
        return false;
    }
    return true;
}

} // namespace platform
