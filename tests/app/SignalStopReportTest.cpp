#include "app/CloseOnSignal.h"
#include "app/MainWindow.h"
#include "engine/shredder/FileGroups.h"
#include "engine/shredder/ShredderController.h"
#include "engine/shredder/StopRecord.h"
#include "foundation/NameText.h"
#include "foundation/logging/LastWords.h"
#include "foundation/logging/LogFile.h"
#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"
#include "platform/FileOps.h"
#include "platform/PosixFile.h"
#include "tests/engine/shredder/OwnFiguresStore.h"
#include "ProgramProcessSupport.h"
#include "support/LoopImage.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <algorithm>
#include <functional>
#include <utility>

#if KORVEX_WITH_QT
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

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

// A runtime folder of the test's own, so no note an end leaves lands in the user's: the places of
// the last words are read again with it, and again without it at the end.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder()
    {
        fs::permissions(folder.path(), fs::perms::owner_all);
        variable_.emplace("XDG_RUNTIME_DIR", folder.path().string());
        PrepareLastWords();
    }
    ~OwnRuntimeFolder()
    {
        variable_.reset();
        PrepareLastWords();
    }
    OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
    OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

    // The text of every note in the folder, one after the other.
    std::string Notes() const
    {
        std::string texts;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            texts += testsupport::readFile(entry.path().string());
        return texts;
    }

    testsupport::TempDir folder;

private:
    std::optional<testsupport::ScopedVariable> variable_;
};

// What the next start tells of the files an end left partly overwritten: the notes in the runtime
// folder join the figures, then the notice and the results page's names are read.
struct NextStart {
    NextStart()
    {
        FoldStopNotesLeftInRuntimeFolder();
        FoldFiguresLeftByLastEnd();
        Partly = TakePartlyOverwrittenAtLastStop();
        Names = PartlyOverwrittenFilesToSee();
        PartlyOverwrittenFilesSeen();
    }
    std::int32_t Partly = 0; // the notice's count
    std::vector<std::string> Names;
};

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
        const OwnRuntimeFolder runtime;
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
            "Shredder worker did not stop in time; items queued: 3, shredded: 0, failed: 0, partly overwritten: 1, "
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
        FoldFiguresLeftByLastEnd();
        EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 1);
        EXPECT_EQ(OwnFiguresStore::Total().GetValue(), 0);
    }
}

// The window's close during a sync the device never answers: the process ends within about a
// second of the close, timed from outside, as at a signal's deadline; and the next start tells of
// the file in hand. With a figures store that cannot be written (as one on a device that stopped
// answering), the note in the runtime folder carries it; with one that can, the note goes once the
// figures are written, so the file is told of once.
TEST(SignalStopReportTest, WindowCloseDuringAStuckSyncEndsInTimeAndTheNextStartIsTold)
{
    for (const bool figuresStoreWorks : {true, false}) {
        SCOPED_TRACE(figuresStoreWorks ? "the figures store works" : "the figures store cannot be written");
        testsupport::TempDir dir;
        const OwnRuntimeFolder runtime;
        const OwnFiguresStore figures(0);
        ASSERT_TRUE(figures.stored);
        const std::string stalled =
            dir.writeFile("stalled.bin", std::string(static_cast<std::size_t>(kSmallFileLimit) + 1, 'x'));
        const std::string events = dir.file("events");
        int closing[2];
        ASSERT_EQ(pipe(closing), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(closing[0]);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            int argc = 1;
            char name[] = "SignalStopReportTest";
            char* argv[] = {name, nullptr};
            QApplication application(argc, argv);
            platform::SetEventLogForTesting(platform::MakeFileEventLog(events, false));
            if (!figuresStoreWorks)
                SetFiguresLeftFileForTesting(dir.file("no-such-folder/figures-at-end"));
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
            auto controller = std::make_unique<TKorvex3ControllerFerrox>(
                std::make_shared<TShredderQueue>(), std::make_shared<TInlineUiDispatcher>(), settings);
            if (!controller->QueueShredderFile({stalled}))
                _exit(4);
            stalledSignal.get_future().wait();
            QWidget window;
            // The close button's close, once the window is up.
            QTimer::singleShot(0, &window, [&window, fd = closing[1]] {
                (void)!write(fd, "c", 1);
                window.close();
            });
            ShowAndRunUntilClosed(&window);
            controller.reset(); // the close joins the worker, which never comes back
            _exit(3);
        }
        close(closing[1]);
        char byte = 0;
        ASSERT_EQ(read(closing[0], &byte, 1), 1);
        close(closing[0]);
        const auto closed = std::chrono::steady_clock::now();
        // Not a speed test: without a bound on the close the child never ends and is killed at 10 s.
        EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(5));
        EXPECT_TRUE(fs::exists(stalled));

        const NextStart next;
        EXPECT_EQ(next.Partly, 1);
        EXPECT_EQ(next.Names, std::vector<std::string>{"file://" + stalled});
        EXPECT_EQ(runtime.Notes(), "") << "read once, then removed";
    }
}

