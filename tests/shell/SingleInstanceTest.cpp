#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/logging/DebugLogSinks.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t kLimit = 1024;
constexpr uid_t kOtherUid = 65534;
const std::string kAppId = "Test.App";

std::string be32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// Runs the event loop until DONE answers true or ten seconds pass (a helper under a sanitizer
// starts slowly).
template <typename Done> bool pumpUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Binds a socket at PATH; with LISTENING it also listens (and is returned open), else it is closed
// at once, leaving the socket file behind as a crashed instance would.
int bindSocketAt(const std::string& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

// A runtime folder that passes the checks, a fallback root beside it, and options pointing at both.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = dir_.file("run");
        fallbackRoot_ = dir_.file("tmp");
        std::filesystem::create_directory(runtime_);
        std::filesystem::create_directory(fallbackRoot_);
        ::chmod(runtime_.c_str(), 0700);
        options_ = DefaultSingleInstanceOptions();
        options_.RuntimeFolder = runtime_;
        options_.FallbackRoot = fallbackRoot_;
        options_.MaxMessageBytes = kLimit;
        // Only the server side of this process waits; keep the time-out of a broken hand-over short.
        options_.Timeout = std::chrono::milliseconds(300);
    }

    std::string socketPath() const { return runtime_ + "/" + kAppId + "-" + std::to_string(getuid()); }

    TSingleInstanceResult becomePrimary()
    {
        TSingleInstanceResult result = TryBecomeOrForward(kAppId, {}, options_, [this](const auto& arguments) {
            received_.push_back(arguments);
        });
        EXPECT_EQ(result.Outcome, TSingleInstanceOutcome::Primary) << result.Error;
        return result;
    }

    // Runs the helper as a second instance while this process serves; answers its exit code.
    int runSecondInstance(const QStringList& arguments)
    {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(SECOND_INSTANCE_HELPER,
                     QStringList{QString::fromStdString(runtime_), QString::fromStdString(fallbackRoot_),
                                 QString::fromStdString(kAppId)} +
                         arguments);
        if (!pumpUntil([&] { return helper.state() == QProcess::NotRunning; }))
            helper.kill();
        helper.waitForFinished(1000);
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    // Sends BYTES over a plain connection; answers what came back before the server hung up.
    static QByteArray sendRaw(const std::string& path, const std::string& bytes)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        QByteArray answer;
        bool hungUp = false;
        pumpUntil([&] {
            char buffer[64];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                answer.append(buffer, got);
            hungUp = got == 0 || (got < 0 && errno != EAGAIN);
            return hungUp;
        });
        EXPECT_TRUE(hungUp) << "the server never closed the connection";
        ::close(fd);
        return answer;
    }

    testsupport::TempDir dir_;
    std::string runtime_;
    std::string fallbackRoot_;
    TSingleInstanceOptions options_;
    std::vector<std::vector<std::string>> received_;
};

TEST(SingleInstanceMessageTest, EncodedArgumentsDecodeToTheSameList)
{
    const std::vector<std::string> arguments{"--lang", "de", "", "/tmp/ä ö.bin", std::string(200, 'x')};
    const std::string message = EncodeInstanceMessage(arguments, kLimit);
    const TInstanceMessage decoded = DecodeInstanceMessage(message, kLimit);
    ASSERT_EQ(decoded.State, TInstanceMessageState::Complete) << decoded.Error;
    EXPECT_EQ(decoded.Arguments, arguments);
    // Every shorter prefix waits for more.
    for (std::size_t cut = 0; cut < message.size(); ++cut)
        EXPECT_EQ(DecodeInstanceMessage(message.substr(0, cut), kLimit).State, TInstanceMessageState::NeedMore) << cut;
}

