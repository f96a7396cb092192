#pragma once

// The program's text log file and the event log. Every debug-log line reaches the log file.

#include "foundation/DateTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

class TKorvex3Logger {
public:
    // Rotation limit: a log file larger than this is archived before the next append.
    static constexpr std::int64_t MaxLogSize = 1048576;

    // Reports a caught exception with a context text (the reporting routine's name and arguments).
    void LogException(const std::exception& e, std::string_view context);
    // Reports an error text.
    void LogError(std::string_view text);
    // Appends one line to the log file.
    void AddLine(std::string_view line);
    // Appends the lines in order, each as AddLine would, with one write: a drop of thousands of
    // files logs a line per name, and opening the file per line held the window up.
    void AddLines(const std::vector<std::string>& lines);

    // Full name of the log file, fixed when the logger is made.
    const std::string& LogFile() const { return logFile_; }
    const std::string& EventMessageFile() const { return eventMessageFile_; }

    // Waits until every log set aside so far is archived (the logger's end waits too).
    void WaitForArchives();

    ~TKorvex3Logger();
    TKorvex3Logger(const TKorvex3Logger&) = delete;
    TKorvex3Logger& operator=(const TKorvex3Logger&) = delete;

private:
    friend TKorvex3Logger& Korvex3Logger();

    // silent: portable mode in a package's folder, where nothing may be stored.
    enum class Mode { writing, collecting, silent };
    explicit TKorvex3Logger(Mode mode) : mode_(mode) {}

    void AddLineToLogFile(std::string_view line);
    void LogExceptionToLogFile(const std::exception& e, std::string_view context);
    void LogErrorToLogFile(std::string_view text);
    // Appends TEXT (whole lines, each ended by CR LF); throws when it cannot be written. A log
    // over the limit is renamed aside under the locks and archived after them.
    void appendToLogFile(std::string_view text);
    // Renames the full log to the first free "<log>.N" (no archive "<log>.N.gz" either); its name.
    [[nodiscard]] std::string setLogFileAside();
    // Compresses ASIDE to ASIDE.gz, synced, then removes ASIDE.
    void archiveLogSetAside(const std::string& aside);
    // Hands the logs set aside to the archiving thread: the compression and its syncs take as
    // long as the device does, and the line that filled the log may be the window's.
    void archiveLater(std::vector<std::string> setAside);
    void archiveLoop();

    Mode mode_;
    std::string logFile_;
    std::string eventMessageFile_;
    std::mutex fileLock_;

    std::mutex archiveLock_;
    std::condition_variable archiveChanged_;
    std::deque<std::string> archiveQueue_;
    bool archiving_ = false;
    bool archiverStopping_ = false;
    std::thread archiver_;
    // The process that started the archiving thread: a forked child has no such thread, and the
    // lock may have been held by it at the fork, so the child looks here before locking.
    std::atomic<pid_t> archiverProcess_{0};
};

// The process-wide logger, made on first use. A call made on the thread that is making it (a line
// written or a failure reported while its settings are read) gets a stand-in that keeps the lines
// and hands them to the real logger as soon as it exists.
TKorvex3Logger& Korvex3Logger();

// "Y-m-d hh:nn:ss": two-digit year, month and day without leading zero (26-3-5 09:07:03).
std::string FormatLogDateTime(const TDateTimeParts& time);
// Adds TEXT to OUT as lines of the log file: every line ends in CR LF, those inside a report of
// several lines too.
void AppendLogFileLines(std::string& out, std::string_view text);
// Replaces the fsync of a log's archive (a test holds it); empty restores it.
void SetLogArchiveSyncForTesting(std::function<int(int)> sync);
// The clock of the error lines; an empty function restores the system clock.
void SetKorvex3LoggerClockForTesting(TLocalClock clock);

// Start-up: no logger yet; attaches the logger to the debug log as a text sink and takes the
// failure reports of the policy and option reads. Tear-down: detaches, frees the logger.
void Korvex3LoggingStartup();
void Korvex3LoggingTeardown();
