#pragma once

// Local (AF_UNIX) stream sockets: a listener at a path that only its owner can reach, the
// non-blocking reads and sends of one connection, and who is at the other end. Every descriptor
// is non-blocking and closed on exec; nothing here waits. The event loop that drives them lives
// with the caller.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <sys/un.h>

#include "platform/PosixFile.h"

namespace platform {

// The address of the socket at PATH; false when PATH is empty or does not fit the address (with
// its terminating zero), rather than being cut short to name another file.
[[nodiscard]] bool LocalSocketAddress(const std::string& path, sockaddr_un& address);

// The uid of the process at the other end of a connected local socket; unset when the system
// cannot tell (errno says why).
[[nodiscard]] std::optional<uid_t> LocalPeerUid(int fd);

// Bytes that arrived on FD and were not read yet.
[[nodiscard]] std::size_t LocalBytesWaiting(int fd);

class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Binds a socket file at PATH (which must not exist) with mode 0600, owner only from the
    // moment it appears, and listens with BACKLOG. Empty on success, else what failed and why.
    [[nodiscard]] std::string Listen(const std::string& path, int backlog);
    [[nodiscard]] bool IsListening() const { return fd_.valid(); }
    [[nodiscard]] int Fd() const { return fd_.get(); }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // The next connection waiting to be taken; an invalid descriptor when none waits (ERROR stays
    // empty) or taking it failed (ERROR says why).
    [[nodiscard]] UniqueFd Accept(std::string& error);

    // Stops listening and removes the socket file, when the file at the path is still the one
    // bound here (never a file someone put there since). Calling it again does nothing.
    void Close();

private:
    UniqueFd fd_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

struct LocalReadResult {
    // Bytes appended by this read.
    std::size_t Appended = 0;
    // The peer has closed its side; nothing more will come.
    bool Closed = false;
    // The read failed (errno's text), other than for lack of data.
    std::string Error;
};

// Appends what is waiting on the non-blocking FD to RECEIVED, until nothing more waits, the peer
// has closed, or RECEIVED holds more than LIMIT bytes (the rest stays for the next call).
[[nodiscard]] LocalReadResult ReadWaiting(int fd, std::string& received, std::size_t limit);

// Sends BYTES without waiting and without SIGPIPE; true when all of them went. A peer that is
// gone or a full buffer gives false.
[[nodiscard]] bool SendWithoutWaiting(int fd, std::string_view bytes);

} // namespace platform
