#pragma once

// Record store standing in for the system event log: named logs of event records that can be
// written, counted and cleared. The file-backed store keeps one JSON-lines file per log under
//   KORVEX_EVENTLOG_DIR, or $XDG_STATE_HOME/pellmarsh-eventlog (~/.local/state when unset),
// named after the hex form of the log name, so a log name never acts as a path. Every written
// record is also sent to syslog (ident "Korvex 3"). Writers in several threads and processes are
// serialised by flock on the log's file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Numbered as the system's event types.
enum class EventLogType : std::uint16_t {
    Success = 0,
    Error = 1,
    Warning = 2,
    Information = 4,
    AuditSuccess = 8,
    AuditFailure = 16,
};

struct EventRecord {
    std::int64_t time = 0; // seconds since 1970-01-01 UTC
    std::string source;
    std::uint32_t id = 0;
    EventLogType type = EventLogType::Information;
    std::uint16_t category = 0;
    std::vector<std::string> strings;

    bool operator==(const EventRecord&) const = default;
};

class IEventLog {
public:
    virtual ~IEventLog() = default;

    // Appends RECORD to the log, creating the log when missing; false when it cannot be written.
    [[nodiscard]] virtual bool write(std::string_view logName, const EventRecord& record) = 0;
    // Appends RECORD waiting for nothing: not for another writer's lock (the record is appended all
    // the same, in one write) and not for the device (sync does that). For the last words of a
    // process that ends while one of its threads may hold the lock in a sync that never returns.
    [[nodiscard]] virtual bool writeWithoutWaiting(std::string_view logName, const EventRecord& record)
    {
        return write(logName, record);
    }
    // Syncs the log to its device (SyncAtTheEnd); true when there is nothing to sync.
    [[nodiscard]] virtual bool sync(std::string_view) { return true; }
    // The number of records; empty when the log does not exist.
    virtual std::optional<std::uint64_t> recordCount(std::string_view logName) const = 0;
    // The records, oldest first; empty when the log does not exist.
    virtual std::vector<EventRecord> records(std::string_view logName) const = 0;
    // Removes every record; the log stays. False when the log does not exist or cannot be written.
    [[nodiscard]] virtual bool clear(std::string_view logName) = 0;
};

// The process-wide store (files, see above), or the one set for testing.
IEventLog& EventLog();
// Replaces the process-wide store; nullptr restores the file-backed one.
void SetEventLogForTesting(std::shared_ptr<IEventLog> eventLog);
// A store that lives in memory only, for tests.
std::unique_ptr<IEventLog> MakeMemoryEventLog();
// The file-backed store in FOLDER; MIRRORTOSYSLOG also sends each record to syslog.
std::unique_ptr<IEventLog> MakeFileEventLog(std::string folder, bool mirrorToSyslog);
// The folder named by the environment (or its default).
std::string EventLogFolderFromEnvironment();

} // namespace platform