// A worker's stop leaves its files in a note before it stores them in the settings, and takes the
// note away after: an end in between (the close's deadline, during the store's syncs) leaves both,
// and the next start still counts the files once, with every name, whichever stores had landed.
TEST(SignalStopReportTest, AStopsNoteAndItsOwnStoreCountTheFilesOnce)
{
    const std::string name = "file:///home/user/large.bin";
    struct Case {
        const char* what;
        std::int32_t storedCount;
        bool namesStored;
    };
    for (const Case& c : {Case{"nothing stored", 0, false}, Case{"the count stored, not the names", 1, false},
                          Case{"count and names stored", 1, true}}) {
        SCOPED_TRACE(c.what);
        const OwnRuntimeFolder runtime;
        const OwnFiguresStore figures(0);
        ASSERT_TRUE(figures.stored);
        // Left by an earlier process: a start never takes its own process's note.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PrepareLastWords();
            _exit(LeaveNoteInRuntimeFolder(StopNote(0, 1, {name}, 1)) ? 0 : 1);
        }
        ASSERT_EQ(app_test::waitForChild(child, std::chrono::seconds(10)), 0);
        if (c.storedCount > 0) {
            ASSERT_TRUE(KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop.SetValue(c.storedCount));
        }
        if (c.namesStored) {
            ASSERT_TRUE(KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles.SetValue(name));
        }

        const NextStart next;
        EXPECT_EQ(next.Partly, 1);
        EXPECT_EQ(next.Names, std::vector<std::string>{name});
        EXPECT_EQ(runtime.Notes(), "");
    }
}

// Thaws the file system at MOUNT when it goes, also after a failed assertion: a file system left
// frozen would hold every later test that touches it.
class FrozenFileSystem {
public:
    explicit FrozenFileSystem(std::string mount) : mount_(std::move(mount))
    {
        frozen_ = std::system(("fsfreeze -f '" + mount_ + "'").c_str()) == 0;
    }
    ~FrozenFileSystem() { Thaw(); }
    FrozenFileSystem(const FrozenFileSystem&) = delete;
    FrozenFileSystem& operator=(const FrozenFileSystem&) = delete;

    bool Frozen() const { return frozen_; }
    void Thaw()
    {
        if (std::exchange(frozen_, false))
            (void)!std::system(("fsfreeze -u '" + mount_ + "'").c_str());
    }

private:
    std::string mount_;
    bool frozen_ = false;
};

// True once a thread of PROCESS waits uninterruptibly (state D): in a call the device must answer.
bool SomeThreadWaitsOnADevice(pid_t process)
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        const std::string stat = testsupport::readFile((task.path() / "stat").string());
        const std::size_t name = stat.rfind(')');
        if (name != std::string::npos && stat.compare(name, 4, ") D ") == 0)
            return true;
    }
    return false;
}

// Passes its calls on to the file system, but the first data sync says so and waits for a go:
// the file system is frozen meanwhile, so the worker's next write waits on it.
class SyncThatWaitsForAFreeze final : public platform::PosixFileOps {
public:
    SyncThatWaitsForAFreeze(int ready, int go) : ready_(ready), go_(go) {}

    int Fdatasync(int fd) override
    {
        std::call_once(once_, [this] {
            char byte = 0;
            (void)!write(ready_, "r", 1);
            (void)!read(go_, &byte, 1);
        });
        return platform::PosixFileOps::Fdatasync(fd);
    }

private:
    int ready_;
    int go_;
    std::once_flag once_;
};

