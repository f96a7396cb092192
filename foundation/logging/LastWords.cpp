/*
 * Writes a final message while the process is ending, along paths that take no lock a stuck thread
 * might hold. PrepareLastWords reads the places once and stores them under a short lock. These are
 * the log file and the event log, each only when its policy allows, and a runtime folder owned by
 * the user. Later calls copy that set and never read policy or settings themselves. SayLastWords
 * appends to the log file and event log, and SyncLastWords flushes them. LeaveNoteInRuntimeFolder
 * writes a per-process note, which TakeNotesLeftInRuntimeFolder, run in a later process, hands
 * over oldest first and deletes once taken.
 */
#include "foundation/logging/LastWords.h"

#include "foundation/DateTime.h"
#include "foundation/logging/LogFile.h"
#include "foundation/program/Branding.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/program/VersionResource.h"
#include "foundation/settings/GroupPolicies.h"
#include "platform/AppPaths.h"
#include "platform/EventLog.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <optional>
#include <string>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// As the logger's own error events.
constexpr std::string_view kEventSource = "Korvex 3";
constexpr std::uint32_t kEventIdError = 102;
constexpr std::uint16_t kEventCategory = 1;

struct TPlaces {
    // The user's runtime folder, when it is one: absolute, a folder of the user's own.
    std::optional<std::string> RuntimeFolder;
    std::optional<std::string> LogFile;
    std::optional<std::string> EventLogName;
    // The insertion strings after the text: program, file version, product version.
    std::vector<std::string> EventTail;
    // This process's note in the runtime folder.
    std::string NoteName;
};

// Temporary names of notes: one per write, so two writers never share one.
std::atomic<unsigned> noteWrites{0};

// Held only to copy or set the places: nothing that can get stuck runs under it.
std::mutex placesLock;
// Empty until PrepareLastWords has run; until then every writer returns false or does nothing.
std::optional<TPlaces> places;

// A copy is returned so the caller works without the lock and can never block others on it.
std::optional<TPlaces> Prepared()
{
    std::lock_guard held(placesLock);
    return places;
}

std::string VersionValue(const std::string& program, std::string_view key)
{
    std::string value;
    // A missing key gives an empty string, so the event record always carries three tail strings.
    return GetFileVersionValue(program, key, value) ? value : std::string();
}

std::optional<std::string> RuntimeFolder()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // Only the user's own folder: a note in another's could be read, or replaced, by them.
    if (folder == nullptr || folder[0] != '/' || ::lstat(folder, &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return std::string(folder);
}

// Every note of this program starts so; the process id follows, so two processes never write
// one note.
std::string NotePrefix() { return Korvex3Branding().InternalName + ".last-words."; }

TPlaces ReadPlaces()
{
    TPlaces read;
    read.RuntimeFolder = RuntimeFolder();
    // Without a usable folder NoteName stays empty; the note functions check RuntimeFolder and
    // return first.
    if (read.RuntimeFolder)
        read.NoteName = NotePrefix() + std::to_string(::getpid());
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
    // The text goes through AppendLogFileLines after the timestamp and the "[!]" mark. The answer
    // is true only when the file opened and every byte was written.
    std::string line = "[" + FormatLogDateTime(LocalNow()) + "] [!] ";
    AppendLogFileLines(line, text);
    return fd.valid() && platform::WriteAll(fd.get(), line);
}

bool AppendToEventLog(const std::string& logName, const std::vector<std::string>& tail, std::string_view text)
{
    platform::EventRecord record;
    // Seconds since the epoch, taken from the system clock.
    record.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    record.source = kEventSource;
    record.id = kEventIdError;
    record.type = platform::EventLogType::Error;
    record.category = kEventCategory;
    // The text comes first, then program, file version and product version, in EventTail's order.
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
        // Each append comes before `|| said`, so both paths are always tried; a failed log file
        // and a written event give true.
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
            // No O_CREAT: a missing file is not created just to be synced.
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

void SayOnStandardError(std::string_view text) noexcept
{
    (void)platform::WriteAll(STDERR_FILENO, text);
}

bool LeaveNoteInRuntimeFolder(std::string_view text) noexcept
{
    try {
        const std::optional<TPlaces> to = Prepared();
        if (!to || !to->RuntimeFolder)
            return false;
        const std::string note = *to->RuntimeFolder + "/" + to->NoteName;
        // Empty text deletes the note, and a note already gone counts as done, so a repeated call
        // also returns true.
        if (text.empty())
            return ::unlink(note.c_str()) == 0 || errno == ENOENT;
        // The counter gives each write its own name, e.g. ".tmp0" then ".tmp1". O_EXCL with
        // O_NOFOLLOW refuses any existing name or link, so a leftover of the same name is removed
        // first.
        const std::string temporary = note + ".tmp" + std::to_string(noteWrites.fetch_add(1));
        (void)::unlink(temporary.c_str());
        bool written = false;
        {
            const platform::UniqueFd fd(
                ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            written = fd.valid() && platform::WriteAll(fd.get(), text);
        }
        // The rename replaces the note in one step, so a reader sees the old note or the new one,
        // never half of one; on any failure the temporary is deleted.
        if (written && ::rename(temporary.c_str(), note.c_str()) == 0)
            return true;
        (void)::unlink(temporary.c_str());
        return false;
    } catch (...) {
        return false;
    }
}

void TakeNotesLeftInRuntimeFolder(const std::function<bool(std::string_view text)>& take)
{
    const std::optional<TPlaces> to = Prepared();
    if (!to || !to->RuntimeFolder)
        return;
    const std::string prefix = NotePrefix();
    struct TNote {
        std::string Name;
        struct timespec Changed {};
    };
    std::vector<TNote> notes;
    const platform::UniqueFd folder(::open(to->RuntimeFolder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return;
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate is used while
    // folder stays open for fstatat and openat.
    const int copy = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // This process's own note and notes half-written (a temporary name) are not an earlier end's.
        if (!name.starts_with(prefix) || name == to->NoteName || name.find(".tmp") != std::string::npos)
            continue;
        struct stat info {};
        // Only regular files owned by this user count, checked without following links.
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            notes.push_back({name, info.st_mtim});
    }
    ::closedir(listing);
    // Oldest change first; nanoseconds break ties within one second.
    std::sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) {
        return a.Changed.tv_sec != b.Changed.tv_sec ? a.Changed.tv_sec < b.Changed.tv_sec
                                                    : a.Changed.tv_nsec < b.Changed.tv_nsec;
    });
    for (const TNote& note : notes) {
        const platform::UniqueFd fd(::openat(folder.get(), note.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        std::string text;
        // A note is deleted only when take accepts it; a note that is unreadable or refused stays
        // for the next call.
        if (fd.valid() && platform::ReadAll(fd.get(), text) && take(text))
            (void)::unlinkat(folder.get(), note.Name.c_str(), 0);
    }
}
