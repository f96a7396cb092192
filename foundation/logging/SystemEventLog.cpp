#include "foundation/logging/SystemEventLog.h"

#include "platform/Registry.h"

#include <chrono>
#include <memory>

namespace {

std::string sourceKey(std::string_view logName, std::string_view source)
{
    return std::string(kEventLogServicesKey) + std::string(logName) + "\\" + std::string(source) + "\\";
}

} // namespace

bool TSystemEventLog::RegisterSource(std::string_view LogName, std::string_view Source, std::string_view MessageFile,
                                     std::uint32_t TypesSupported, std::uint32_t CategoryCount)
{
    {
        std::lock_guard lock(mutex_);
        source_ = Source;
    }
    platform::IRegistry& registry = platform::Registry();
    const std::string key = sourceKey(LogName, Source);
    if (!registry.createKey(platform::RegRoot::LocalMachine, key))
        return false;
    if (!registry.writeValue(platform::RegRoot::LocalMachine, key, "EventMessageFile",
                             platform::RegValue::ExpandString(std::string(MessageFile))) ||
        !registry.writeValue(platform::RegRoot::LocalMachine, key, "TypesSupported",
                             platform::RegValue::DWord(TypesSupported)))
        return false;
    if (CategoryCount > 0) {
        return registry.writeValue(platform::RegRoot::LocalMachine, key, "CategoryMessageFile",
                                   platform::RegValue::ExpandString(std::string(MessageFile))) &&
               registry.writeValue(platform::RegRoot::LocalMachine, key, "CategoryCount",
                                   platform::RegValue::DWord(CategoryCount));
    }
    return true;
}

bool TSystemEventLog::ReportEvent(std::uint32_t EventId, platform::EventLogType EventType, std::uint16_t Category,
                                  std::string_view Source, const std::vector<std::string>& Strings)
{
    platform::EventRecord record;
    record.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    record.source = Source;
    record.id = EventId;
    record.type = EventType;
    record.category = Category;
    record.strings = Strings;
    return platform::EventLog().write(EventLogNameOfSource(Source), record);
}

std::string TSystemEventLog::Source() const
{
    std::lock_guard lock(mutex_);
    return source_;
}

std::string EventLogNameOfSource(std::string_view Source)
{
    if (Source.empty())
        return "Application";
    platform::IRegistry& registry = platform::Registry();
    for (const std::string& logName : registry.subKeyNames(platform::RegRoot::LocalMachine, kEventLogServicesKey)) {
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
    FileFormatsEventLogWindowsTeardown();
}

void FileFormatsEventLogWindowsTeardown()
{
    std::lock_guard lock(instanceLock());
    instance().reset();
}