// The stores on a file system that froze in the middle of a shred, with the file being shredded,
// and a termination signal: the threads writing to the stores never come back while it is frozen,
// yet the file in hand is named on standard error and in the runtime folder before the process
// may end, and the next start tells of it. Root only (loop device, fsfreeze).
TEST(SignalStopReportTest, FrozenStoresStillLeaveTheFileNamedOnStandardErrorAndForTheNextStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a loop-mounted file system to freeze";
    if (std::system("command -v fsfreeze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fsfreeze is not installed";
    testsupport::TempDir dir;
    testsupport::LoopImage image(dir.path(), 64);
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    const std::string mount = image.MountPoint().string();
    const OwnRuntimeFolder runtime;
    const OwnFiguresStore figures(0);
    ASSERT_TRUE(figures.stored);
    const std::string shredded = mount + "/in-hand.bin";
    {
        std::ofstream out(shredded, std::ios::binary);
        out << std::string(8 << 20, 'x');
    }
    int ready[2];
    int go[2];
    int errors[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        int argc = 1;
        char name[] = "SignalStopReportTest";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        // Every store the end writes to but the log file, on the frozen file system.
        platform::SetEventLogForTesting(platform::MakeFileEventLog(mount + "/events", false));
        SetFiguresLeftFileForTesting(mount + "/figures-at-end");
        CloseOnSignalStartup();
        PrepareLastWords();
        SyncThatWaitsForAFreeze ops(ready[1], go[0]);
        TShredFileSettings settings;
        settings.IsSolidState = [](dev_t) { return false; };
        settings.Overwrite = [&ops](int passes, const std::string& path, const TShredOptions& options) {
            TShredOptions waiting = options;
            waiting.FileOps = &ops;
            return RunSecureDelete(passes, path, waiting);
        };
        auto controller = std::make_unique<TKorvex3ControllerFerrox>(
            std::make_shared<TShredderQueue>(), std::make_shared<TInlineUiDispatcher>(), settings);
        if (!controller->QueueShredderFile({shredded}))
            _exit(4);
        (void)NeverReturns(); // the program going on until the signal's deadline ends it
        controller.reset();
        _exit(3);
    }
    close(ready[1]);
    close(go[0]);
    close(errors[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the worker never reached its first sync";
    FrozenFileSystem frozen(mount);
    ASSERT_TRUE(frozen.Frozen());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    const auto waitFor = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            usleep(5'000);
        }
        return true;
    };
    ASSERT_TRUE(waitFor([child] { return SomeThreadWaitsOnADevice(child); })) << "the worker never waited on the device";
    ASSERT_EQ(kill(child, SIGTERM), 0);

    // Standard error and the runtime folder, while the file system is still frozen.
    const std::string named = "Not shredded: " + shredded + ": " + std::string(kMayBePartlyOverwritten);
    std::string said;
    EXPECT_TRUE(waitFor([&] {
        pollfd entry{errors[0], POLLIN, 0};
        char buffer[4096];
        if (poll(&entry, 1, 0) == 1) {
            const ssize_t got = read(errors[0], buffer, sizeof buffer);
            if (got > 0)
                said.append(buffer, static_cast<std::size_t>(got));
        }
        return said.find(named) != std::string::npos;
    })) << said;
    EXPECT_TRUE(waitFor([&] { return runtime.Notes().find(PrintableName("file://" + shredded)) != std::string::npos; }))
        << runtime.Notes();
    // The process has ended as far as it can: its main thread is gone, the threads blocked on the
    // frozen stores hold the rest until the thaw.
    EXPECT_TRUE(waitFor([child] {
        const std::string stat = testsupport::readFile("/proc/" + std::to_string(child) + "/stat");
        const std::size_t name = stat.rfind(')');
        return name != std::string::npos && stat.compare(name, 4, ") Z ") == 0;
    }));
    frozen.Thaw();
    EXPECT_EQ(app_test::waitForChild(child, std::chrono::seconds(20)), 0);
    close(errors[0]);
    close(ready[0]);
    close(go[1]);

    const NextStart next;
    EXPECT_EQ(next.Partly, 1);
    EXPECT_NE(std::find(next.Names.begin(), next.Names.end(), "file://" + shredded), next.Names.end());
    EXPECT_TRUE(fs::exists(shredded));
}

} // namespace
#endif
