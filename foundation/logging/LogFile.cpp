#include "foundation/logging/LogFile.h"
#include "foundation/logging/PortableModeFiles.h"

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/program/VersionResource.h"
#include "foundation/settings/IniFile.h"
#include "foundation/program/Branding.h"
#include "foundation/settings/GroupPolicies.h"
#include "foundation/paths/ProgramFileNames.h"
#include "foundation/settings/Options.h"
#include "platform/AppPaths.h"
#include "platform/PosixFile.h"
#include "platform/SystemDebugOutput.h"

#include <fmt/format.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kEventSource = "Korvex 3";
constexpr std::uint32_t kEventIdException = 101;
constexpr std::uint32_t kEventIdError = 102;
constexpr std::uint16_t kEventCategory = 1;
constexpr const char* kLogFileName = kKorvex3LogFileName;
// Appends retry when another process rotates the file between our open and our lock.
constexpr int kMaxAppendAttempts = 16;

// --- module state ---

std::mutex ownerLock;
std::unique_ptr<TKorvex3Logger> owner;
std::atomic<TKorvex3Logger*> published{nullptr};
// Set while this thread makes the logger; lines it writes meanwhile wait in pendingLines.
thread_local bool makingLogger = false;
thread_local std::vector<std::string> pendingLines;
// How many logger operations are running on this thread.
thread_local int loggerDepth = 0;
// Set while the logger hands its own error or exception to the debug log: the file gets that
// report once, as the dated line that follows, not a second time through the text sink.
thread_local bool reportingToDebugLog = false;
// A broken policy value fails on every line; the event log hears of it once per run.
std::atomic<bool> loggerPathFailureReported{false};
// Portable mode asked for in a package's folder: the logger writes neither its file nor the event
// log (set when the logger is made).
std::atomic<bool> storesNothing{false};
TDebugLogHandlerId sinkId = 0;

std::mutex clockLock;
TLocalClock& testClock()
{
    static TLocalClock clock;
    return clock;
}

struct VersionTexts {
    std::string product;
    std::string file;
};
std::mutex versionLock;
std::unique_ptr<VersionTexts> versionTexts;

VersionTexts loggerVersions()
{
    std::lock_guard lock(versionLock);
    if (!versionTexts) {
        auto texts = std::make_unique<VersionTexts>();
        const std::string program = platform::ProgramFileName();
        // A program without a version resource logs empty version texts.
        if (!GetFileVersionValue(program, "ProductVersion", texts->product))
            texts->product.clear();
        if (!GetFileVersionValue(program, "FileVersion", texts->file))
            texts->file.clear();
        versionTexts = std::move(texts);
    }
    return *versionTexts;
}

TDateTimeParts now()
{
    TLocalClock clock;
    {
        std::lock_guard lock(clockLock);
        clock = testClock();
    }
    return clock ? clock() : LocalNow();
}

