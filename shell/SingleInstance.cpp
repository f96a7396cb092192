/*
 * Keeps one running instance per user and application id: a later launch hands its command line
 * over a Unix-domain stream socket to the instance already listening, which passes the arguments
 * to a handler. TryBecomeOrForwardParts finds a private folder, takes a lock file beside the
 * socket and inspects what is at the socket's path. It then forwards to the live server, removes a
 * stale socket, or starts a TSingleInstanceServer. A message is a 4-byte big-endian body length
 * followed by length-prefixed arguments, one message per connection, answered with one byte. The
 * server reads each connection through a notifier under a deadline and logs refused connections
 * through a TLogThrottle, whose held-back count a single-shot timer flushes.
 */
#include "shell/SingleInstance.h"

#include "foundation/logging/DebugLog.h"
#include "platform/PosixFile.h"

#include <QLockFile>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// The one byte the server sends once it has taken a whole message; deliver treats any other byte,
// or the peer closing, as Unanswered.
constexpr char kAnswerByte = '\x01';
// Connections the system holds waiting before the server takes them; AcceptPending takes them all
// but for those after a hand-over, which wait for the next turn of the event loop.
constexpr int kListenBacklog = 64;

void logInfo(const std::string& text) { DebugLogger().LogMessage("SingleInstance: " + text, kDebugLevelInfo); }
void logError(const std::string& text) { DebugLogger().LogError("SingleInstance: " + text, kDebugLevelError); }