TEST(SingleInstanceMessageTest, EncodingKeepsWithinTheLimitAndCarriesEveryByte)
{
    std::size_t sent = 99;
    const std::string message = EncodeInstanceMessage({"a", std::string(kLimit, 'b'), "c"}, kLimit, &sent);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(DecodeInstanceMessage(message, kLimit).Arguments, std::vector<std::string>{"a"});

    // File names are bytes: one that is not UTF-8 and its look-alike with U+FFFD stay apart.
    const std::vector<std::string> names{"/tmp/file\xff.bin", "/tmp/file\xEF\xBF\xBD.bin", "/tmp/\x80",
                                         "/tmp/\xC0\xAF", "/tmp/a\nb"};
    const TInstanceMessage decoded = DecodeInstanceMessage(EncodeInstanceMessage(names, kLimit), kLimit);
    ASSERT_EQ(decoded.State, TInstanceMessageState::Complete) << decoded.Error;
    EXPECT_EQ(decoded.Arguments, names);
}

// A command line too long for one message goes in parts, each a command line of its own within the
// limit: its switches, then the next names, every name once and in order.
TEST(SingleInstanceMessageTest, ALongCommandLineIsSplitIntoWholeCommandLines)
{
    const std::vector<std::string> head{"--lang", "de", "--"};
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i)
        many.push_back("/tmp/" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'n'));
    const struct {
        const char* what;
        std::vector<std::string> tail;
        std::optional<std::size_t> parts; // 0: cannot be handed over; nothing: as many as it takes
    } cases[] = {
        {"no names", {}, 1},
        {"names that fit one message", {"/a", "/b"}, 1},
        // The switches take 22 bytes, a name 4 and its own: each of these fills a message to the byte.
        {"names that each fill a message", {std::string(kLimit - 26, 'x'), std::string(kLimit - 26, 'y')}, 2},
        {"a second name that fills the message to the byte", {"/a", std::string(kLimit - 32, 'w')}, 1},
        {"a name one byte too long for any message", {"/a", std::string(kLimit - 25, 'z')}, 0},
        {"many names", many, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<std::vector<std::string>> parts = SplitInstanceMessages(head, c.tail, kLimit);
        if (c.parts) {
            EXPECT_EQ(parts.size(), *c.parts) << c.what;
        }
        std::vector<std::string> names;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::vector<std::string>& part = parts[p];
            ASSERT_GE(part.size(), head.size()) << c.what;
            EXPECT_TRUE(std::equal(head.begin(), head.end(), part.begin())) << c.what;
            EXPECT_TRUE(part.size() > head.size() || c.tail.empty()) << c.what << ": a part without a name";
            std::size_t sent = 0;
            (void)EncodeInstanceMessage(part, kLimit, &sent);
            EXPECT_EQ(sent, part.size()) << c.what << ": a part over the limit";
            names.insert(names.end(), part.begin() + static_cast<std::ptrdiff_t>(head.size()), part.end());
            if (p + 1 < parts.size()) {
                std::vector<std::string> more = part;
                more.push_back(parts[p + 1][head.size()]);
                (void)EncodeInstanceMessage(more, kLimit, &sent);
                EXPECT_LT(sent, more.size()) << c.what << ": part " << p << " had room for the next name";
            }
        }
        if (c.parts != 0u) {
            EXPECT_EQ(names, c.tail) << c.what;
        }
    }
    EXPECT_TRUE(SplitInstanceMessages({std::string(kLimit, 'h')}, {"/a"}, kLimit).empty()) << "switches too long";
}

TEST(SingleInstanceMessageTest, MalformedMessagesAreRefused)
{
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"announced length over the limit", be32(kLimit + 1)},
        {"argument longer than the message", be32(6) + be32(3) + "ab"},
        {"argument length cut short", be32(2) + "ab"},
        {"bytes after the message", be32(5) + be32(1) + "a" + "z"},
        {"a NUL in a name", be32(15) + be32(1) + "a" + be32(6) + std::string("/x\0.bak", 6)},
    };
    for (const auto& c : cases) {
        const TInstanceMessage decoded = DecodeInstanceMessage(c.bytes, kLimit);
        EXPECT_EQ(decoded.State, TInstanceMessageState::Invalid) << c.what;
        EXPECT_TRUE(decoded.Arguments.empty()) << c.what;
        EXPECT_FALSE(decoded.Error.empty()) << c.what;
    }
}

