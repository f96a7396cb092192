/*
 * Event logs kept as one JSON record per line, one file per log name, in a per-user state folder
 * or a folder set by the environment. Writers take an exclusive flock, cut off a torn last line,
 * append, and sync. Readers take a shared lock and skip damaged lines. EventLog() serves a test
 * log when one is set, otherwise a file log built lazily once. A memory-backed log offers the same
 * calls for tests.
 */
#include "platform/EventLog.h"
#include "platform/AppPaths.h"
#include "platform/PosixFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using nlohmann::json;

// Longer names would make file names beyond what file systems take.
constexpr std::size_t kMaxLogNameLength = 120;

// Creates missing parents first, each with mode 0700. Example: for "/a/b" with "/a" missing, it
// recurses to "/a", whose only slash is at 0, so recursion stops there. An existing non-folder
// gives false.
bool makeFolders(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    // EEXIST covers another process creating the folder first. The final stat confirms the result
    // is a folder.
    return (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && ::stat(folder.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// Any byte of a log name becomes two hex digits, so slashes or dots cannot escape the folder.
// Example: "A/" gives "412f".
std::string hexName(std::string_view name)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

bool validLogName(std::string_view name)
{
    // 120 bytes become 240 hex digits plus ".jsonl", 246 in all, under the usual 255-byte name
    // limit.
    return !name.empty() && name.size() <= kMaxLogNameLength;
}

std::string recordToLine(const EventRecord& record)
{
    // The type is stored as its number and read back by the same cast in recordFromLine.
    const json item{{"time", record.time},
                    {"source", record.source},
                    {"id", record.id},
                    {"type", static_cast<std::uint16_t>(record.type)},
                    {"category", record.category},
                    {"strings", record.strings}};
    // A log is for reading: a broken byte sequence is shown replaced rather than losing the record.
    return item.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

EventRecord recordFromLine(const std::string& line)
{
    // Throws on malformed JSON or a missing key; records() catches that per line.
    const json item = json::parse(line);
    EventRecord record;
    record.time = item.at("time").get<std::int64_t>();
    record.source = item.at("source").get<std::string>();
    record.id = item.at("id").get<std::uint32_t>();
    record.type = static_cast<EventLogType>(item.at("type").get<std::uint16_t>());
    record.category = item.at("category").get<std::uint16_t>();
    record.strings = item.at("strings").get<std::vector<std::string>>();
    return record;
}

// Error and AuditFailure map to LOG_ERR, Warning to LOG_WARNING, and every other type to LOG_INFO.
int syslogPriority(EventLogType type)
{
    switch (type) {
    case EventLogType::Error:
    case EventLogType::AuditFailure:
        return LOG_ERR;
    case EventLogType::Warning:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

void mirrorToSyslog(std::string_view logName, const EventRecord& record)
{
    std::string message = std::string(logName) + ": " + record.source + " event " + std::to_string(record.id) +
                          " category " + std::to_string(record.category);
    for (const std::string& text : record.strings)
        message += " | " + text;
    static std::once_flag opened;
    // openlog runs once per process, however many logs mirror.
    std::call_once(opened, [] { ::openlog("Korvex 3", LOG_PID, LOG_USER); });
    ::syslog(syslogPriority(record.type), "%s", message.c_str());
}

class FileEventLog final : public IEventLog {
public:
    FileEventLog(std::string folder, bool mirror) : folder_(std::move(folder)), mirror_(mirror) {}

    bool write(std::string_view logName, const EventRecord& record) override
    {
        if (!validLogName(logName) || !makeFolders(folder_))
            return false;
        // O_NOFOLLOW refuses a symlink in the log's place, and O_NONBLOCK keeps a FIFO there from
        // blocking the open.
        UniqueFd fd(::open(pathOf(logName).c_str(),
                           O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid() || !LockFile(fd.get(), LOCK_EX))
            return false;
        // The torn tail must be removed before appending, or the new line would join the broken
        // one.
        const std::optional<off_t> end = wholeRecordsEnd(fd.get());
        if (!end || !appendRecord(fd.get(), *end, recordToLine(record)))
            return false;
        // Mirrored only after the record is on disk, so syslog never shows a record the file
        // lacks.
        if (mirror_)
            mirrorToSyslog(logName, record);
        return true;
    }

    bool writeWithoutWaiting(std::string_view logName, const EventRecord& record) override
    {
        if (!validLogName(logName) || !makeFolders(folder_))
            return false;
        UniqueFd fd(::open(pathOf(logName).c_str(),
                           O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return false;
        // A writer holding the lock has its record written or is about to: one O_APPEND write
        // lands whole after it or before it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && !wholeRecordsEnd(fd.get()))
            return false;
        return WriteAll(fd.get(), recordToLine(record));
    }

    bool sync(std::string_view logName) override
    {
        if (!validLogName(logName))
            return false;
        // Opened without O_CREAT, so syncing a log never written fails.
        UniqueFd fd(::open(pathOf(logName).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        return fd.valid() && SyncAtTheEnd(fd.get()) == 0;
    }

    std::optional<std::uint64_t> recordCount(std::string_view logName) const override
    {
        std::string text;
        if (!readLog(logName, text))
            return std::nullopt;
        std::uint64_t count = 0;
        // Counts line ends, so a torn last line without one is not counted.
        for (const char c : text)
            count += c == '\n' ? 1 : 0;
        return count;
    }

    std::vector<EventRecord> records(std::string_view logName) const override
    {
        std::vector<EventRecord> result;
        std::string text;
        if (!readLog(logName, text))
            return result;
        std::size_t start = 0;
        // Only text up to the last line end is read; a torn tail is ignored.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            try {
                result.push_back(recordFromLine(text.substr(start, end - start)));
            } catch (const std::exception&) {
                // A line damaged by hand is skipped; the others still read.
            }
        }
        return result;
    }

    bool clear(std::string_view logName) override
    {
        if (!validLogName(logName))
            return false;
        UniqueFd fd(::open(pathOf(logName).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        // Truncates under the exclusive lock, so no writer appends part-way through. A missing log
        // gives false.
        return fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
               LockFile(fd.get(), LOCK_EX) && ::ftruncate(fd.get(), 0) == 0 &&
               ::fdatasync(fd.get()) == 0;
    }

private:
    std::string pathOf(std::string_view logName) const { return folder_ + "/" + hexName(logName) + ".jsonl"; }

    // Where the last whole record of the locked log ends. A writer killed part of the way through
    // leaves a record without its line end; it is cut off here, or the next record would be glued
    // to it and neither could be read back.
    static std::optional<off_t> wholeRecordsEnd(int fd)
    {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        char last = '\n';
        // An empty log, or one ending in '\n', needs no reading. Only a torn tail causes a full
        // read.
        if (info.st_size == 0 || (::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n'))
            return info.st_size;
        std::string text;
        if (::lseek(fd, 0, SEEK_SET) != 0 || !ReadAll(fd, text))
            return std::nullopt;
        const std::size_t lineEnd = text.rfind('\n');
        // Example: "A\nB" has its last '\n' at offset 1, so the end is 2 and "B" is cut. With no
        // '\n' at all, everything goes.
        const off_t end = lineEnd == std::string::npos ? 0 : static_cast<off_t>(lineEnd + 1);
        if (::ftruncate(fd, end) != 0)
            return std::nullopt;
        return end;
    }

    // Appends LINE at END; when the disk stops it part of the way, the log is cut back to END so a
    // failed append leaves it exactly as it was.
    static bool appendRecord(int fd, off_t end, const std::string& line)
    {
        if (WriteAll(fd, line) && ::fdatasync(fd) == 0)
            return true;
        // errno is saved because ftruncate and fdatasync may overwrite the write's own error.
        const int error = errno;
        if (::ftruncate(fd, end) == 0)
            ::fdatasync(fd);
        errno = error;
        return false;
    }

    bool readLog(std::string_view logName, std::string& text) const
    {
        if (!validLogName(logName))
            return false;
        // Non-blocking, so a FIFO put in place of a log cannot hold the reader.
        UniqueFd fd(::open(pathOf(logName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        // A shared lock lets readers overlap each other but not a locked writer's truncation.
        return fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
               LockFile(fd.get(), LOCK_SH) && ReadAll(fd.get(), text);
    }

    const std::string folder_;
    const bool mirror_;
};

class MemoryEventLog final : public IEventLog {
public:
    bool write(std::string_view logName, const EventRecord& record) override
    {
        if (!validLogName(logName))
            return false;
        std::lock_guard lock(mutex_);
        // The first write to a name creates its log.
        logs_[std::string(logName)].push_back(record);
        return true;
    }
    std::optional<std::uint64_t> recordCount(std::string_view logName) const override
    {
        std::lock_guard lock(mutex_);
        const auto it = logs_.find(std::string(logName));
        if (it == logs_.end())
            return std::nullopt;
        return it->second.size();
    }
    std::vector<EventRecord> records(std::string_view logName) const override
    {
        std::lock_guard lock(mutex_);
        const auto it = logs_.find(std::string(logName));
        // Returns a copy, so the caller reads it without holding the lock.
        return it == logs_.end() ? std::vector<EventRecord> {} : it->second;
    }
    bool clear(std::string_view logName) override
    {
        std::lock_guard lock(mutex_);
        const auto it = logs_.find(std::string(logName));
        // Like the file log, clearing a log never written gives false.
        if (it == logs_.end())
            return false;
        it->second.clear();
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<EventRecord>> logs_;
};

std::mutex& eventLogLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<IEventLog>& eventLogForTesting()
{
    static std::shared_ptr<IEventLog> eventLog;
    return eventLog;
}

std::shared_ptr<IEventLog>& fileEventLog()
{
    static std::shared_ptr<IEventLog> eventLog;
    return eventLog;
}

std::string userStateFolder() { return UserBaseFolder("XDG_STATE_HOME", "/.local/state"); }

} // namespace

std::string EventLogFolderFromEnvironment()
{
    const std::string redirected = EnvironmentVariable("KORVEX_EVENTLOG_DIR");
    if (!redirected.empty())
        return redirected;
    return userStateFolder() + "/pellmarsh-eventlog";
}

// The test log wins when set. Otherwise the file log is created once, from the environment at
// first call, with syslog mirroring on.
IEventLog& EventLog()
{
    std::lock_guard lock(eventLogLock());
    if (eventLogForTesting())
        return *eventLogForTesting();
    if (!fileEventLog())
        fileEventLog() = MakeFileEventLog(EventLogFolderFromEnvironment(), true);
    return *fileEventLog();
}

void SetEventLogForTesting(std::shared_ptr<IEventLog> eventLog)
{
    std::lock_guard lock(eventLogLock());
    eventLogForTesting() = std::move(eventLog);
    // Removing the test log also drops the file log, so the next EventLog() reads the environment
    // again.
    if (!eventLogForTesting())
        fileEventLog().reset();
}

std::unique_ptr<IEventLog> MakeMemoryEventLog()
{
    return std::make_unique<MemoryEventLog>();
}

std::unique_ptr<IEventLog> MakeFileEventLog(std::string folder, bool mirrorToSyslog)
{
    return std::make_unique<FileEventLog>(std::move(folder), mirrorToSyslog);
}

} // namespace platform