// Writes VALUE as four bytes, most significant first; for example 258 becomes 00 00 01 02.
void appendBigEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// Reads the first four bytes of BYTES, most significant first; both callers check that at least
// four bytes are there before calling.
std::uint32_t readBigEndian32(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

std::string errnoText(int error) { return std::strerror(error); }

// Uses the monotonic clock so deadlines do not jump when the wall clock is set; for example 5 s
// and 250000000 ns give 5250 ms.
std::int64_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until FD is ready for EVENTS or DEADLINE (monotonic ms) passes.
bool waitFor(int fd, short events, std::int64_t deadline)
{
    // The time left is worked out again on each pass, so a poll cut short by a signal (EINTR)
    // resumes with what remains; a poll that times out returns 0, and the next pass finds no time
    // left and returns false.
    for (;;) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Unanswered: a server of the user's own took the connection but not the command line in time
// (busy, or stuck); it runs all the same.
enum class Delivery : std::uint8_t { Delivered, Unanswered, NobodyListens, Failed };
// Error carries the reason for Failed and Unanswered and stays empty for Delivered and
// NobodyListens.
struct DeliveryResult {
    Delivery Kind = Delivery::Failed;
    std::string Error;
};

// Connects to the socket at PATH as a client and checks that its server is the user's own.
DeliveryResult connectToOwnServer(const std::string& path, const TSingleInstanceOptions& options,
                                  platform::UniqueFd& fd)
{
    // LocalSocketAddress fails when PATH does not fit the address.
    sockaddr_un address{};
    if (!platform::LocalSocketAddress(path, address))
        return {Delivery::Failed, "socket path too long: " + path};
    // The socket is non-blocking, so a busy server makes connect return EINPROGRESS or EAGAIN
    // instead of blocking this launch.
    fd = platform::UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return {Delivery::Failed, "socket: " + errnoText(errno)};
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    // ECONNREFUSED means a socket file is there but no process listens on it: a stale socket that
    // the caller may remove.
    if (connect(fd.get(), target, sizeof address) != 0) {
        const int error = errno;
        if (error == ECONNREFUSED)
            return {Delivery::NobodyListens, {}};
        if (error != EINPROGRESS && error != EAGAIN)
            return {Delivery::Failed, "connect " + path + ": " + errnoText(error)};
        // A full backlog: the server is busy; give it the time-out to take the connection.
        const std::int64_t deadline = nowMs() + options.Timeout.count();
        bool connected = false;
        // Each new connect either completes, reports EISCONN because an earlier try went through,
        // or is refused; between tries it waits at most 10 ms for the socket to become writable.
        while (!connected && nowMs() < deadline) {
            if (connect(fd.get(), target, sizeof address) == 0 || errno == EISCONN)
                connected = true;
            else if (errno == ECONNREFUSED)
                return {Delivery::NobodyListens, {}};
            else
                waitFor(fd.get(), POLLOUT, std::min(deadline, nowMs() + 10));
        }
        if (!connected)
            return {Delivery::Failed, "connect " + path + ": no answer in time"};
    }
    // The check goes by the uid of the process at the other end, so a server run by another user
    // is refused even though it holds the path.
    const std::optional<uid_t> owner = platform::LocalPeerUid(fd.get());
    if (!owner)
        return {Delivery::Failed, "cannot tell who listens on " + path + ": " + errnoText(errno)};
    if (*owner != options.Uid)
        return {Delivery::Failed, path + " is served by uid " + std::to_string(*owner) + ", not by this user"};
    return {Delivery::Delivered, {}};
}

// Sends MESSAGE to the user's own server at PATH and waits for the one-byte answer.
DeliveryResult deliver(const std::string& path, const std::string& message, const TSingleInstanceOptions& options)
{
    // Sending and waiting for the answer each get a fresh deadline of the full time-out.
    platform::UniqueFd fd;
    if (DeliveryResult connection = connectToOwnServer(path, options, fd); connection.Kind != Delivery::Delivered)
        return connection;
    std::int64_t deadline = nowMs() + options.Timeout.count();
    std::size_t written = 0;
    while (written < message.size()) {
        // MSG_NOSIGNAL makes a peer that has closed show up as an error here rather than as
        // SIGPIPE.
        const ssize_t sent = send(fd.get(), message.data() + written, message.size() - written, MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno == EAGAIN && waitFor(fd.get(), POLLOUT, deadline))
            continue;
        // Failures after a connection of the user's own was made are Unanswered, not Failed: the
        // server exists, so the caller does not try to become the first instance.
        return {Delivery::Unanswered, "sending the command line: " + (sent < 0 ? errnoText(errno) : "time-out")};
    }
    deadline = nowMs() + options.Timeout.count();
    for (;;) {
        char answer = 0;
        // A byte other than kAnswerByte, or end of stream (0), ends the wait as Unanswered; a
        // negative result retries on EINTR and waits on EAGAIN until the deadline.
        const ssize_t got = recv(fd.get(), &answer, 1, 0);
        if (got == 1 && answer == kAnswerByte)
            return {Delivery::Delivered, {}};
        if (got == 0 || got == 1)
            return {Delivery::Unanswered, "the running instance did not take the command line"};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && waitFor(fd.get(), POLLIN, deadline))
            continue;
        return {Delivery::Unanswered,
                "waiting for the running instance: " + (errno == EAGAIN ? "time-out" : errnoText(errno))};
    }
}

// What is at the socket's place.
enum class Entry : std::uint8_t { Missing, OwnSocket, Foreign };
// lstat does not follow links, so a symbolic link at PATH is not a socket and counts as Foreign;
// only ENOENT counts as Missing, and any other lstat error is Foreign with its reason in ERROR.
Entry inspectEntry(const std::string& path, uid_t uid, std::string& error)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return Entry::Missing;
        error = "lstat " + path + ": " + errnoText(errno);
        return Entry::Foreign;
    }
    if (!S_ISSOCK(info.st_mode)) {
        error = path + " is not a socket; it is left alone";
        return Entry::Foreign;
    }
    if (info.st_uid != uid) {
        error = path + " belongs to uid " + std::to_string(info.st_uid) + "; it is left alone";
        return Entry::Foreign;
    }
    return Entry::OwnSocket;
}

// Removes a socket nobody listens on, after checking once more that it is still the user's own.
std::string removeStaleSocket(const std::string& path, uid_t uid)
{
    // The second check covers the time since the probe; when the entry is now Missing,
    // inspectEntry leaves ERROR empty and the "vanished" text is returned as a failure.
    std::string error;
    if (inspectEntry(path, uid, error) != Entry::OwnSocket)
        return error.empty() ? path + " vanished" : error;
    // ENOENT here means the socket went away between the check and the unlink, which leaves the
    // same result.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return "removing the stale socket " + path + ": " + errnoText(errno);
    logInfo("removed the stale socket " + path);
    return {};
}

