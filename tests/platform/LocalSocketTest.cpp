#include "platform/LocalSocket.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::LocalListener;
using platform::UniqueFd;

namespace {

// A client connected to PATH (non-blocking, like the program's own).
UniqueFd connectTo(const std::string& path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    EXPECT_TRUE(platform::LocalSocketAddress(path, address));
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << path << ": " << std::strerror(errno);
    return fd;
}

// The connection the listener takes next; fails the test when none is waiting.
UniqueFd acceptOne(LocalListener& listener)
{
    std::string error;
    UniqueFd peer = listener.Accept(error);
    EXPECT_TRUE(peer.valid()) << error;
    EXPECT_EQ(error, "");
    return peer;
}

class LocalSocketTest : public ::testing::Test {
protected:
    std::string socketPath() const { return dir_.file("s"); }

    testsupport::TempDir dir_;
};

} // namespace

TEST(LocalSocketAddressTest, APathThatDoesNotFitIsRefusedRatherThanCut)
{
    const std::size_t room = sizeof(sockaddr_un::sun_path);
    struct Case {
        std::string path;
        bool fits;
    };
    const Case cases[] = {
        {"/run/user/1000/app-1000", true},
        {"/" + std::string(room - 2, 'a'), true}, // the zero takes the last byte
        {"/" + std::string(room - 1, 'a'), false},
        {"", false},
        {std::string("/a\0b", 4), false},
    };
    for (const Case& c : cases) {
        sockaddr_un address{};
        EXPECT_EQ(platform::LocalSocketAddress(c.path, address), c.fits) << c.path.size();
        if (c.fits) {
            EXPECT_EQ(std::string(address.sun_path), c.path);
        }
    }
}

