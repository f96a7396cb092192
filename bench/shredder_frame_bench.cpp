// Drops small files on the real main window (offscreen) the way a user's drop reaches the home
// page, lets the real engine shred them, and measures what the user feels:
//   - the drop: how long the drop handler holds the UI thread, and the longest stall of the UI
//     thread (the longest gap between two ticks of a 1-ms timer) until every name is queued;
//   - the run: the longest stall while the files are shredded and the counters and the wheel
//     follow the reports, with the 99th percentile, the number of gaps over 50 ms and how often
//     the wheel was painted;
//   - the results page, three times (the first show also makes the page): the longest stall of
//     the UI thread from the Details action until every row is on the page and painted, the time
//     to its first paint and to its last row.
// Everything lives in a temporary folder made under FOLDER (default $TMPDIR or /tmp): the files,
// and the home, XDG and store folders the program would otherwise write to. On a disk the 35
// passes make a run slow; a tmpfs (/dev/shm) gives the engine's highest report rate, the hardest
// case for the UI thread.
//
//   shredder_frame_bench [--files N] [--size BYTES] [--dir FOLDER] [--log-sinks 0|1]
//
// With --log-sinks 1 (the default) the debug log has the sinks the program attaches at start-up:
// the log file writer and the Logging page's collected lines, so every dropped name costs what it
// costs in the program. 0 leaves the debug log without sinks.
//
// The drop phase lasts from the drop until every name is queued, the run phase from then until the
// last file is shredded; each reports its longest UI-thread stall (with the thread's processor time
// in it: a stall without it was the machine's load, not our work) and its 99th percentile.
//
// Exits 1 when not every file was shredded, the UI thread stalled over 50 ms in the drop or the run
// phase or in a show of the results page, or the results page shows another number of rows.

#include "controls/wheel/Wheel.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"
#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/ShredderController.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/LogFile.h"
#include "foundation/UiDispatcher.h"
#include "shell/pages/FrameFramework.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/QtUiDispatcher.h"
#include "shell/shredder/ShredderWindow.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"

#include "ThrowawayStores.h"

#include <QAction>
#include <QEvent>
#include <QEventLoop>
#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the UI thread may be held while the results page shows.
constexpr double kStallTarget = 50;

double Milliseconds(Clock::duration ADuration)
{
    return std::chrono::duration<double, std::milli>(ADuration).count();
}

// CPU time of this thread: what a step costs whatever else the machine is running.
double ThreadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The machine's load averages as /proc/loadavg gives them (one line).
std::string LoadAverage()
{
    std::string line;
    std::getline(std::ifstream("/proc/loadavg"), line);
    return line + "\n";
}

// The program's window without the network: no update check.
class TBenchForm : public TFormKorvex3Shredder {
public:
    using TFormKorvex3Shredder::FormDropFiles;
    void StartUpgradeCheck() override {}
};

std::vector<std::string> MakeFiles(const std::filesystem::path& AFolder, int ACount, std::size_t ASize)
{
    std::filesystem::create_directories(AFolder);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(ACount));
    const std::string content(ASize, 'x');
    for (int i = 0; i < ACount; ++i) {
        const std::filesystem::path path = AFolder / ("file-" + std::to_string(i) + ".bin");
        std::ofstream(path, std::ios::binary) << content;
        names.push_back(path.string());
    }
    return names;
}

// The gaps between the ticks of a 1-ms timer on the UI thread: a gap is how long the thread
// handled nothing else. Each gap also keeps the thread's processor time within it, which tells a
// thread that worked (our cost) from one that waited or was not scheduled (the machine's load).
class TStallMeter {
public:
    struct TGap {
        double Length = 0;
        double EndedAt = 0; // milliseconds after Start
        double Cpu = 0;
    };
    // The gaps of one phase: [First, Last) of the ticks.
    struct TPhase {
        TGap Longest;
        double P99 = 0;
        long Over50 = 0;
        long Over16 = 0;
        std::size_t Ticks = 0;
    };

    TStallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        gaps_.clear();
        start_ = last_ = Clock::now();
        lastCpu_ = ThreadCpuMilliseconds();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    std::size_t Ticks() const { return gaps_.size(); }

