#include "app/CloseOnSignal.h"
#include "engine/shredder/FileGroups.h"
#include "engine/shredder/ShredderController.h"
#include "engine/shredder/StopRecord.h"
#include "foundation/logging/LastWords.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"
#include "platform/FileOps.h"
#include "platform/PosixFile.h"
#include "tests/engine/shredder/OwnFiguresStore.h"
#include "ProgramProcessSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if KORVEX_WITH_QT
#include <QCoreApplication>

namespace {

namespace fs = std::filesystem;

// A device that stops answering: the first data sync says so and never returns (it reads a pipe
// nobody writes).
class StalledSyncOps final : public platform::PosixFileOps {
public:
    explicit StalledSyncOps(std::promise<void>& stalled) : stalled_(stalled)
    {
        if (pipe(never_) != 0)
            never_[0] = never_[1] = -1;
    }

    int Fdatasync(int) override
    {
        std::call_once(once_, [this] { stalled_.set_value(); });
        char byte = 0;
        (void)!read(never_[0], &byte, 1);
        return -1;
    }

private:
    std::promise<void>& stalled_;
    std::once_flag once_;
    int never_[2];
};

// A read of a pipe nobody writes: a sync on a device that stopped answering.
int NeverReturns()
{
    int never[2];
    char byte = 0;
    if (pipe(never) == 0)
        (void)!read(never[0], &byte, 1);
    return -1;
}

// The program's own path from a termination signal to its end, with the worker stuck in the sync
// of a large file's first pass and the close waiting to join it: the program still ends within a
// second, the stop report names the file left part overwritten and every item dropped, in the log
// and in the event log, and the next start is told of the file. So too when the last words' own
// syncs stall as well (they queue behind the worker's on one device): everything is written before
// anything is synced. A handler that never arms the deadline leaves the child hanging.
TEST(SignalStopReportTest, StalledSyncStillEndsInTimeAndTheStopReportAndFiguresLand)
{
    for (const bool lastWordsStall : {false, true}) {
        SCOPED_TRACE(lastWordsStall ? "the last words' syncs stall too" : "the worker's sync stalls");
        testsupport::TempDir dir;
        const OwnFiguresStore figures(0);
        ASSERT_TRUE(figures.stored);
        const std::string large(static_cast<std::size_t>(kSmallFileLimit) + 1, 'x');
        const std::string stalled = dir.writeFile("stalled.bin", large);
        const std::string waiting = dir.writeFile("waiting.bin", large);
        const std::string queuedLate = dir.writeFile("queued-late.bin", large);
        const std::string events = dir.file("events");
        const std::string logFile = Korvex3Logger().LogFile();
        std::error_code error;
        const auto logStart = fs::file_size(logFile, error);

        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            int argc = 1;
            char name[] = "SignalStopReportTest";
            char* argv[] = {name, nullptr};
            QCoreApplication application(argc, argv);
            platform::SetEventLogForTesting(platform::MakeFileEventLog(events, false));
            if (lastWordsStall)
                platform::SetSyncAtTheEndForTesting([](int) { return NeverReturns(); });
            CloseOnSignalStartup();
            PrepareLastWords();
            std::promise<void> stalledSignal;
            StalledSyncOps ops(stalledSignal);
            TShredFileSettings settings;
            settings.IsSolidState = [](dev_t) { return true; };
            settings.Overwrite = [&ops](int passes, const std::string& path, const TShredOptions& options) {
                TShredOptions stalling = options;
                stalling.FileOps = &ops;
                return RunSecureDelete(passes, path, stalling);
            };
            auto queue = std::make_shared<TShredderQueue>();
            auto controller =
                std::make_unique<TKorvex3ControllerFerrox>(queue, std::make_shared<TInlineUiDispatcher>(), settings);
            if (!controller->QueueShredderFile({stalled, waiting}))
                _exit(4);
            stalledSignal.get_future().wait();
            if (!controller->QueueShredderFile({queuedLate}))
                _exit(4);
            (void)!write(ready[1], "s", 1);
            controller.reset(); // the close joins the worker, which never comes back
            _exit(3);
        }
        close(ready[1]);
        const auto ended = app_test::signalWhenReady(child, ready[0], SIGTERM, std::chrono::seconds(10));
        ASSERT_TRUE(ended.ready);
        EXPECT_EQ(ended.exitCode, 0);
        // The deadline ends it after about a second; the rest is room for a loaded machine. Without
        // the deadline, or with a wait on a stalled sync, the child never ends and is killed after 10 s.
        EXPECT_LT(ended.took, std::chrono::seconds(3));

        const std::string report =
            "Shredder worker did not stop in time; items queued: 3, shredded: 0, failed: 0, interrupted: 1, "
            "dropped unprocessed: 2\nNot shredded: " +
            stalled + ": " + std::string(kMayBePartlyOverwritten) + "\ndropped unprocessed: " + waiting +
            "\ndropped unprocessed: " + queuedLate;
        // The log file ends each line of it in CR LF; the event log keeps the text as it is.
        std::string reportLines;
        for (const char c : report)
            reportLines += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::string logged = testsupport::readFile(logFile);
        EXPECT_NE(logged.find(reportLines + "\r\n", error ? 0 : static_cast<std::size_t>(logStart)), std::string::npos)
            << logged;
        std::string eventTexts;
        for (const auto& record : platform::MakeFileEventLog(events, false)->records(EventLogNameOfSource("Korvex 3")))
            eventTexts += record.strings.empty() ? std::string() : record.strings.front();
        EXPECT_NE(eventTexts.find(report), std::string::npos) << eventTexts;
        EXPECT_TRUE(fs::exists(stalled));
        // What the next start reads.
        EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 1);
        EXPECT_EQ(OwnFiguresStore::Total().GetValue(), 0);
    }
}

} // namespace
#endif