// An argument whose announced length ends just before, at, or one or two bytes past the end of
// the message: only the exact end is an argument; the reason names what is wrong with the others.
TEST(SingleInstanceMessageTest, AnArgumentsLengthIsCheckedAtEveryBoundaryOfTheMessage)
{
    const std::string cutShort = "an argument's length is cut short";
    const std::string pastTheEnd = "an argument runs past the end of the message";
    for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        const std::string payload(held, 'p');
        const struct {
            std::size_t announced;
            std::string error; // empty: the message is whole
        } cases[] = {
            {held - 1, cutShort}, // one byte is left over, too few for the next length
            {held, ""},
            {held + 1, pastTheEnd},
            {held + 2, pastTheEnd},
        };
        for (const auto& c : cases) {
            if (c.announced > held + 2) // held - 1 of an empty payload
                continue;
            const std::string body = be32(static_cast<std::uint32_t>(c.announced)) + payload;
            const std::string message = be32(static_cast<std::uint32_t>(body.size())) + body;
            SCOPED_TRACE("argument of " + std::to_string(c.announced) + " in a message holding " +
                         std::to_string(held));
            const TInstanceMessage decoded = DecodeInstanceMessage(message, kLimit);
            EXPECT_EQ(decoded.Error, c.error);
            EXPECT_EQ(decoded.State, c.error.empty() ? TInstanceMessageState::Complete : TInstanceMessageState::Invalid);
            EXPECT_EQ(decoded.Arguments, c.error.empty() ? std::vector<std::string>{payload} : std::vector<std::string>{});
        }
    }
}

TEST(SingleInstanceMessageTest, AppIdsThatCouldNameOtherFilesAreRefused)
{
    for (const char* good : {"Pellmarsh.Korvex3.Shredder", "a", "x_y-1"})
        EXPECT_TRUE(IsValidAppId(good)) << good;
    for (const std::string& bad : std::vector<std::string>{"", "../x", "a/b", "a b", std::string(65, 'a'), std::string("a\0b", 3)})
        EXPECT_FALSE(IsValidAppId(bad)) << bad;
}

TEST_F(SingleInstanceTest, APrivateRuntimeFolderIsUsedElseAPrivateFolderOfOurOwnIsMade)
{
    const std::string fallback = fallbackRoot_ + "/korvex-" + std::to_string(getuid());
    const std::string linked = dir_.file("link");
    std::filesystem::create_directory_symlink(runtime_, linked);
    const std::string open = dir_.file("open");
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0750);
    const struct {
        const char* what;
        std::string runtime;
        std::string expected;
    } cases[] = {
        {"private runtime folder", runtime_, runtime_},
        {"no runtime folder", "", fallback},
        {"missing runtime folder", dir_.file("missing"), fallback},
        {"group may enter", open, fallback},
        {"a link to a private folder", linked, fallback},
    };
    for (const auto& c : cases) {
        options_.RuntimeFolder = c.runtime;
        const TSocketFolder folder = ResolveSocketFolder(options_, "s");
        EXPECT_EQ(folder.Path, c.expected) << c.what << ": " << folder.Error;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A socket that would not fit an address in a deep runtime folder goes to the fallback. The
    // lengths follow the test's own folder, which is as deep as the build tree is.
    const std::size_t addressRoom = sizeof(sockaddr_un::sun_path) - 1;
    if (fallback.size() + 2 > addressRoom)
        GTEST_SKIP() << "the build tree is too deep for any socket in " << fallback;
    const std::string name(std::min<std::size_t>(40, addressRoom - 1 - fallback.size()), 'n');
    const std::size_t deepName = std::max<std::size_t>(60, addressRoom + 1 - dir_.path().string().size());
    const std::string deep = dir_.file(std::string(deepName, 'r'));
    std::filesystem::create_directory(deep);
    ::chmod(deep.c_str(), 0700);
    options_.RuntimeFolder = deep;
    ASSERT_GT(deep.size() + 1 + name.size(), addressRoom);
    ASSERT_LE(fallback.size() + 1 + name.size(), addressRoom);
    EXPECT_EQ(ResolveSocketFolder(options_, name).Path, fallback);
    options_.FallbackRoot = deep;
    EXPECT_NE(ResolveSocketFolder(options_, name).Error.find("too deep"), std::string::npos);
}