    TPhase Phase(std::size_t AFirst, std::size_t ALast) const
    {
        TPhase phase;
        std::vector<double> lengths;
        for (std::size_t i = AFirst; i < std::min(ALast, gaps_.size()); ++i) {
            const TGap& gap = gaps_[i];
            if (gap.Length > phase.Longest.Length)
                phase.Longest = gap;
            phase.Over50 += gap.Length > 50 ? 1 : 0;
            phase.Over16 += gap.Length > 16 ? 1 : 0;
            lengths.push_back(gap.Length);
        }
        phase.Ticks = lengths.size();
        if (!lengths.empty()) {
            std::sort(lengths.begin(), lengths.end());
            phase.P99 = lengths[std::min(lengths.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(lengths.size())))];
        }
        return phase;
    }

private:
    void Tick()
    {
        const auto now = Clock::now();
        const double cpu = ThreadCpuMilliseconds();
        gaps_.push_back({Milliseconds(now - last_), Milliseconds(now - start_), cpu - lastCpu_});
        last_ = now;
        lastCpu_ = cpu;
    }

    QTimer timer_;
    Clock::time_point start_;
    Clock::time_point last_;
    double lastCpu_ = 0;
    std::vector<TGap> gaps_;
};

// A stall over this on the UI thread fails the bench: the window would visibly stop.
constexpr double kStallLimitMs = 50;

// Prints one phase's stalls; false when its longest is over the limit.
bool ReportPhase(const char* AName, const TStallMeter::TPhase& APhase)
{
    std::printf("%s: longest UI-thread stall %.1f ms (cpu %.1f ms, ended %.0f ms after the drop), 99th percentile "
                "%.2f ms, stalls over 50 ms: %ld, over 16 ms: %ld, %zu timer ticks%s\n",
                AName, APhase.Longest.Length, APhase.Longest.Cpu, APhase.Longest.EndedAt, APhase.P99, APhase.Over50,
                APhase.Over16, APhase.Ticks, APhase.Longest.Length > kStallLimitMs ? "  MISSED (limit 50 ms)" : "");
    return APhase.Longest.Length <= kStallLimitMs;
}

// Counts the paints of a widget: the wheel redrawn for the reports it was given.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* AWidget) { AWidget->installEventFilter(this); }
    int Paints() const { return paints_; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            ++paints_;
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    int paints_ = 0;
};