// Holds the lock file beside the socket for the lifetime of the object.
class SocketLock {
public:
    // The lock file is the socket path plus ".lock"; tryLock waits up to TIMEOUT, and QLockFile
    // releases the lock when the object is destroyed, so it is held for the caller's whole scope.
    SocketLock(const std::string& socketPath, std::chrono::milliseconds timeout)
        : lock_(QString::fromStdString(socketPath + ".lock"))
    {
        locked_ = lock_.tryLock(static_cast<int>(timeout.count()));
    }
    [[nodiscard]] bool Locked() const { return locked_; }

private:
    QLockFile lock_;
    bool locked_ = false;
};

} // namespace

std::optional<std::string> TLogThrottle::Pass(const std::string& line, Clock::time_point now)
{
    if (!periodStart_ || now - *periodStart_ >= period_) {
        std::string text = line;
        if (heldBack_ > 0)
            text += " (" + HeldBackText() + ")";
        periodStart_ = now;
        passed_ = 1;
        heldBack_ = 0;
        return text;
    }
    if (passed_ < maxLines_) {
        ++passed_;
        return line;
    }
    ++heldBack_;
    return std::nullopt;
}

// Gives the held-back count only after the period has ended; the summary then opens a new period
// and counts as its first line, as passed_ = 1 shows.
std::optional<std::string> TLogThrottle::Flush(Clock::time_point now)
{
    if (heldBack_ == 0 || !periodStart_ || now - *periodStart_ < period_)
        return std::nullopt;
    std::string text = HeldBackText();
    periodStart_ = now;
    passed_ = 1;
    heldBack_ = 0;
    return text;
}

// The end of the current period is when Flush will first give text; there is nothing to wait for
// when no line is held back.
std::optional<TLogThrottle::Clock::time_point> TLogThrottle::FlushDue() const
{
    if (heldBack_ == 0 || !periodStart_)
        return std::nullopt;
    return *periodStart_ + period_;
}

// Gives the held-back count at once, whatever the period, and leaves the period as it is; Stop
// uses it so the count is not lost with the timer.
std::optional<std::string> TLogThrottle::FlushNow()
{
    if (heldBack_ == 0)
        return std::nullopt;
    std::string text = HeldBackText();
    heldBack_ = 0;
    return text;
}

std::string TLogThrottle::HeldBackText() const
{
    return std::to_string(heldBack_) + " more line(s) like these were not logged";
}

// Only Uid is filled in here; every other option keeps the default it is declared with.
TSingleInstanceOptions DefaultSingleInstanceOptions()
{
    TSingleInstanceOptions options;
    options.Uid = getuid();
    return options;
}

