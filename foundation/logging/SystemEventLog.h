#pragma once

// Event-source registration and event reports, on the platform's event-log store. A source is
// registered under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\EventLog\<log>\<source>";
// a report goes to the log its source is registered in, or to "Application".

#include "platform/EventLog.h"
#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kEventLogServicesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\";

// The values that register a source: the message file and the supported types, and with
// categories the category message file and count.
[[nodiscard]] std::vector<platform::RegNamedValue> SourceRegistrationValues(std::string_view MessageFile,
                                                                            std::uint32_t TypesSupported,
                                                                            std::uint32_t CategoryCount);
// Those of WANTED that STORED (the value under a name, empty when absent) lacks or holds otherwise.
[[nodiscard]] std::vector<platform::RegNamedValue> RegistrationValuesToWrite(
    const std::vector<platform::RegNamedValue>& wanted,
    const std::function<std::optional<platform::RegValue>(std::string_view)>& stored);

class TSystemEventLog {
public:
    // Writes what the source's registration lacks, in one change of the machine hive; false when
    // the key could not be opened or created or a value could not be written.
    [[nodiscard]] bool RegisterSource(std::string_view LogName, std::string_view Source, std::string_view MessageFile,
                        std::uint32_t TypesSupported, std::uint32_t CategoryCount);
    // Writes one event with the strings as insertion strings; true when it was written.
    [[nodiscard]] bool ReportEvent(std::uint32_t EventId, platform::EventLogType EventType, std::uint16_t Category,
                     std::string_view Source, const std::vector<std::string>& Strings);
    // The source name of the last registration.
    std::string Source() const;

private:
    mutable std::mutex mutex_;
    std::string source_;
};

// The process-wide instance, created on first use.
TSystemEventLog& SystemEventLog();

// The log a source is registered in; "Application" when it is registered nowhere.
std::string EventLogNameOfSource(std::string_view Source);

// Start-up clears the process-wide instance; tear-down frees it.
void FileFormatsEventLogWindowsStartup();
void FileFormatsEventLogWindowsTeardown();