// Runs the event loop as the program does, sleeping while nothing is due, until ADONE holds (asked
// every 2 ms). A loop that polled without sleeping would spend its share of the processor and, on a
// busy machine, be made to wait longer for it: stalls the program does not have.
bool WaitUntil(const std::function<bool()>& ADone, std::chrono::seconds ALimit)
{
    if (ADone())
        return true;
    const auto deadline = Clock::now() + ALimit;
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (ADone() || Clock::now() > deadline)
            loop.quit();
    });
    check.start();
    loop.exec();
    return ADone();
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    bool logSinks = true;
    std::size_t size = 512;
    std::filesystem::path base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files")
            files = std::atoi(argv[i + 1]);
        else if (option == "--size")
            size = static_cast<std::size_t>(std::atoll(argv[i + 1]));
        else if (option == "--dir")
            base = argv[i + 1];
        else if (option == "--log-sinks")
            logSinks = std::atoi(argv[i + 1]) != 0;
        else {
            std::fprintf(stderr, "usage: shredder_frame_bench [--files N] [--size BYTES] [--dir FOLDER] [--log-sinks 0|1]\n");
            return 2;
        }
    }
    std::string pattern = (base / "shredder-frame-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        return 2;
    }
    const std::filesystem::path root = pattern;
    RedirectStores(root);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    DisableToolkitDpiScaling();

    int status = 0;
    {
        QApplication app(argc, argv);
        RegisterShippedFonts();
        Korvex3StyleStartup();
        SetUiDispatcher(std::make_shared<TQtUiDispatcher>());
        SetShredderQueueForTesting(std::make_shared<TShredderQueue>());
        Korvex3UIFrameBaseStartup();
        if (logSinks) {
            DebugLogStartup();
            Korvex3LoggingStartup();
            Korvex3UIFrameDebugLogStartup();
        }
        ShredderUIFrameMainStartup();
        ShredderUIFrameTemplatesStartup();
        ShredderUIFrameTemplatesFilesStartup();

        std::vector<std::string> names = MakeFiles(root / "files", files, size);
        {
            TBenchForm form;
            form.show();
            if (!WaitUntil([&] { return form.HomeFrame() != nullptr && form.windowHandle()->isExposed(); },
                           std::chrono::seconds(10))) {
                std::fprintf(stderr, "the window never showed its home page\n");
                return 1;
            }
            auto* home = dynamic_cast<TFrameKorvex3Shredder*>(form.HomeFrame());
            TStallMeter meter;
            TPaintCounter wheelPaints(home->Wheel());
            QApplication::processEvents();

            meter.Start();
            const auto dropStart = Clock::now();
            const double dropCpuStart = ThreadCpuMilliseconds();
            // Handed on as a real drop hands on its names.
            form.FormDropFiles(std::move(names));
            const double drop = Milliseconds(Clock::now() - dropStart);
            const double dropCpu = ThreadCpuMilliseconds() - dropCpuStart;
            // The drop phase lasts until every name is in the queue: the page hands a large drop
            // over in slices, between which the window goes on.
            const bool handedOver = WaitUntil([&] { return FerroxController().GetFilesTotal() >= files; },
                                              std::chrono::seconds(600));
            const double handOver = Milliseconds(Clock::now() - dropStart);
            const std::size_t dropTicks = meter.Ticks();
            const bool done = handedOver && WaitUntil([&] { return FerroxController().GetProcessedCount() >= files; },
                                                      std::chrono::seconds(3600));
            const double shredding = Milliseconds(Clock::now() - dropStart);
            // The last report's repaint is part of what is measured.
            QApplication::processEvents();
            meter.Stop();
            const int shredded = FerroxController().GetFilesShredded();
            std::printf("files %d of %zu bytes in %s: shredded %d failed %d, %.1f s\n", files, size, root.c_str(),
                        shredded, FerroxController().GetFilesFailed(), shredding / 1000);
            std::printf("drop handler %.1f ms (cpu %.1f ms), every name queued after %.1f ms", drop, dropCpu, handOver);
            if (logSinks && DebugLogLines() != nullptr)
                std::printf("; the Logging page holds %zu debug lines", DebugLogLines()->Count());
            std::printf("\n");
            const bool dropSmooth = ReportPhase("drop", meter.Phase(0, dropTicks));
            const bool runSmooth = ReportPhase("run (counters)", meter.Phase(dropTicks, meter.Ticks()));
            std::printf("wheel painted %d times\n", wheelPaints.Paints());
            if (!done || shredded != files || !dropSmooth || !runSmooth)
                status = 1;

            // Each show: from the Details action until the page holds every row and has painted
            // them, the longest gap between two ticks of the UI thread's timer (the action's own
            // work included), beside the time to the first paint and to the last row.
            std::printf("results page shown under a load of %s", LoadAverage().c_str());
            for (int run = 1; run <= 3; ++run) {
                meter.Start();
                const auto start = Clock::now();
                const double cpuStart = ThreadCpuMilliseconds();
                home->DetailsAction()->trigger();
                form.repaint(); // the page painted, as the next turn of the loop would
                const double painted = Milliseconds(Clock::now() - start);
                const double paintedCpu = ThreadCpuMilliseconds() - cpuStart;
                auto* results = dynamic_cast<TFrameKorvex3ShredderResults*>(form.CurrentFrame());
                const auto rowsShown = [&] {
                    const TKorvexPravelTableDataCategory* shown =
                        results != nullptr ? results->ResultsTable()->ShreddedCategory() : nullptr;
                    return shown != nullptr ? shown->RowCount() : -1;
                };
                const bool whole = WaitUntil([&] { return rowsShown() >= files; }, std::chrono::seconds(60));
                form.repaint(); // the last rows painted, and a tick after it, so its time is counted
                const double complete = Milliseconds(Clock::now() - start);
                const std::size_t ticks = meter.Ticks();
                (void)WaitUntil([&] { return meter.Ticks() > ticks; }, std::chrono::seconds(10));
                meter.Stop();
                const double stall = meter.Phase(0, meter.Ticks()).Longest.Length;
                const int rows = rowsShown();
                std::printf("results page, show %d: longest UI-thread stall %.1f ms (target %.0f ms: %s); first paint "
                            "%.1f ms (cpu %.1f ms), every row after %.1f ms, %d rows\n",
                            run, stall, kStallTarget, stall <= kStallTarget ? "met" : "MISSED", painted, paintedCpu,
                            complete, rows);
                if (!whole || rows != files || stall > kStallTarget)
                    status = 1;
                form.Back();
                QApplication::processEvents();
            }
        }
        ReleaseFerroxController();
        SetUiDispatcher(nullptr);
        SetShredderQueueForTesting(nullptr);
        Korvex3UIFrameBaseTeardown();
        if (logSinks) {
            Korvex3UIFrameDebugLogTeardown();
            Korvex3LoggingTeardown();
            DebugLogTeardown();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
