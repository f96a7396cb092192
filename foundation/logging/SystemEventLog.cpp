/*
 * Registers event sources in the machine registry hive and writes event records through the
 * platform event log. RegisterSource builds the wanted values with SourceRegistrationValues, reads
 * each stored value back, and writes only those that differ. ReportEvent stamps a record with the
 * current time and sends it to the log found by searching every log key under kEventLogServicesKey
 * for the source. One process-wide TSystemEventLog is created lazily under its own lock.
 */
#include "foundation/logging/SystemEventLog.h"

#include "platform/Registry.h"

#include <chrono>
#include <functional>
#include <optional>
#include <memory>

namespace {

std::string sourceKey(std::string_view logName, std::string_view source)
{
    // ("System", "Foo") gives kEventLogServicesKey followed by "System\Foo\".
    return std::string(kEventLogServicesKey) + std::string(logName) + "\\" + std::string(source) + "\\";
}

} // namespace

std::vector<platform::RegNamedValue> SourceRegistrationValues(std::string_view MessageFile, std::uint32_t TypesSupported,
                                                              std::uint32_t CategoryCount)
{
    std::vector<platform::RegNamedValue> values{
        {"EventMessageFile", platform::RegValue::ExpandString(std::string(MessageFile))},
        {"TypesSupported", platform::RegValue::DWord(TypesSupported)},
    };
    // Without categories a source is registered with two values; with them, four.
    if (CategoryCount > 0) {
        values.push_back({"CategoryMessageFile", platform::RegValue::ExpandString(std::string(MessageFile))});
        values.push_back({"CategoryCount", platform::RegValue::DWord(CategoryCount)});
    }
    return values;
}

std::vector<platform::RegNamedValue> RegistrationValuesToWrite(
    const std::vector<platform::RegNamedValue>& wanted,
    const std::function<std::optional<platform::RegValue>(std::string_view)>& stored)
{
    std::vector<platform::RegNamedValue> missing;
    for (const platform::RegNamedValue& value : wanted) {
        // An absent value is an empty optional, which never equals a wanted value, so it is
        // written; a stored value that compares unequal is written too.
        if (stored(value.name) != value.value)
            missing.push_back(value);
    }
    return missing;
}

bool TSystemEventLog::RegisterSource(std::string_view LogName, std::string_view Source, std::string_view MessageFile,
                                     std::uint32_t TypesSupported, std::uint32_t CategoryCount)
{
    {
        std::lock_guard lock(mutex_);
        // source_ is set before any registry work, so Source() reports it even when registration
        // fails.
        source_ = Source;
    }
    platform::IRegistry& registry = platform::Registry();
    const std::string key = sourceKey(LogName, Source);
    // Every start registers the source; rewriting the machine hive each time, when the values are
    // already in place, cost the start several synced file replacements (and fails without rights).
    const auto missing = RegistrationValuesToWrite(
        SourceRegistrationValues(MessageFile, TypesSupported, CategoryCount),
        [&](std::string_view name) { return registry.readValue(platform::RegRoot::LocalMachine, key, name); });
    // Every value already matches, so nothing is written and the hive is not touched.
    if (missing.empty())
        return true;
    return registry.writeValues(platform::RegRoot::LocalMachine, key, missing);
}

bool TSystemEventLog::ReportEvent(std::uint32_t EventId, platform::EventLogType EventType, std::uint16_t Category,
                                  std::string_view Source, const std::vector<std::string>& Strings)
{
    platform::EventRecord record;
    // Whole seconds since the system clock's epoch.
    record.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    record.source = Source;
    record.id = EventId;
    record.type = EventType;
    record.category = Category;
    record.strings = Strings;
    // The log is looked up on every report, costing one key test per log.
    return platform::EventLog().write(EventLogNameOfSource(Source), record);
}

std::string TSystemEventLog::Source() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

std::string EventLogNameOfSource(std::string_view Source)
{
    // An empty source skips the registry search.
    if (Source.empty())
        return "Application";
    platform::IRegistry& registry = platform::Registry();
    for (const std::string& logName : registry.subKeyNames(platform::RegRoot::LocalMachine, kEventLogServicesKey)) {
        // The first log whose subkeys hold the source wins, in the order subKeyNames returns them.
        if (registry.keyExists(platform::RegRoot::LocalMachine, sourceKey(logName, Source)))
            return logName;
    }
    return "Application";
}

namespace {

std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TSystemEventLog>& instance()
{
    static std::unique_ptr<TSystemEventLog> eventLog;
    return eventLog;
}

} // namespace

TSystemEventLog& SystemEventLog()
{
    std::lock_guard lock(instanceLock());
    if (!instance())
        instance() = std::make_unique<TSystemEventLog>();
    return *instance();
}

void FileFormatsEventLogWindowsStartup()
{
    // Start-up drops any instance left from an earlier run, so the next SystemEventLog call
    // creates a fresh one.
    FileFormatsEventLogWindowsTeardown();
}

void FileFormatsEventLogWindowsTeardown()
{
    std::lock_guard lock(instanceLock());
    instance().reset();
}