TEST_F(SingleInstanceTest, AFallbackFolderThatIsNotOursOrNotPrivateIsRefused)
{
    options_.RuntimeFolder = "";
    const std::string fallback = fallbackRoot_ + "/korvex-" + std::to_string(getuid());
    std::filesystem::create_directory(fallback);
    ::chmod(fallback.c_str(), 0777);
    TSocketFolder folder = ResolveSocketFolder(options_, "s");
    EXPECT_TRUE(folder.Path.empty());
    EXPECT_NE(folder.Error.find("open to other users"), std::string::npos) << folder.Error;

    if (getuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ::chmod(fallback.c_str(), 0700);
    ASSERT_EQ(::chown(fallback.c_str(), kOtherUid, kOtherUid), 0);
    folder = ResolveSocketFolder(options_, "s");
    EXPECT_TRUE(folder.Path.empty());
    EXPECT_NE(folder.Error.find("belongs to uid 65534"), std::string::npos) << folder.Error;
    const TSingleInstanceResult result = TryBecomeOrForward(kAppId, {}, options_);
    EXPECT_EQ(result.Outcome, TSingleInstanceOutcome::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(fallback));
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsOverItsArgumentsAndEndsWithZero)
{
    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server && primary.Server->IsListening());
    EXPECT_EQ(primary.SocketPath, socketPath());

    EXPECT_EQ(runSecondInstance({"--lang", "de", "/tmp/a file.bin"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return !received_.empty(); }));
    EXPECT_EQ(received_.front(), (std::vector<std::string>{"--lang", "de", "/tmp/a file.bin"}));
    // Still serving: the next one is heard too.
    EXPECT_EQ(runSecondInstance({}), 0);
    EXPECT_TRUE(pumpUntil([&] { return received_.size() == 2; }));
}

TEST_F(SingleInstanceTest, AnEarlyHandOverReachesARunningInstanceAndChangesNothingElse)
{
    EXPECT_FALSE(ForwardToRunningInstance(kAppId, {"a"}, options_)) << "nobody runs";
    {
        const TSingleInstanceResult primary = becomePrimary();
        ASSERT_TRUE(primary.Server);
        // The hand-over blocks until answered, so it runs beside this thread's event loop.
        std::atomic<int> forwarded{-1};
        std::thread second([&] { forwarded = ForwardToRunningInstance(kAppId, {"--lang", "de"}, options_) ? 1 : 0; });
        const bool answered = pumpUntil([&] { return forwarded != -1; });
        second.join();
        ASSERT_TRUE(answered);
        EXPECT_EQ(forwarded, 1);
        EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{{"--lang", "de"}}));
    }
    // A socket nobody listens on is left for the locked check to replace.
    bindSocketAt(socketPath(), false);
    EXPECT_FALSE(ForwardToRunningInstance(kAppId, {"a"}, options_));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
}

