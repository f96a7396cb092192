#pragma once

// One running program per user and application id. The first instance listens on a local socket
// named "<appId>-<uid>" in the user's private runtime folder; a later one hands its command line
// over through that socket and ends. Only the user's own processes are heard, and only a server of
// the user's own makes a new process believe the program already runs.

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/LocalSocket.h"

class QSocketNotifier;
class QTimer;

struct TSingleInstanceOptions {
    // The user the channel belongs to: the socket's name, the folders' and peers' owner.
    uid_t Uid = 0;
    // The runtime folder; unset: $XDG_RUNTIME_DIR.
    std::optional<std::string> RuntimeFolder;
    // Where the private folder "korvex-<uid>" is made when the runtime folder is missing or unsafe.
    std::string FallbackRoot = "/tmp";
    // Each step of a hand-over (connect, write, answer) and the wait for the lock.
    std::chrono::milliseconds Timeout{1000};
    // The largest message either side sends or accepts (bytes after the length prefix).
    std::size_t MaxMessageBytes = 64 * 1024;
};

// The options of the running process: its real uid, the environment's runtime folder.
[[nodiscard]] TSingleInstanceOptions DefaultSingleInstanceOptions();

// Application ids name files: letters, digits, ".", "_" and "-" only, 1 to 64 characters.
[[nodiscard]] bool IsValidAppId(std::string_view appId);

// The message: a 32-bit big-endian length of what follows, then for each argument a 32-bit
// big-endian length and its bytes, exactly as the command line held them (a file name need not be
// UTF-8). Arguments that would make the message larger than MAXBYTES are left out (the ones
// before them are sent); SENTCOUNT, when given, receives how many were sent.
[[nodiscard]] std::string EncodeInstanceMessage(const std::vector<std::string>& arguments, std::size_t maxBytes,
                                                std::size_t* sentCount = nullptr);

// The command line HEAD (switches, and the "--" that ends them) with the arguments of TAIL (file
// names) in messages of at most MAXBYTES each, so a command line too long for one message is
// handed over in parts: each holds HEAD and the next arguments of TAIL that fit, in order, and is
// a command line of its own. Empty when HEAD and one argument of TAIL cannot share a message (or
// HEAD does not fit at all).
[[nodiscard]] std::vector<std::vector<std::string>> SplitInstanceMessages(const std::vector<std::string>& head,
                                                                          const std::vector<std::string>& tail,
                                                                          std::size_t maxBytes);

enum class TInstanceMessageState : std::uint8_t { NeedMore, Complete, Invalid };
struct TInstanceMessage {
    TInstanceMessageState State = TInstanceMessageState::NeedMore;
    std::vector<std::string> Arguments;
    // Why the message is invalid.
    std::string Error;
};
// Decodes the bytes received so far: NeedMore until the whole message is there; Invalid when the
// announced length exceeds MAXBYTES, an argument overruns the message or holds a NUL byte, or
// more bytes follow the message. Arguments are bytes and come back exactly as they were sent.
[[nodiscard]] TInstanceMessage DecodeInstanceMessage(std::string_view bytes, std::size_t maxBytes);

// A folder only UID can enter: a real folder (not a link), owned by UID, with no group or other
// permission bits. Empty when it is; otherwise what is wrong with PATH.
[[nodiscard]] std::string CheckPrivateFolder(const std::string& path, uid_t uid);

struct TSocketFolder {
    std::string Path;
    // Set when neither the runtime folder nor the private folder under the fallback root is usable.
    std::string Error;
};
// The runtime folder when it is private to the user (and a socket named SOCKETNAME in it has a path
// short enough for a socket address), else "<FallbackRoot>/korvex-<uid>", made with mode 0700 when
// missing and checked the same way (a folder made by someone else is never used).
[[nodiscard]] TSocketFolder ResolveSocketFolder(const TSingleInstanceOptions& options, std::string_view socketName);

// Lets at most MAXLINES lines through per PERIOD. The lines held back are counted, and the first
// line let through after them (or Flush) says how many there were, so a flood of refused
// connections cannot fill the log nor hide that it happened.
class TLogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    TLogThrottle(int maxLines, std::chrono::milliseconds period) : maxLines_(maxLines), period_(period) {}

    // The text to log for LINE at NOW, or nothing when it is held back.
    [[nodiscard]] std::optional<std::string> Pass(const std::string& line, Clock::time_point now);
    // Once the period of the lines let through has ended, a line telling how many were held back
    // since (it counts as a line of the next period); nothing when none were or the period runs.
    [[nodiscard]] std::optional<std::string> Flush(Clock::time_point now);
    // When Flush can next say something; unset when nothing is held back.
    [[nodiscard]] std::optional<Clock::time_point> FlushDue() const;
    // The count of lines held back, at once (at the end of listening); nothing when none were.
    [[nodiscard]] std::optional<std::string> FlushNow();

private:
    [[nodiscard]] std::string HeldBackText() const;

    int maxLines_;
    std::chrono::milliseconds period_;
    std::optional<Clock::time_point> periodStart_;
    int passed_ = 0;
    int heldBack_ = 0;
};