TEST_F(LocalSocketTest, TheSocketIsTheOwnersOnlyWhateverTheUmaskAndTellsWhoConnects)
{
    const mode_t previous = ::umask(0);
    LocalListener listener;
    const std::string error = listener.Listen(socketPath(), 4);
    ::umask(previous);
    ASSERT_EQ(error, "");
    struct stat info {};
    ASSERT_EQ(::lstat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string acceptError;
    EXPECT_FALSE(listener.Accept(acceptError).valid()) << "nobody has connected yet";
    EXPECT_EQ(acceptError, "");

    const UniqueFd client = connectTo(socketPath());
    const UniqueFd peer = acceptOne(listener);
    EXPECT_EQ(platform::LocalPeerUid(peer.get()), ::getuid());
    EXPECT_EQ(platform::LocalPeerUid(client.get()), ::getuid());
}

TEST_F(LocalSocketTest, ListeningFailsCleanlyOnATooLongPathOrAnyFileAlreadyThere)
{
    LocalListener listener;
    const std::string tooLong = dir_.file(std::string(sizeof(sockaddr_un::sun_path), 'x'));
    EXPECT_NE(listener.Listen(tooLong, 4).find("too long"), std::string::npos);
    EXPECT_FALSE(listener.IsListening());
    EXPECT_NE(::access(tooLong.c_str(), F_OK), 0);

    // A socket file left behind by a crashed process, and a plain file: neither is replaced here.
    {
        UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        ASSERT_TRUE(platform::LocalSocketAddress(socketPath(), address));
        ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const std::string plain = dir_.writeFile("plain", "keep");
    for (const std::string& taken : {socketPath(), plain}) {
        const std::string error = listener.Listen(taken, 4);
        EXPECT_NE(error.find(std::strerror(EADDRINUSE)), std::string::npos) << error;
        EXPECT_FALSE(listener.IsListening());
        EXPECT_EQ(::access(taken.c_str(), F_OK), 0) << taken << " was removed";
    }
    EXPECT_EQ(testsupport::readFile(plain), "keep");

    // Once the stale file is gone the same listener listens.
    ASSERT_EQ(::unlink(socketPath().c_str()), 0);
    EXPECT_EQ(listener.Listen(socketPath(), 4), "");
    EXPECT_TRUE(listener.IsListening());
}

TEST_F(LocalSocketTest, ClosingRemovesOnlyTheSocketItBound)
{
    {
        LocalListener listener;
        ASSERT_EQ(listener.Listen(socketPath(), 4), "");
        listener.Close();
        EXPECT_FALSE(listener.IsListening());
        EXPECT_NE(::access(socketPath().c_str(), F_OK), 0);
        listener.Close(); // again: nothing
    }
    LocalListener listener;
    ASSERT_EQ(listener.Listen(socketPath(), 4), "");
    // Someone put another file at the path meanwhile: it is theirs and stays.
    ASSERT_EQ(::unlink(socketPath().c_str()), 0);
    dir_.writeFile("s", "theirs");
    listener.Close();
    EXPECT_EQ(testsupport::readFile(socketPath()), "theirs");
}

TEST_F(LocalSocketTest, ReadsGatherPiecesKeepToTheLimitAndSeeAPeerThatLeftEarly)
{
    LocalListener listener;
    ASSERT_EQ(listener.Listen(socketPath(), 4), "");
    UniqueFd client = connectTo(socketPath());
    const UniqueFd peer = acceptOne(listener);
    std::string received;

    platform::LocalReadResult read = platform::ReadWaiting(peer.get(), received, 100);
    EXPECT_EQ(read.Appended, 0u);
    EXPECT_FALSE(read.Closed);
    EXPECT_EQ(read.Error, "");

    // A message that comes in pieces is gathered across reads.
    for (const std::string piece : {"ab", "c", "defg"}) {
        ASSERT_EQ(::send(client.get(), piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size()));
        read = platform::ReadWaiting(peer.get(), received, 100);
        EXPECT_EQ(read.Appended, piece.size());
        EXPECT_FALSE(read.Closed);
    }
    EXPECT_EQ(received, "abcdefg");

    // Past the limit the reading stops; the rest stays for the next call.
    const std::string flood(200000, 'z');
    const ssize_t sent = ::send(client.get(), flood.data(), flood.size(), 0);
    ASSERT_GT(sent, 100000) << "the socket buffer holds less than the test needs";
    read = platform::ReadWaiting(peer.get(), received, 100);
    EXPECT_GT(received.size(), 100u);
    EXPECT_LT(received.size(), static_cast<std::size_t>(sent)) << "read past the limit";
    EXPECT_GT(platform::LocalBytesWaiting(peer.get()), 0u);

    // The peer sends its last bytes and leaves: both are told in one read.
    received.clear();
    std::string rest;
    while (platform::LocalBytesWaiting(peer.get()) > 0)
        (void)platform::ReadWaiting(peer.get(), rest, 1u << 30);
    ASSERT_EQ(::send(client.get(), "end", 3, 0), 3);
    client = UniqueFd();
    read = platform::ReadWaiting(peer.get(), received, 100);
    EXPECT_EQ(received, "end");
    EXPECT_TRUE(read.Closed);
    EXPECT_EQ(read.Error, "");
}

TEST_F(LocalSocketTest, SendingNeverWaitsNorRaisesSigpipe)
{
    LocalListener listener;
    ASSERT_EQ(listener.Listen(socketPath(), 4), "");
    const UniqueFd client = connectTo(socketPath());
    UniqueFd peer = acceptOne(listener);
    EXPECT_TRUE(platform::SendWithoutWaiting(peer.get(), "\x01"));
    char answer = 0;
    EXPECT_EQ(::recv(client.get(), &answer, 1, 0), 1);
    EXPECT_EQ(answer, '\x01');

    // The client reads nothing more: the buffers fill, and a send that fits only in part fails.
    const std::string block(1 << 20, 'x');
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i)
        refused = !platform::SendWithoutWaiting(peer.get(), block);
    EXPECT_TRUE(refused) << "64 MiB went into a socket nobody reads";

    // A peer that is gone: false, and the process lives on (SIGPIPE would end it).
    UniqueFd gone = connectTo(socketPath());
    const UniqueFd goneServer = acceptOne(listener);
    gone = UniqueFd();
    EXPECT_FALSE(platform::SendWithoutWaiting(goneServer.get(), "x"));
}