// Both ways of handing over (the early one, and the one under the lock) carry a command line in
// parts, in order, each part heard as a command line of its own.
TEST_F(SingleInstanceTest, ACommandLineInPartsReachesTheRunningInstanceWhole)
{
    const std::vector<std::string> head{"--lang", "de", "--"};
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("/tmp/file " + std::to_string(i) + ".bin");
    const std::vector<std::vector<std::string>> parts = SplitInstanceMessages(head, names, kLimit);
    ASSERT_GT(parts.size(), 2u);
    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    for (const bool early : {true, false}) {
        received_.clear();
        // The hand-over blocks until answered, so it runs beside this thread's event loop.
        std::atomic<int> forwarded{-1};
        std::thread second([&] {
            forwarded = early ? ForwardPartsToRunningInstance(kAppId, parts, options_)
                              : TryBecomeOrForwardParts(kAppId, parts, options_).Outcome == TSingleInstanceOutcome::Forwarded;
        });
        const bool answered = pumpUntil([&] { return forwarded != -1 && received_.size() == parts.size(); });
        second.join();
        ASSERT_TRUE(answered) << early;
        EXPECT_EQ(forwarded, 1) << early;
        EXPECT_EQ(received_, parts) << early;
    }
}

TEST_F(SingleInstanceTest, AServerOfOurOwnThatDoesNotAnswerStillCountsAsRunning)
{
    // Listens but never takes the connection's message: a running instance that is stuck or busy.
    const int fd = bindSocketAt(socketPath(), true);

    const TSingleInstanceResult result = TryBecomeOrForward(kAppId, {"a"}, options_);
    EXPECT_EQ(result.Outcome, TSingleInstanceOutcome::Forwarded) << result.Error;
    EXPECT_FALSE(result.Server);
    EXPECT_TRUE(ForwardToRunningInstance(kAppId, {"a"}, options_));
    ::close(fd);
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplaced)
{
    // A socket left behind by a crashed instance: bound once, nobody listens.
    bindSocketAt(socketPath(), false);

    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    EXPECT_EQ(runSecondInstance({"x"}), 0);
    EXPECT_TRUE(pumpUntil([&] { return received_.size() == 1; }));
}

TEST_F(SingleInstanceTest, WhatIsNotOurOwnSocketIsLeftAloneAndRefused)
{
    const std::string path = socketPath();
    const std::string target = dir_.writeFile("target", "keep");
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> make;
    } cases[] = {
        {"a regular file", false, [&] { dir_.writeFile("run/" + kAppId + "-" + std::to_string(getuid()), "data"); }},
        {"a link to a file", false, [&] { std::filesystem::create_symlink(target, path); }},
        {"a folder", false, [&] { std::filesystem::create_directory(path); }},
        {"a socket of another user", true,
         [&] {
             bindSocketAt(path, false);
             ASSERT_EQ(::lchown(path.c_str(), kOtherUid, kOtherUid), 0);
         }},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && getuid() != 0)
            continue;
        std::filesystem::remove_all(path);
        c.make();
        const TSingleInstanceResult result = TryBecomeOrForward(kAppId, {"a"}, options_);
        EXPECT_EQ(result.Outcome, TSingleInstanceOutcome::Failed) << c.what;
        EXPECT_FALSE(result.Error.empty()) << c.what;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.what << " was removed";
        EXPECT_EQ(testsupport::readFile(target), "keep");
    }
}

TEST_F(SingleInstanceTest, OversizedOrBrokenHandOversAreDroppedUnanswered)
{
    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    // Well-formed, one byte over the limit.
    const std::string oversized = be32(kLimit + 1) + be32(kLimit - 3) + std::string(kLimit - 3, 'x');
    EXPECT_EQ(sendRaw(primary.SocketPath, oversized), QByteArray());
    EXPECT_EQ(sendRaw(primary.SocketPath, be32(3) + be32(1)), QByteArray()) << "cut short: the time-out ends it";
    // A name cut at a NUL would name another file.
    EXPECT_EQ(sendRaw(primary.SocketPath, EncodeInstanceMessage({"--", std::string("/home/me/canary\0.bak", 20)}, kLimit)),
              QByteArray());
    EXPECT_TRUE(received_.empty());
    // A well-formed hand-over still works afterwards.
    EXPECT_EQ(sendRaw(primary.SocketPath, EncodeInstanceMessage({"ok"}, kLimit)), QByteArray("\x01"));
    EXPECT_EQ(received_, std::vector<std::vector<std::string>>{{"ok"}});
}