// The listening side. Each connection from a process of the same user that sends a complete
// message within the time-out gets a one-byte answer, and its arguments go to the handler; any
// other peer is dropped unanswered, and logged through a throttle. Every connection is read as its
// bytes come, with a deadline of its own, so a silent or slow one holds back no other; when too
// many are open at once the oldest silent one makes room for the newcomer.
class TSingleInstanceServer final : public QObject {
public:
    using ArgumentsHandler = std::function<void(const std::vector<std::string>& arguments)>;

    TSingleInstanceServer(std::string socketPath, TSingleInstanceOptions options, ArgumentsHandler onArguments);
    ~TSingleInstanceServer() override;
    TSingleInstanceServer(const TSingleInstanceServer&) = delete;
    TSingleInstanceServer& operator=(const TSingleInstanceServer&) = delete;

    // Listens on the socket path, which must not exist. Empty on success, else the reason.
    [[nodiscard]] std::string Listen();
    // Stops listening and removes the socket, so a new instance becomes the first (restart,
    // elevation). Calling it again does nothing.
    void Stop();
    // Listens again after Stop, under the same checks as the first start. Empty on success.
    [[nodiscard]] std::string Start();
    [[nodiscard]] bool IsListening() const;
    [[nodiscard]] const std::string& SocketPath() const { return socketPath_; }

    // Connections being read at once; one more makes the oldest silent one go.
    static constexpr std::size_t kMaxOpenConnections = 16;

private:
    class Connection;

    void AcceptPending();
    // Reads PEER from now on; true when what came with it was a whole message, handed over.
    bool Serve(platform::UniqueFd peer);
    // Reads what CONNECTION has sent; answers and hands over a complete message (then true).
    bool ReadFrom(Connection* connection);
    void MakeRoom();
    // Closes CONNECTION and forgets it; the object goes at the next turn of the loop, as this
    // may run inside one of its own signals.
    void Drop(Connection* connection);
    // Logs TEXT through the throttle, and has the count of held-back lines logged later.
    void LogRefusal(const std::string& text);
    void FlushRefusals();
    // Has the count of held-back lines logged once the throttle's period ends.
    void ScheduleFlush();

    std::string socketPath_;
    TSingleInstanceOptions options_;
    ArgumentsHandler onArguments_;
    platform::LocalListener listener_;
    QSocketNotifier* acceptNotifier_ = nullptr;
    // Connections being read, oldest first; children of the server.
    std::vector<Connection*> open_;
    TLogThrottle refusals_{3, std::chrono::minutes(1)};
    QTimer* flushTimer_ = nullptr;
};

enum class TSingleInstanceOutcome : std::uint8_t {
    Primary,   // this process is the instance; Server listens
    Forwarded, // another instance of the user runs and has the command line
    Failed,    // neither: the channel could not be used (Error says why)
};

struct TSingleInstanceResult {
    TSingleInstanceOutcome Outcome = TSingleInstanceOutcome::Failed;
    std::unique_ptr<TSingleInstanceServer> Server;
    std::string SocketPath;
    std::string Error;
};

// Hands ARGUMENTS to a running instance of the user's own when there is one, under the same checks
// of folder, socket and server as below but without the lock and without changing anything on
// disk (a stale socket stays for TryBecomeOrForward). True when such an instance runs.
[[nodiscard]] bool ForwardToRunningInstance(const std::string& appId, const std::vector<std::string>& arguments,
                                            const TSingleInstanceOptions& options);
// The same with a command line in parts (see SplitInstanceMessages), each handed over in order as
// a message of its own once the one before was answered.
[[nodiscard]] bool ForwardPartsToRunningInstance(const std::string& appId,
                                                 const std::vector<std::vector<std::string>>& messages,
                                                 const TSingleInstanceOptions& options);

// Under a lock file beside the socket: when a socket of the user's own answers, hands it ARGUMENTS
// (Forwarded); when the socket is stale (nobody listens), removes it and listens (Primary).
// A server of the user's own that takes the connection but does not answer in time runs all the
// same (Forwarded; the command line may be lost). Anything at the socket's place that is not a
// socket owned by the user, or a server of another user, gives Failed and is left untouched.
[[nodiscard]] TSingleInstanceResult TryBecomeOrForward(const std::string& appId,
                                                       const std::vector<std::string>& arguments,
                                                       const TSingleInstanceOptions& options,
                                                       TSingleInstanceServer::ArgumentsHandler onArguments = {});
// The same with a command line in parts (see SplitInstanceMessages): the first decides, the
// others follow it in order; a part the running instance did not take is logged with the count of
// the parts lost with it.
[[nodiscard]] TSingleInstanceResult TryBecomeOrForwardParts(const std::string& appId,
                                                            const std::vector<std::vector<std::string>>& messages,
                                                       const TSingleInstanceOptions& options,
                                                       TSingleInstanceServer::ArgumentsHandler onArguments = {});
