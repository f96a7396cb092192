#include "foundation/logging/LastWords.h"

#include "foundation/DateTime.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/program/VersionResource.h"
#include "foundation/settings/GroupPolicies.h"
#include "platform/AppPaths.h"
#include "platform/EventLog.h"
#include "platform/PosixFile.h"

#include <chrono>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// As the logger's own error events.
constexpr std::string_view kEventSource = "Korvex 3";
constexpr std::uint32_t kEventIdError = 102;
constexpr std::uint16_t kEventCategory = 1;

struct TPlaces {
    std::optional<std::string> LogFile;
    std::optional<std::string> EventLogName;
    // The insertion strings after the text: program, file version, product version.
    std::vector<std::string> EventTail;
};

// Held only to copy or set the places: nothing that can get stuck runs under it.
std::mutex placesLock;
std::optional<TPlaces> places;

std::optional<TPlaces> Prepared()
{
    std::lock_guard held(placesLock);
    return places;
}

std::string VersionValue(const std::string& program, std::string_view key)
{
    std::string value;
    return GetFileVersionValue(program, key, value) ? value : std::string();
}

TPlaces ReadPlaces()
{
    TPlaces read;
    if (PolicyEnableWriteToLogFile())
        read.LogFile = Korvex3Logger().LogFile();
    if (PolicyEnableWriteToEventLog()) {
        read.EventLogName = EventLogNameOfSource(kEventSource);
        const std::string program = platform::ProgramFileName();
        read.EventTail = {program, VersionValue(program, "FileVersion"), VersionValue(program, "ProductVersion")};
    }
    return read;
}

bool AppendToLogFile(const std::string& file, std::string_view text)
{
    // No lock: the logger's may be held by a stuck thread, and one O_APPEND write lands whole.
    const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600));
    std::string line = "[" + FormatLogDateTime(LocalNow()) + "] [!] ";
    AppendLogFileLines(line, text);
    return fd.valid() && platform::WriteAll(fd.get(), line);
}

bool AppendToEventLog(const std::string& logName, const std::vector<std::string>& tail, std::string_view text)
{
    platform::EventRecord record;
    record.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    record.source = kEventSource;
    record.id = kEventIdError;
    record.type = platform::EventLogType::Error;
    record.category = kEventCategory;
    record.strings.emplace_back(text);
    record.strings.insert(record.strings.end(), tail.begin(), tail.end());
    return platform::EventLog().writeWithoutWaiting(logName, record);
}

} // namespace

void PrepareLastWords()
{
    TPlaces read = ReadPlaces();
    std::lock_guard held(placesLock);
    places = std::move(read);
}

bool SayLastWords(std::string_view text) noexcept
{
    try {
        const std::optional<TPlaces> to = Prepared();
        if (!to)
            return false;
        bool said = false;
        if (to->LogFile)
            said = AppendToLogFile(*to->LogFile, text) || said;
        if (to->EventLogName)
            said = AppendToEventLog(*to->EventLogName, to->EventTail, text) || said;
        return said;
    } catch (const std::exception&) {
        return false;
    }
}

void SyncLastWords() noexcept
{
    try {
        const std::optional<TPlaces> to = Prepared();
        if (!to)
            return;
        if (to->LogFile) {
            const platform::UniqueFd fd(::open(to->LogFile->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (fd.valid())
                (void)platform::SyncAtTheEnd(fd.get());
        }
        if (to->EventLogName)
            (void)platform::EventLog().sync(*to->EventLogName);
    } catch (const std::exception&) {
        // The end comes all the same.
    }
}