// Keeps opening silent connections to PATH on a thread of its own, as a jamming process of the
// same user would, holding up to 200 of them open; the oldest are closed to make room.
class Jammer {
public:
    explicit Jammer(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
    ~Jammer()
    {
        stop_ = true;
        thread_.join();
        for (const int fd : open_)
            ::close(fd);
    }
    Jammer(const Jammer&) = delete;
    Jammer& operator=(const Jammer&) = delete;
    int Opened() const { return opened_; }

private:
    void Run()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        while (!stop_) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                open_.push_back(fd);
                ++opened_;
            } else {
                ::close(fd);
            }
            if (open_.size() > 200) {
                ::close(open_.front());
                open_.erase(open_.begin());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string path_;
    std::vector<int> open_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

TEST_F(SingleInstanceTest, SilentConnectionsNeitherKeepAHandOverOutNorFloodTheLog)
{
    std::vector<std::string> refusals;
    const TDebugLogHandlerId handler = AddDebugLogTextHandler([&refusals](const std::string& line) {
        if (line.find("SingleInstance:") != std::string::npos && line.find("listening") == std::string::npos &&
            line.find("handed over") == std::string::npos)
            refusals.push_back(line);
    });
    TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    {
        const Jammer jammer(primary.SocketPath);
        // The jam is on: more silent connections than the server reads at once.
        ASSERT_TRUE(pumpUntil([&] { return jammer.Opened() > 3 * int(TSingleInstanceServer::kMaxOpenConnections); }));
        EXPECT_EQ(runSecondInstance({"--jammed", "ä b"}), 0);
        EXPECT_TRUE(pumpUntil([&] { return !received_.empty(); }));
        EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{{"--jammed", "ä b"}}));
        // Another raw hand-over in the middle of the jam is answered too.
        EXPECT_EQ(sendRaw(primary.SocketPath, EncodeInstanceMessage({"raw"}, kLimit)), QByteArray("\x01"));
    }
    // Dozens of connections were refused: three lines say so, and the end of listening counts the rest.
    EXPECT_EQ(refusals.size(), 3u) << ::testing::PrintToString(refusals);
    primary.Server->Stop();
    RemoveDebugLogTextHandler(handler);
    ASSERT_EQ(refusals.size(), 4u);
    EXPECT_THAT(refusals.back(), ::testing::HasSubstr("more line(s) like these were not logged"));
}