// Accepts 1 to 64 ASCII letters, digits, '.', '_' and '-'; with no '/' allowed, the id cannot add
// a folder to the socket's path.
bool IsValidAppId(std::string_view appId)
{
    if (appId.empty() || appId.size() > 64)
        return false;
    return std::all_of(appId.begin(), appId.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Stops at the first argument that would take the body past maxBytes, so later arguments are left
// out even when shorter; SENTCOUNT reports how many went in. For "ab" and "c" the body is 00 00 00
// 02 a b 00 00 00 01 c, 11 bytes, and the message is 00 00 00 0B followed by it, 15 bytes; with
// maxBytes 8 only "ab" fits and the count is 1.
std::string EncodeInstanceMessage(const std::vector<std::string>& arguments, std::size_t maxBytes,
                                  std::size_t* sentCount)
{
    std::string body;
    std::size_t count = 0;
    for (const std::string& argument : arguments) {
        // The argument's own bytes: a file name that is not UTF-8 still names that file.
        if (body.size() + 4 + argument.size() > maxBytes || argument.size() > 0xFFFFFFFFu)
            break;
        appendBigEndian32(body, static_cast<std::uint32_t>(argument.size()));
        body += argument;
        ++count;
    }
    if (sentCount != nullptr)
        *sentCount = count;
    std::string message;
    appendBigEndian32(message, static_cast<std::uint32_t>(body.size()));
    return message + body;
}

// Every message starts with a copy of HEAD and takes TAIL arguments in order until the next would
// pass maxBytes. The result is empty when HEAD alone, or HEAD with any single tail argument, is
// too big. With maxBytes 20, head {"x"} (5 bytes) and tail "aaaa", "bbbb", "cc" (8, 8, 6), "bbbb"
// would make 21, so the result is {x, aaaa} and {x, bbbb, cc}.
std::vector<std::vector<std::string>> SplitInstanceMessages(const std::vector<std::string>& head,
                                                           const std::vector<std::string>& tail, std::size_t maxBytes)
{
    // What an argument takes in a message: its length and its bytes.
    const auto size = [](const std::string& argument) { return 4 + argument.size(); };
    std::size_t headBytes = 0;
    for (const std::string& argument : head)
        headBytes += size(argument);
    if (headBytes > maxBytes)
        return {};
    std::vector<std::vector<std::string>> messages;
    // Starting past the limit makes the first tail argument open the first message.
    std::size_t bytes = maxBytes + 1;
    for (const std::string& argument : tail) {
        if (argument.size() > 0xFFFFFFFFu || headBytes + size(argument) > maxBytes)
            return {};
        if (bytes + size(argument) > maxBytes) {
            messages.push_back(head);
            bytes = headBytes;
        }
        messages.back().push_back(argument);
        bytes += size(argument);
    }
    // With no tail at all there is still one message holding HEAD alone.
    if (messages.empty())
        messages.push_back(head);
    return messages;
}

// While the length header or the body has not all arrived, the result is returned as constructed;
// the server reads it as needing more bytes.
TInstanceMessage DecodeInstanceMessage(std::string_view bytes, std::size_t maxBytes)
{
    TInstanceMessage result;
    auto invalid = [&result](std::string why) {
        result.State = TInstanceMessageState::Invalid;
        result.Arguments.clear();
        result.Error = std::move(why);
        return result;
    };
    if (bytes.size() < 4)
        return result;
    const std::size_t length = readBigEndian32(bytes);
    // An oversized length is rejected from the header alone, before any of the body is waited for.
    if (length > maxBytes)
        return invalid("message of " + std::to_string(length) + " bytes exceeds the limit of " +
                       std::to_string(maxBytes));
    if (bytes.size() < 4 + length)
        return result;
    // A connection carries exactly one message, so anything after it makes the whole message
    // invalid.
    if (bytes.size() > 4 + length)
        return invalid("bytes after the end of the message");
    std::string_view body = bytes.substr(4, length);
    while (!body.empty()) {
        // Each argument's 4-byte length must be whole and must fit in what is left of the body.
        if (body.size() < 4)
            return invalid("an argument's length is cut short");
        const std::size_t size = readBigEndian32(body);
        body.remove_prefix(4);
        if (size > body.size())
            return invalid("an argument runs past the end of the message");
        const std::string_view argument = body.substr(0, size);
        // No command line can hold a NUL, and a name cut at one would name another file.
        if (argument.find('\0') != std::string_view::npos)
            return invalid("an argument holds a NUL byte");
        result.Arguments.emplace_back(argument);
        body.remove_prefix(size);
    }
    result.State = TInstanceMessageState::Complete;
    return result;
}

// An empty result means the folder can hold the socket: it must be a real folder (lstat, so a link
// is refused), owned by UID, with no group or other permission bits; mode 0700 passes and 0755
// fails.
std::string CheckPrivateFolder(const std::string& path, uid_t uid)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "lstat " + path + ": " + errnoText(errno);
    if (!S_ISDIR(info.st_mode))
        return path + " is not a folder";
    if (info.st_uid != uid)
        return path + " belongs to uid " + std::to_string(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return path + " is open to other users";
    return {};
}

// Tries RuntimeFolder from the options, else XDG_RUNTIME_DIR, then FallbackRoot/korvex-<uid>, made
// with mode 0700. An existing fallback is accepted only when CheckPrivateFolder passes it. On
// failure the error joins the runtime folder's problem with the fallback's.
TSocketFolder ResolveSocketFolder(const TSingleInstanceOptions& options, std::string_view socketName)
{
    // The socket's whole path must fit an address; a deep runtime folder gives way to the short one.
    const auto fits = [socketName](const std::string& folder) {
        // Folder, '/' and name must be shorter than sun_path, leaving room for the terminating
        // NUL.
        return folder.size() + 1 + socketName.size() < sizeof(sockaddr_un::sun_path);
    };
    std::string runtimeProblem = "no runtime folder";
    std::string runtime;
    if (options.RuntimeFolder)
        runtime = *options.RuntimeFolder;
    else if (const char* fromEnvironment = std::getenv("XDG_RUNTIME_DIR"))
        runtime = fromEnvironment;
    if (!runtime.empty()) {
        runtimeProblem = CheckPrivateFolder(runtime, options.Uid);
        if (runtimeProblem.empty() && fits(runtime))
            return {runtime, {}};
        if (runtimeProblem.empty())
            runtimeProblem = runtime + " is too deep for a socket";
    }
    const std::string fallback = options.FallbackRoot + "/korvex-" + std::to_string(options.Uid);
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {{}, runtimeProblem + "; mkdir " + fallback + ": " + errnoText(errno)};
    if (std::string problem = CheckPrivateFolder(fallback, options.Uid); !problem.empty())
        return {{}, runtimeProblem + "; " + problem};
    if (!fits(fallback))
        return {{}, runtimeProblem + "; " + fallback + " is too deep for a socket"};
    return {fallback, {}};
}

// One connection being read: its socket, what it has sent so far, and its deadline.
class TSingleInstanceServer::Connection : public QObject {
public:
    // Fd is initialised before Notifier, which watches its descriptor; Deadline is single-shot and
    // fires at most once per connection.
    Connection(platform::UniqueFd fd, QObject* parent)
        : QObject(parent), Fd(std::move(fd)), Notifier(Fd.get(), QSocketNotifier::Read, this), Deadline(this)
    {
        Deadline.setSingleShot(true);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override = default;

    // Stopping Deadline keeps its timeout handler from dropping a connection that has already been
    // dropped; the object itself is deleted later by Drop.
    void Close()
    {
        // The notifier lets go of the descriptor before it is closed.
        Notifier.setEnabled(false);
        Deadline.stop();
        Fd = platform::UniqueFd();
    }

    // Declared first: closed after the notifier watching it is gone.
    platform::UniqueFd Fd;
    QSocketNotifier Notifier;
    QTimer Deadline;
    std::string Received;
};

// flushTimer_ is a child of the server and single-shot; each run flushes held-back refusals and
// schedules the next one if more are held.
TSingleInstanceServer::TSingleInstanceServer(std::string socketPath, TSingleInstanceOptions options,
                                             ArgumentsHandler onArguments)
    : socketPath_(std::move(socketPath)), options_(std::move(options)), onArguments_(std::move(onArguments)),
      flushTimer_(new QTimer(this))
{
    flushTimer_->setSingleShot(true);
    connect(flushTimer_, &QTimer::timeout, this, &TSingleInstanceServer::FlushRefusals);
}

// Stopping here removes the socket file and closes every open connection when the server is
// destroyed.
TSingleInstanceServer::~TSingleInstanceServer() { Stop(); }

// Binds and listens without the lock or the stale-socket check that Start and
// TryBecomeOrForwardParts run first; calling it again while listening does nothing.
std::string TSingleInstanceServer::Listen()
{
    if (IsListening())
        return {};
    if (std::string error = listener_.Listen(socketPath_, kListenBacklog); !error.empty())
        return error;
    acceptNotifier_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &TSingleInstanceServer::AcceptPending);
    logInfo("listening on " + socketPath_);
    return {};
}

// Does nothing when not listening; otherwise it closes the listener, drops every open connection
// and logs any held-back refusal count at once.
void TSingleInstanceServer::Stop()
{
    if (!IsListening())
        return;
    // Stop may run inside a hand-over's handler, so the notifiers go at the next turn of the loop.
    acceptNotifier_->setEnabled(false);
    acceptNotifier_->deleteLater();
    acceptNotifier_ = nullptr;
    // Removes the socket file, so the next instance starts as the first.
    listener_.Close();
    // Drop removes each connection from open_, so the loop ends once all are gone.
    while (!open_.empty())
        Drop(open_.front());
    flushTimer_->stop();
    if (std::optional<std::string> heldBack = refusals_.FlushNow())
        logError(*heldBack);
    logInfo("stopped listening on " + socketPath_);
}

// Runs the same lock, inspection and stale-socket steps as TryBecomeOrForwardParts but never
// forwards: a server that answers the probe is an error.
std::string TSingleInstanceServer::Start()
{
    if (IsListening())
        return {};
    const SocketLock lock(socketPath_, options_.Timeout);
    if (!lock.Locked())
        return "the lock beside " + socketPath_ + " is held by another process";
    std::string error;
    switch (inspectEntry(socketPath_, options_.Uid, error)) {
    case Entry::Foreign:
        return error;
    case Entry::OwnSocket: {
        platform::UniqueFd probeFd;
        const DeliveryResult probe = connectToOwnServer(socketPath_, options_, probeFd);
        // connectToOwnServer only gives Delivered, NobodyListens or Failed, so reaching the
        // removal means nobody listens on the socket.
        if (probe.Kind == Delivery::Delivered)
            return "another instance listens on " + socketPath_;
        if (probe.Kind == Delivery::Failed)
            return probe.Error;
        if (std::string removeError = removeStaleSocket(socketPath_, options_.Uid); !removeError.empty())
            return removeError;
        break;
    }
    case Entry::Missing:
        break;
    }
    return Listen();
}

bool TSingleInstanceServer::IsListening() const { return listener_.IsListening(); }

// Accepts until no connection waits, the listener stops, or one connection hands over a whole
// message; an accept error is logged, while an empty queue ends the loop quietly.
void TSingleInstanceServer::AcceptPending()
{
    while (IsListening()) {
        std::string error;
        platform::UniqueFd peer = listener_.Accept(error);
        if (!peer.valid()) {
            if (!error.empty())
                LogRefusal(error);
            return;
        }
        const std::optional<uid_t> uid = platform::LocalPeerUid(peer.get());
        // Connections from another uid, or whose uid cannot be read, are logged and skipped.
        if (!uid || *uid != options_.Uid) {
            LogRefusal("ignored a connection from uid " + (uid ? std::to_string(*uid) : "unknown"));
            continue;
        }
        // At kMaxOpenConnections one connection is dropped before the new one is added.
        if (open_.size() >= kMaxOpenConnections)
            MakeRoom();
        // One hand-over per turn: a command line too long for one message comes as one connection
        // per part, each sent once the one before was answered, and the window answers between them.
        if (Serve(std::move(peer)))
            return;
    }
}

void TSingleInstanceServer::MakeRoom()
{
    // The oldest connection that has sent nothing goes; a hand-over sends its whole message at
    // once, so only when every open one has sent something does the oldest of all go.
    auto victim = std::find_if(open_.begin(), open_.end(), [](const Connection* connection) {
        // Bytes still waiting unread count as having sent something, so a connection whose message
        // has arrived but not been read is kept.
        return connection->Received.empty() && platform::LocalBytesWaiting(connection->Fd.get()) == 0;
    });
    if (victim == open_.end())
        victim = open_.begin();
    LogRefusal("too many connections at once; the oldest silent one was dropped");
    Drop(*victim);
}

// deleteLater rather than delete, because Drop is called from the connection's own timer and
// notifier handlers.
void TSingleInstanceServer::Drop(Connection* connection)
{
    std::erase(open_, connection);
    connection->Close();
    connection->deleteLater();
}

// The connection is owned by the server as its Qt parent and tracked in open_; it returns true
// only when a whole message was handled on this first read.
bool TSingleInstanceServer::Serve(platform::UniqueFd peer)
{
    auto* connection = new Connection(std::move(peer), this);
    open_.push_back(connection);
    // The handlers hold a plain pointer; Close stops the timer and disables the notifier inside
    // Drop, so neither fires after the connection is dropped.
    connect(&connection->Deadline, &QTimer::timeout, this, [this, connection] {
        LogRefusal("a hand-over took too long; dropped");
        Drop(connection);
    });
    connect(&connection->Notifier, &QSocketNotifier::activated, this, [this, connection] { (void)ReadFrom(connection); });
    connection->Deadline.start(static_cast<int>(options_.Timeout.count()));
    // What came with the connection is read now; the notifier tells of the rest.
    return ReadFrom(connection);
}

bool TSingleInstanceServer::ReadFrom(Connection* connection)
{
    // One byte past the largest message is enough to tell a message that is too long.
    const platform::LocalReadResult read =
        platform::ReadWaiting(connection->Fd.get(), connection->Received, options_.MaxMessageBytes + 4);
    // Received is decoded from its start on each read, so it grows until the message is whole or
    // found invalid.
    const TInstanceMessage message = DecodeInstanceMessage(connection->Received, options_.MaxMessageBytes);
    if (message.State == TInstanceMessageState::NeedMore) {
        // A peer that went away before its message was whole has nothing to answer.
        if (read.Closed || !read.Error.empty())
            Drop(connection);
        return false;
    }
    if (message.State == TInstanceMessageState::Invalid) {
        LogRefusal("a hand-over was dropped: " + message.Error);
        Drop(connection);
        return false;
    }
    // A peer that has stopped waiting misses the answer; its command line counts all the same.
    (void)platform::SendWithoutWaiting(connection->Fd.get(), std::string_view(&kAnswerByte, 1));
    // The connection is dropped before the handler runs, so a handler that calls Stop finds it
    // already out of open_.
    Drop(connection);
    logInfo("another instance handed over " + std::to_string(message.Arguments.size()) + " argument(s)");
    if (onArguments_)
        onArguments_(message.Arguments);
    // True makes AcceptPending leave further connections for the next turn of the event loop.
    return true;
}

// Scheduling after each refusal means a held-back count is logged even if no further refusal
// comes.
void TSingleInstanceServer::LogRefusal(const std::string& text)
{
    if (std::optional<std::string> line = refusals_.Pass(text, TLogThrottle::Clock::now()))
        logError(*line);
    ScheduleFlush();
}

void TSingleInstanceServer::FlushRefusals()
{
    if (std::optional<std::string> line = refusals_.Flush(TLogThrottle::Clock::now()))
        logError(*line);
    ScheduleFlush();
}

// Only one flush is pending at a time; the wait is rounded up to whole milliseconds plus 1 ms so
// Flush finds the period over. For example a due time 2.3 ms away gives 3 + 1 = 4 ms, and one
// already passed gives 1 ms.
void TSingleInstanceServer::ScheduleFlush()
{
    const std::optional<TLogThrottle::Clock::time_point> due = refusals_.FlushDue();
    if (!due || flushTimer_->isActive())
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TLogThrottle::Clock::now());
    flushTimer_->start(static_cast<int>(std::max<std::int64_t>(wait.count(), 0) + 1));
}

namespace {

// Hands MESSAGES after the first (which was taken) to the server at PATH in order; the first one
// it does not take is logged with the count of those lost with it.
void deliverTheRest(const std::string& path, const std::vector<std::vector<std::string>>& messages,
                    const TSingleInstanceOptions& options)
{
    for (std::size_t i = 1; i < messages.size(); ++i) {
        const DeliveryResult delivery = deliver(path, EncodeInstanceMessage(messages[i], options.MaxMessageBytes), options);
        if (delivery.Kind == Delivery::Delivered)
            continue;
        logError("the running instance took " + std::to_string(i) + " of the " + std::to_string(messages.size()) +
                 " parts of the command line; the others were not handed over: " + delivery.Error);
        return;
    }
}

} // namespace

// The whole command line goes as one message.
bool ForwardToRunningInstance(const std::string& appId, const std::vector<std::string>& arguments,
                              const TSingleInstanceOptions& options)
{
    return ForwardPartsToRunningInstance(appId, {arguments}, options);
}

// Only forwards: it takes no lock and never starts a server, and returns false when no socket of
// the user's own is there. True means the first message was delivered or taken without an answer;
// later parts that fail are only logged.
bool ForwardPartsToRunningInstance(const std::string& appId, const std::vector<std::vector<std::string>>& messages,
                              const TSingleInstanceOptions& options)
{
    if (!IsValidAppId(appId) || messages.empty())
        return false;
    const std::string name = appId + "-" + std::to_string(options.Uid);
    const TSocketFolder folder = ResolveSocketFolder(options, name);
    if (!folder.Error.empty())
        return false;
    const std::string path = folder.Path + "/" + name;
    std::string error;
    if (inspectEntry(path, options.Uid, error) != Entry::OwnSocket)
        return false;
    const Delivery kind = deliver(path, EncodeInstanceMessage(messages.front(), options.MaxMessageBytes), options).Kind;
    if (kind == Delivery::Delivered)
        deliverTheRest(path, messages, options);
    return kind == Delivery::Delivered || kind == Delivery::Unanswered;
}

TSingleInstanceResult TryBecomeOrForward(const std::string& appId, const std::vector<std::string>& arguments,
                                         const TSingleInstanceOptions& options,
                                         TSingleInstanceServer::ArgumentsHandler onArguments)
{
    return TryBecomeOrForwardParts(appId, {arguments}, options, std::move(onArguments));
}

// The lock is held from before the inspection until the function returns, which covers forwarding,
// removing a stale socket and Listen, so two launches at once cannot both become the first. On any
// error Outcome is left as constructed and Error says why.
TSingleInstanceResult TryBecomeOrForwardParts(const std::string& appId, const std::vector<std::vector<std::string>>& messages,
                                         const TSingleInstanceOptions& options,
                                         TSingleInstanceServer::ArgumentsHandler onArguments)
{
    TSingleInstanceResult result;
    if (!IsValidAppId(appId)) {
        result.Error = "not a usable application id: \"" + appId + "\"";
        return result;
    }
    const std::string name = appId + "-" + std::to_string(options.Uid);
    const TSocketFolder folder = ResolveSocketFolder(options, name);
    if (!folder.Error.empty()) {
        result.Error = folder.Error;
        return result;
    }
    result.SocketPath = folder.Path + "/" + name;
    const SocketLock lock(result.SocketPath, options.Timeout);
    if (!lock.Locked()) {
        result.Error = "the lock beside " + result.SocketPath + " is held by another process";
        return result;
    }
    std::string error;
    switch (inspectEntry(result.SocketPath, options.Uid, error)) {
    case Entry::Foreign:
        result.Error = error;
        return result;
    case Entry::OwnSocket: {
        // With no messages, an empty argument list is handed over.
        const std::vector<std::string> first = messages.empty() ? std::vector<std::string>{} : messages.front();
        std::size_t sent = 0;
        const std::string message = EncodeInstanceMessage(first, options.MaxMessageBytes, &sent);
        // Arguments that do not fit one message are left out and only counted in the log.
        if (sent < first.size())
            logError("the command line is too long to hand over whole; " + std::to_string(first.size() - sent) +
                     " argument(s) left out");
        const DeliveryResult delivery = deliver(result.SocketPath, message, options);
        // An Unanswered delivery still counts as forwarded: a server of the user's own took the
        // connection, so this launch must not start a second one.
        if (delivery.Kind == Delivery::Delivered || delivery.Kind == Delivery::Unanswered) {
            if (delivery.Kind == Delivery::Unanswered)
                logError("the running instance did not answer: " + delivery.Error);
            else
                deliverTheRest(result.SocketPath, messages, options);
            result.Outcome = TSingleInstanceOutcome::Forwarded;
            return result;
        }
        if (delivery.Kind == Delivery::Failed) {
            result.Error = delivery.Error;
            return result;
        }
        // Nobody listens: the stale socket is removed and this launch goes on to listen in its
        // place.
        if (std::string removeError = removeStaleSocket(result.SocketPath, options.Uid); !removeError.empty()) {
            result.Error = removeError;
            return result;
        }
        break;
    }
    case Entry::Missing:
        break;
    }
    // The server is made only once the path is free of a live socket; the caller receives and owns
    // it through the result.
    auto server = std::make_unique<TSingleInstanceServer>(result.SocketPath, options, std::move(onArguments));
    if (std::string listenError = server->Listen(); !listenError.empty()) {
        result.Error = listenError;
        return result;
    }
    result.Outcome = TSingleInstanceOutcome::Primary;
    result.Server = std::move(server);
    return result;
}