class DepthScope {
public:
    DepthScope() { ++loggerDepth; }
    ~DepthScope() { --loggerDepth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// --- event log ---

void reportToEventLog(std::uint32_t eventId, std::vector<std::string> strings)
{
    try {
        if (!storesNothing.load() && PolicyEnableWriteToEventLog())
            // A failed report has nowhere left to go: the event log is the last place.
            (void)SystemEventLog().ReportEvent(eventId, platform::EventLogType::Error, kEventCategory, kEventSource, strings);
    } catch (const std::exception&) {
        // The event log is the last place a failure can be reported to.
    }
}

void LogExceptionToEventLog(const std::exception& e, std::string_view context)
{
    const VersionTexts versions = loggerVersions();
    reportToEventLog(kEventIdException,
                     {e.what(), std::string(context), platform::ProgramFileName(), versions.file, versions.product});
}

void LogErrorToEventLog(std::string_view text)
{
    const VersionTexts versions = loggerVersions();
    reportToEventLog(kEventIdError, {std::string(text), platform::ProgramFileName(), versions.file, versions.product});
}

// A failed policy or option read. On the logger's own path (or while it is being made) a report
// through the logger would read the same policy again, so it goes to the event log only.
void reportReadFailure(const std::exception& e, std::string_view context)
{
    if (loggerDepth > 0 || makingLogger) {
        if (!loggerPathFailureReported.exchange(true))
            LogExceptionToEventLog(e, context);
        return;
    }
    Korvex3Logger().LogException(e, context);
}

void LoggerDebugLineSink(const std::string& line)
{
    if (!reportingToDebugLog)
        Korvex3Logger().AddLine(line);
}
void LoggerDebugLinesSink(const std::vector<std::string>& lines)
{
    if (!reportingToDebugLog)
        Korvex3Logger().AddLines(lines);
}

// The logger's own report in the debug log, kept out of the file (see reportingToDebugLog).
template <typename TReport>
void ReportToDebugLog(const TReport& report)
{
    struct TReporting {
        bool Outer = std::exchange(reportingToDebugLog, true);
        ~TReporting() { reportingToDebugLog = Outer; }
    } reporting;
    try {
        report();
    } catch (const std::exception&) {
        // A failing debug-log sink must not stop the report.
    }
}

// --- files ---

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Creates FOLDER and its missing parents; the folders it creates are private to the user (the
// log names files the user had destroyed).
void makeFolders(const std::string& folder)
{
    std::string prefix;
    std::size_t from = 0;
    while (from <= folder.size()) {
        const auto slash = folder.find('/', from);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        prefix = folder.substr(0, end);
        from = end + 1;
        if (prefix.empty())
            continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            throwErrno("cannot create folder " + prefix);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error("not a folder: " + folder);
}

// Writes the whole content of SOURCE (from offset 0) as a gzip stream to TARGET, synced. At the
// fastest level: the default level took up to twice as long, for an archive a seventh smaller, and
// the next rotation waits behind this one.
std::mutex archiveSyncLock;
std::function<int(int)> archiveSyncForTesting;

int syncArchive(int fd)
{
    std::function<int(int)> sync;
    {
        std::lock_guard lock(archiveSyncLock);
        sync = archiveSyncForTesting;
    }
    return sync ? sync(fd) : ::fsync(fd);
}

void writeGzipCopy(int source, const std::string& target)
{
    ::unlink(target.c_str());
    platform::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        throwErrno("cannot create " + target);
    const int gzFd = ::dup(out.get());
    if (gzFd < 0)
        throwErrno("cannot duplicate handle of " + target);
    gzFile gz = ::gzdopen(gzFd, "wb1");
    if (gz == nullptr) {
        ::close(gzFd);
        throw std::runtime_error("cannot start gzip stream " + target);
    }
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::pread(source, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (::gzwrite(gz, buffer.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) {
            ok = false;
            break;
        }
        offset += got;
    }
    ok = ::gzclose(gz) == Z_OK && ok;
    ok = ok && syncArchive(out.get()) == 0;
    ok = out.close() && ok;
    if (!ok) {
        ::unlink(target.c_str());
        throw std::runtime_error("cannot write archive " + target);
    }
}

// MAKEFOLDER: the data folder is made now, so a folder that cannot be made falls back to the
// program's folder; portable mode, which never writes there, makes nothing.
std::string makeLogFileName(bool makeFolder)
{
    try {
        const std::string templateText = DataFolderTemplate() + Korvex3Branding().InternalName + ".log";
        const std::string resolved = PathTemplates().Resolve(ToNativePathSeparators(templateText), true);
        // An unfilled placeholder must not become a folder named after it.
        if (!IsFullyResolved(resolved) || resolved.empty() || resolved.front() != '/')
            throw std::runtime_error("the data folder is unknown: " + resolved);
        if (makeFolder)
            makeFolders(parentFolder(resolved));
        return resolved;
    } catch (const std::exception&) {
        return platform::ProgramFolder() + kLogFileName;
    }
}

enum class PortableChoice { none, inForce, refused };

PortableChoice portableChoice()
{
    try {
        if (PortableModeInForce())
            return PortableChoice::inForce;
        return PortableModeRefusedInPackageOrRootFolder() ? PortableChoice::refused : PortableChoice::none;
    } catch (const std::exception& e) {
        reportReadFailure(e, "TKorvex3Logger.Create");
        return PortableChoice::none;
    }
}

void flushPendingLines(TKorvex3Logger& logger)
{
    std::vector<std::string> lines;
    lines.swap(pendingLines);
    for (const auto& line : lines)
        logger.AddLine(line);
}

} // namespace

void AppendLogFileLines(std::string& out, std::string_view text)
{
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out += line;
        out += "\r\n";
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

// --- the logger ---

TKorvex3Logger& Korvex3Logger()
{
    if (auto* ready = published.load(std::memory_order_acquire))
        return *ready;
    if (makingLogger) {
        // Asked again while this thread makes the logger: a stand-in that collects the lines.
        static TKorvex3Logger collecting(TKorvex3Logger::Mode::collecting);
        return collecting;
    }

    // Made without a lock held: reading the settings may write debug lines, whose lock other
    // threads hold while they wait here. Should two threads race, one logger is kept.
    std::unique_ptr<TKorvex3Logger> made(new TKorvex3Logger(TKorvex3Logger::Mode::writing));
    PortableChoice portable = PortableChoice::none;
    {
        struct MakingScope {
            MakingScope() { makingLogger = true; }
            ~MakingScope() { makingLogger = false; }
        } making;
        portable = portableChoice();
        made->logFile_ = makeLogFileName(portable == PortableChoice::none);
        std::string policyFile;
        if (PolicyLogFilename(policyFile) && !policyFile.empty())
            made->logFile_ = policyFile;
        if (portable == PortableChoice::inForce)
            made->logFile_ = PortableLogFileName();
        if (portable == PortableChoice::refused)
            made->mode_ = TKorvex3Logger::Mode::silent;
        made->eventMessageFile_ = platform::ProgramFolder() + "Korvex3.Events64.dll";
        loggerVersions();
    }

    TKorvex3Logger* logger = nullptr;
    bool kept = false;
    {
        std::lock_guard lock(ownerLock);
        logger = published.load(std::memory_order_acquire);
        if (logger == nullptr) {
            storesNothing = made->mode_ == TKorvex3Logger::Mode::silent;
            owner = std::move(made);
            logger = owner.get();
            published.store(logger, std::memory_order_release);
            kept = true;
        }
    }
    if (kept && !storesNothing.load()) {
        // Without the registration events still get written, only without message texts.
        try {
            if (!SystemEventLog().RegisterSource(kEventSource, kEventSource, logger->eventMessageFile_, 7, 1))
                platform::SystemDebugOutput("event source " + std::string(kEventSource) + " not registered");
        } catch (const std::exception& e) {
            platform::SystemDebugOutput("event source " + std::string(kEventSource) + " not registered: " + e.what());
        }
    }
    flushPendingLines(*logger);
    return *logger;
}

void TKorvex3Logger::LogException(const std::exception& e, std::string_view context)
{
    DepthScope depth;
    ReportToDebugLog([&] { DebugLogger().LogException(e, context, kDebugLevelException); });
    LogExceptionToEventLog(e, context);
    LogExceptionToLogFile(e, context);
}

void TKorvex3Logger::LogError(std::string_view text)
{
    DepthScope depth;
    ReportToDebugLog([&] { DebugLogger().LogError(text, kDebugLevelError); });
    LogErrorToEventLog(text);
    LogErrorToLogFile(text);
}

void TKorvex3Logger::AddLine(std::string_view line) { AddLineToLogFile(line); }

void TKorvex3Logger::AddLines(const std::vector<std::string>& lines)
{
    DepthScope depth;
    if (mode_ == Mode::collecting) {
        pendingLines.insert(pendingLines.end(), lines.begin(), lines.end());
        return;
    }
    if (lines.empty() || mode_ == Mode::silent)
        return;
    try {
        if (!PolicyEnableWriteToLogFile())
            return;
        std::string text;
        std::size_t size = 0;
        for (const std::string& line : lines)
            size += line.size() + 2;
        text.reserve(size);
        for (const std::string& line : lines)
            AppendLogFileLines(text, line);
        appendToLogFile(text);
    } catch (const std::exception& e) {
        // Each line is reported as lost, as if it had been written alone.
        for (const std::string& line : lines)
            LogExceptionToEventLog(e, fmt::format("TKorvex3Logger.AddLineToLogFile({})", line));
    }
}

void TKorvex3Logger::LogExceptionToLogFile(const std::exception& e, std::string_view context)
{
    try {
        if (PolicyEnableWriteToLogFile())
            AddLineToLogFile("[" + FormatLogDateTime(now()) + "] [!] " + e.what() + ": " + std::string(context));
    } catch (const std::exception& failure) {
        LogExceptionToEventLog(failure, "TKorvex3Logger.LogExceptionToLogFile(...)");
    }
}

void TKorvex3Logger::LogErrorToLogFile(std::string_view text)
{
    try {
        const std::string line = "[" + FormatLogDateTime(now()) + "] [!] " + std::string(text);
        if (PolicyEnableWriteToLogFile())
            AddLineToLogFile(line);
    } catch (const std::exception& failure) {
        LogExceptionToEventLog(failure, fmt::format("TKorvex3Logger.LogErrorToLogFile({})", text));
    }
}

void TKorvex3Logger::AddLineToLogFile(std::string_view line)
{
    DepthScope depth;
    if (mode_ == Mode::collecting) {
        pendingLines.emplace_back(line);
        return;
    }
    if (mode_ == Mode::silent)
        return;
    try {
        if (!PolicyEnableWriteToLogFile())
            return;
        std::string text;
        AppendLogFileLines(text, line);
        appendToLogFile(text);
    } catch (const std::exception& e) {
        LogExceptionToEventLog(e, fmt::format("TKorvex3Logger.AddLineToLogFile({})", line));
    }
}

void TKorvex3Logger::appendToLogFile(std::string_view text)
{
    // Logs set aside by this call, archived once the locks are let go: the compression and its
    // syncs take as long as the device does, and every thread that logs would wait for them.
    std::vector<std::string> setAside;
    {
        // The mutex orders this process's threads, flock other processes writing the same file.
        std::lock_guard lock(fileLock_);
        bool written = false;
        for (int attempt = 0; attempt < kMaxAppendAttempts && !written; ++attempt) {
            if (!exists(logFile_))
                makeFolders(parentFolder(logFile_));
            platform::UniqueFd fd(::open(logFile_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
            if (!fd.valid())
                throwErrno("cannot open " + logFile_);
            if (!platform::LockFile(fd.get(), LOCK_EX))
                throwErrno("cannot lock " + logFile_);
            // Another process may have rotated the file away between our open and our lock.
            struct stat opened {};
            struct stat named {};
            if (::fstat(fd.get(), &opened) != 0)
                throwErrno("cannot inspect " + logFile_);
            if (::stat(logFile_.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
                named.st_dev != opened.st_dev)
                continue;
            if (opened.st_size > MaxLogSize) {
                setAside.push_back(setLogFileAside());
                continue;
            }
            if (!platform::WriteAll(fd.get(), text))
                throwErrno("cannot write " + logFile_);
            if (!fd.close())
                throwErrno("cannot close " + logFile_);
            written = true;
        }
        if (!written)
            throw std::runtime_error("the log file keeps being replaced: " + logFile_);
    }
    if (!setAside.empty())
        archiveLater(std::move(setAside));
}

void TKorvex3Logger::archiveLater(std::vector<std::string> setAside)
{
    if (const pid_t process = archiverProcess_.load(); process != 0 && process != ::getpid()) {
        // A forked child has the parent's queue but not its thread; it archives its own now.
        for (const std::string& log : setAside)
            archiveLogSetAside(log);
        return;
    }
    std::unique_lock lock(archiveLock_);
    for (std::string& log : setAside)
        archiveQueue_.push_back(std::move(log));
    if (!archiver_.joinable()) {
        archiverProcess_ = ::getpid();
        archiver_ = std::thread([this] { archiveLoop(); });
    }
    archiveChanged_.notify_all();
}

void TKorvex3Logger::archiveLoop()
{
    std::unique_lock lock(archiveLock_);
    for (;;) {
        archiveChanged_.wait(lock, [this] { return archiverStopping_ || !archiveQueue_.empty(); });
        if (archiveQueue_.empty())
            return;
        const std::string aside = std::move(archiveQueue_.front());
        archiveQueue_.pop_front();
        archiving_ = true;
        lock.unlock();
        try {
            archiveLogSetAside(aside);
        } catch (const std::exception& e) {
            // The set-aside log keeps its lines; the failure goes where the logger's own failures go.
            LogExceptionToEventLog(e, fmt::format("TKorvex3Logger.archiveLogSetAside({})", aside));
        }
        lock.lock();
        archiving_ = false;
        archiveChanged_.notify_all();
    }
}

void TKorvex3Logger::WaitForArchives()
{
    if (archiverProcess_.load() != ::getpid())
        return;
    std::unique_lock lock(archiveLock_);
    archiveChanged_.wait(lock, [this] { return archiveQueue_.empty() && !archiving_; });
}

TKorvex3Logger::~TKorvex3Logger()
{
    if (const pid_t process = archiverProcess_.load(); process != 0 && process != ::getpid()) {
        // A forked child's copy of the parent's thread is not its own to join.
        archiver_.detach();
        return;
    }
    {
        std::lock_guard lock(archiveLock_);
        if (!archiver_.joinable())
            return;
        archiverStopping_ = true;
        archiveChanged_.notify_all();
    }
    // The queue is emptied first: a log set aside is archived, not left beside its archives.
    archiver_.join();
}

namespace {

std::string setAsideName(const std::string& logFile, int number) { return fmt::format("{}.{}", logFile, number); }
std::string archiveName(const std::string& logFile, int number) { return fmt::format("{}.{}.gz", logFile, number); }

} // namespace

std::string TKorvex3Logger::setLogFileAside()
{
    // The number is taken here, so archives keep the order of the logs whatever order they are
    // compressed in.
    int number = 1;
    while (exists(archiveName(logFile_, number)) || exists(setAsideName(logFile_, number)))
        ++number;
    const std::string aside = setAsideName(logFile_, number);
    if (::rename(logFile_.c_str(), aside.c_str()) != 0)
        throwErrno("cannot rename " + logFile_);
    return aside;
}

void TKorvex3Logger::archiveLogSetAside(const std::string& aside)
{
    const std::string archive = aside + ".gz";
    const std::string temporary = archive + ".tmp";
    const platform::UniqueFd fd(::open(aside.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        throwErrno("cannot open " + aside);
    // The archive is complete on the disk before the log goes.
    writeGzipCopy(fd.get(), temporary);
    if (::rename(temporary.c_str(), archive.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno("cannot rename " + temporary);
    }
    platform::SyncFolder(parentFolder(logFile_));
    if (::unlink(aside.c_str()) != 0)
        throwErrno("cannot delete " + aside);
}

// --- formats ---

std::string FormatLogDateTime(const TDateTimeParts& time)
{
    return fmt::format("{:02}-{}-{} {:02}:{:02}:{:02}", time.Year % 100, time.Month, time.Day, time.Hour, time.Minute,
                       time.Second);
}

void SetLogArchiveSyncForTesting(std::function<int(int)> sync)
{
    std::lock_guard lock(archiveSyncLock);
    archiveSyncForTesting = std::move(sync);
}

void SetKorvex3LoggerClockForTesting(TLocalClock clock)
{
    std::lock_guard lock(clockLock);
    testClock() = std::move(clock);
}

// --- module start-up ---

void Korvex3LoggingStartup()
{
    Korvex3LoggingTeardown();
    SetPolicyReadFailureReporter(reportReadFailure);
    SetOptionsExceptionReporter(reportReadFailure);
    sinkId = AddDebugLogTextHandler(LoggerDebugLineSink, LoggerDebugLinesSink);
}

void Korvex3LoggingTeardown()
{
    if (sinkId != 0) {
        RemoveDebugLogTextHandler(sinkId);
        sinkId = 0;
    }
    SetPolicyReadFailureReporter({});
    SetOptionsExceptionReporter({});
    std::unique_ptr<TKorvex3Logger> released;
    {
        std::lock_guard lock(ownerLock);
        published.store(nullptr, std::memory_order_release);
        released = std::move(owner);
    }
    {
        std::lock_guard lock(versionLock);
        versionTexts.reset();
    }
    loggerPathFailureReported = false;
    storesNothing = false;
}
