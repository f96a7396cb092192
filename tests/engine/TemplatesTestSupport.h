#pragma once

// Helpers shared by the template tests: a debug-log listener, compressed streams made with zlib,
// SQLite files as the browsers leave them, path templates over a chosen environment, and a UI
// thread played until the worker closes its batch.

#include "engine/shredder/ShredderController.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/paths/PathFillers.h"
#include "foundation/paths/LinuxPathFiller.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/UiDispatcher.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace templates_test {

// Collects the error and message lines written to the debug log while it lives.
class TDebugLogCapture {
public:
    TDebugLogCapture()
        : registration_(TDebugLogHandlerRegistration::Structured(
              [this](TDebugDirection direction, TDebugType, const TraceSender*, const std::string& text,
                     const DebugArgs&) {
                  std::lock_guard lock(lock_);
                  if (direction == TDebugDirection::dError)
                      errors_.push_back(text);
                  else if (direction == TDebugDirection::dMessage)
                      messages_.push_back(text);
              }))
    {
    }

    std::vector<std::string> Errors() const
    {
        std::lock_guard lock(lock_);
        return errors_;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard lock(lock_);
        return messages_;
    }
    bool HasError(std::string_view text) const
    {
        const auto errors = Errors();
        return std::find(errors.begin(), errors.end(), text) != errors.end();
    }
    bool HasErrorContaining(std::string_view text) const
    {
        const auto errors = Errors();
        return std::any_of(errors.begin(), errors.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> errors_;
    std::vector<std::string> messages_;
    TDebugLogHandlerRegistration registration_; // last: removed before the lists go
};

// Deflates DATA with zlib's own framing: WINDOWBITS 8..15 zlib, 16+ gzip, negative raw. HEADER, when
// given, sets the optional gzip header fields.
inline std::string Deflate(std::string_view data, int windowBits, int level = 9, gz_header* header = nullptr)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    if (header != nullptr)
        deflateSetHeader(&stream, header);
    std::string out(deflateBound(&stream, data.size()) + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

inline std::string Gzip(std::string_view data)
{
    return Deflate(data, 15 + 16);
}

inline void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    const bool ran = opened && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ran)
        throw std::runtime_error(path + ": " + sql);
}

// Every value of the first column of QUERY, as text; a single "error" when the query fails.
// OPENFLAGS: read-write for a write-ahead log left without its index, which only a connection that
// may make one can read.
inline std::vector<std::string> QueryColumn(const std::string& path, const std::string& query,
                                            int openFlags = SQLITE_OPEN_READONLY)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> values;
    if (sqlite3_open_v2(path.c_str(), &db, openFlags, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        values = {"error"};
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// Installs a path-template table whose only filler sees ENVIRONMENT, for the life of the object.
class ScopedPathTemplates {
public:
    explicit ScopedPathTemplates(TFillerEnvironment environment)
    {
        GlimmetFilePathsTeardown();
        GlimmetFilePathsFillersBaseStartup();
        PathTemplateFillers().Add(std::make_unique<TLinuxPathTemplatesFiller>(std::move(environment)));
    }
    ~ScopedPathTemplates()
    {
        GlimmetFilePathsTeardown();
        GlimmetFilePathsFillersBaseTeardown();
    }
    ScopedPathTemplates(const ScopedPathTemplates&) = delete;
    ScopedPathTemplates& operator=(const ScopedPathTemplates&) = delete;
};

struct FinishedWatcher {
    void OnFinished(int, int, int, double) { ++finished; }
    int finished = 0;
};

// Plays the UI thread until the worker has closed one batch; false after TIMEOUT.
inline bool PumpUntilFinished(TPumpedUiDispatcher& ui, const FinishedWatcher& watcher,
                              std::chrono::seconds timeout = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (watcher.finished == 0 && std::chrono::steady_clock::now() < deadline)
        ui.pumpOne(std::chrono::milliseconds(100));
    return watcher.finished > 0;
}

// What the worker made of a batch: its status lines and the controller's success rate.
struct ShredRun {
    bool Finished = false;
    double SuccessRate = 0;
    std::vector<TShredStatusEntry> Statuses;
};

// Queues ITEMS with a controller of its own, as the templates page's Apply does, and plays the
// UI thread until the worker has closed the batch (or TIMEOUT has passed).
inline ShredRun ShredThroughController(const std::vector<std::string>& items,
                                       std::chrono::seconds timeout = std::chrono::seconds(120))
{
    auto queue = std::make_shared<TShredderQueue>();
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    FinishedWatcher watcher;
    ShredRun run;
    {
        TKorvex3ControllerFerrox controller(queue, ui);
        controller.AddFinishedListener(TOnFerroxFinishedEvent(&watcher, &FinishedWatcher::OnFinished));
        if (!controller.QueueShredderFile(items))
            return run;
        run.Finished = PumpUntilFinished(*ui, watcher, timeout);
        run.SuccessRate = controller.GetSuccessRate();
    }
    run.Statuses = queue->GetStatusEntries();
    return run;
}

// WORK's answer, run in a child process that gets LIMIT: empty when it had not answered by then
// (the child is then killed), so a call that blocks for good fails the test instead of hanging it.
inline std::optional<std::string> RunWithin(std::chrono::seconds limit, const std::function<std::string()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        close(channel[0]);
        const std::string answer = work();
        (void)!write(channel[1], answer.data(), answer.size());
        _exit(0);
    }
    close(channel[1]);
    std::string answer;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd entry{channel[0], POLLIN, 0};
        if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
        else
            ended = true;
    }
    close(channel[0]);
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

// A Unix socket bound at PATH (left in place when the descriptor closes).
inline bool BindSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

} // namespace templates_test