TEST(LogThrottleTest, AFewLinesPassPerPeriodAndTheRestAreCounted)
{
    using std::chrono::milliseconds;
    using Time = TLogThrottle::Clock::time_point;
    const Time t0{};
    TLogThrottle throttle(3, std::chrono::seconds(60));
    const struct {
        int atMs;
        const char* line;
        std::optional<std::string> logged;
    } steps[] = {
        {0, "a", "a"},
        {1, "b", "b"},
        {2, "c", "c"},
        {3, "d", std::nullopt},
        {59'999, "e", std::nullopt},
        // A new period: the first line tells how many were held back.
        {60'002, "f", "f (2 more line(s) like these were not logged)"},
        {60'003, "g", "g"},
        {60'004, "h", "h"},
        {60'005, "i", std::nullopt},
        // The period runs from its first line, not from the last one held back.
        {120'002, "j", "j (1 more line(s) like these were not logged)"},
        // A quiet spell starts afresh.
        {900'000, "k", "k"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(throttle.Pass(step.line, t0 + milliseconds(step.atMs)), step.logged) << step.line;
}

TEST(LogThrottleTest, HeldBackLinesAreCountedOnceThePeriodEndsOrAtOnce)
{
    using std::chrono::milliseconds;
    const TLogThrottle::Clock::time_point t0{};
    TLogThrottle throttle(1, std::chrono::seconds(60));
    EXPECT_EQ(throttle.Pass("a", t0), "a");
    EXPECT_EQ(throttle.FlushDue(), std::nullopt) << "nothing held back";
    EXPECT_EQ(throttle.Pass("b", t0 + milliseconds(5)), std::nullopt);
    EXPECT_EQ(throttle.Pass("c", t0 + milliseconds(6)), std::nullopt);
    EXPECT_EQ(throttle.FlushDue(), t0 + milliseconds(60'000));
    EXPECT_EQ(throttle.Flush(t0 + milliseconds(59'999)), std::nullopt) << "the period still runs";
    EXPECT_EQ(throttle.Flush(t0 + milliseconds(60'000)), "2 more line(s) like these were not logged");
    // The count was a line of the new period, which allows one.
    EXPECT_EQ(throttle.Pass("d", t0 + milliseconds(60'001)), std::nullopt);
    EXPECT_EQ(throttle.FlushNow(), "1 more line(s) like these were not logged");
    EXPECT_EQ(throttle.FlushNow(), std::nullopt);
    EXPECT_EQ(throttle.Flush(t0 + milliseconds(900'000)), std::nullopt);
}

TEST_F(SingleInstanceTest, APeerOfAnotherUserIsIgnored)
{
    // The server believes it belongs to another user, so this process is the foreign peer.
    std::filesystem::create_directory(runtime_ + "/peer");
    TSingleInstanceOptions serverOptions = options_;
    serverOptions.Uid = getuid() + 1;
    TSingleInstanceServer server(runtime_ + "/peer/s", serverOptions,
                                 [this](const auto& arguments) { received_.push_back(arguments); });
    ASSERT_EQ(server.Listen(), "");
    EXPECT_EQ(sendRaw(server.SocketPath(), EncodeInstanceMessage({"a"}, kLimit)), QByteArray());
    EXPECT_TRUE(received_.empty());
}

// A connected client socket to PATH, non-blocking.
int connectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

// The server has closed FD's connection (without waiting).
bool hungUp(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TEST_F(SingleInstanceTest, TooManyConnectionsMakeTheOldestSilentOneGoNotOneThatIsSending)
{
    // Long enough that no connection's own deadline ends it during the test.
    options_.Timeout = std::chrono::seconds(20);
    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    const std::string message = EncodeInstanceMessage({"still here"}, kLimit);
    // The oldest connection has begun its message; every later one stays silent.
    const int sending = connectTo(primary.SocketPath);
    ASSERT_EQ(::send(sending, message.data(), 3, MSG_NOSIGNAL), 3);
    std::vector<int> silent;
    for (std::size_t i = 0; i < TSingleInstanceServer::kMaxOpenConnections; ++i)
        silent.push_back(connectTo(primary.SocketPath));

    ASSERT_TRUE(pumpUntil([&] { return hungUp(silent.front()); })) << "the oldest silent connection is still open";
    EXPECT_FALSE(hungUp(sending)) << "the connection that was sending was dropped";
    for (std::size_t i = 1; i < silent.size(); ++i)
        EXPECT_FALSE(hungUp(silent[i])) << "silent connection " << i;
    // The one that was sending finishes its hand-over and is answered.
    ASSERT_EQ(::send(sending, message.data() + 3, message.size() - 3, MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size() - 3));
    char answer = 0;
    EXPECT_TRUE(pumpUntil([&] { return answer != 0 || ::recv(sending, &answer, 1, MSG_DONTWAIT) == 1; }));
    EXPECT_EQ(answer, '\x01');
    EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{{"still here"}}));
    ::close(sending);
    for (const int fd : silent)
        ::close(fd);
}

// A command line too long for one message comes as one connection per part; the window answers
// between them: hand-overs waiting together are taken one per turn of the event loop, in order.
TEST_F(SingleInstanceTest, HandOversWaitingTogetherAreTakenOneATurnInTheirOrder)
{
    const TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    const std::vector<std::vector<std::string>> sent = {{"--", "/one"}, {"--", "/two"}, {"--", "/three"}};
    std::vector<int> peers;
    for (const auto& arguments : sent) {
        const std::string message = EncodeInstanceMessage(arguments, kLimit);
        peers.push_back(connectTo(primary.SocketPath));
        ASSERT_EQ(::send(peers.back(), message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    }
    QElapsedTimer clock;
    clock.start();
    while (received_.size() < sent.size() && clock.elapsed() < 10000) {
        const std::size_t before = received_.size();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ASSERT_LE(received_.size(), before + 1) << "more than one hand-over in one turn";
    }
    EXPECT_EQ(received_, sent);
    for (const int fd : peers)
        ::close(fd);
}

// In a child process: binds a socket at PATH as this (root) process, so the file is root's, then
// becomes OTHERUID and only then listens, so the system names OTHERUID as the server to whoever
// connects. Writes 'L' to REPORT once it listens and 'M' for each connection that sent anything,
// which it answers as an instance would. Runs until killed; only async-signal-safe calls.
[[noreturn]] void serveAsOtherUser(const sockaddr_un& address, uid_t otherUid, int report)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setresgid(otherUid, otherUid, otherUid) != 0 || ::setresuid(otherUid, otherUid, otherUid) != 0 ||
        ::listen(fd, 8) != 0)
        ::_exit(1);
    (void)!::write(report, "L", 1);
    for (;;) {
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer < 0)
            continue;
        char buffer[256];
        pollfd entry{peer, POLLIN, 0};
        if (::poll(&entry, 1, 2000) > 0 && ::recv(peer, buffer, sizeof buffer, 0) > 0) {
            (void)!::write(report, "M", 1);
            (void)!::send(peer, "\x01", 1, MSG_NOSIGNAL);
        }
        ::close(peer);
    }
}

TEST_F(SingleInstanceTest, AHandOverGoesToNoServerOfAnotherUserEvenAtOurOwnSocket)
{
    if (getuid() != 0)
        GTEST_SKIP() << "a server of another user needs root to start";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        serveAsOtherUser(address, kOtherUid, report[1]);
    ::close(report[1]);
    char listening = 0;
    ASSERT_EQ(::read(report[0], &listening, 1), 1);
    ASSERT_EQ(listening, 'L');

    const TSingleInstanceResult result = TryBecomeOrForward(kAppId, {"--secret"}, options_);
    EXPECT_EQ(result.Outcome, TSingleInstanceOutcome::Failed);
    EXPECT_THAT(result.Error, ::testing::HasSubstr("served by uid 65534"));
    EXPECT_FALSE(ForwardToRunningInstance(kAppId, {"--secret"}, options_));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::string reported;
    char byte = 0;
    while (::read(report[0], &byte, 1) == 1)
        reported += byte;
    ::close(report[0]);
    EXPECT_EQ(reported, "") << "the command line reached the other user's server";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socketPath()))) << "its socket was removed";
}

TEST_F(SingleInstanceTest, StopLetsANewInstanceBecomeTheFirstAndStartListensAgain)
{
    TSingleInstanceResult primary = becomePrimary();
    ASSERT_TRUE(primary.Server);
    primary.Server->Stop();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
    EXPECT_EQ(runSecondInstance({}), 3) << "with the server stopped the helper becomes the instance";

    // The helper has ended and taken its socket away: Start listens again.
    EXPECT_EQ(primary.Server->Start(), "");
    EXPECT_TRUE(primary.Server->IsListening());
    EXPECT_EQ(runSecondInstance({"again"}), 0);
    EXPECT_TRUE(pumpUntil([&] { return received_.size() == 1; }));
}

} // namespace
