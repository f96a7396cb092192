// Drops small files on the real main window (offscreen) the way a user's drop reaches the home
// page, lets the real engine shred them, and measures what the user feels:
//   - the drop: how long the drop handler holds the UI thread;
//   - the longest stall of the UI thread while the files are shredded and the wheel follows the
//     reports (the longest gap between two ticks of a 1-ms timer), with the 99th percentile, the
//     number of gaps over 50 ms and how often the wheel was painted;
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
// Exits 1 when not every file was shredded, the results page shows another number of rows, or
// a show of the results page holds the UI thread over 50 ms.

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
// handled nothing else. The first gap holds the drop itself.
class TStallMeter {
public:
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
        timer_.start();
    }
    void Stop() { timer_.stop(); }

    double DropGap() const { return gaps_.empty() ? 0 : gaps_.front().Length; }
    // The longest gap after the drop's, and when it ended (milliseconds after Start).
    struct TGap {
        double Length = 0;
        double EndedAt = 0;
    };
    TGap LongestAfterDrop() const
    {
        TGap longest;
        for (std::size_t i = 1; i < gaps_.size(); ++i)
            if (gaps_[i].Length > longest.Length)
                longest = gaps_[i];
        return longest;
    }
    double Percentile(double AShare) const
    {
        if (gaps_.empty())
            return 0;
        std::vector<double> sorted;
        for (const TGap& gap : gaps_)
            sorted.push_back(gap.Length);
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(AShare * static_cast<double>(sorted.size())))];
    }
    long Over(double AMilliseconds) const
    {
        return std::count_if(gaps_.begin(), gaps_.end(), [&](const TGap& gap) { return gap.Length > AMilliseconds; });
    }
    std::size_t Ticks() const { return gaps_.size(); }

private:
    void Tick()
    {
        const auto now = Clock::now();
        gaps_.push_back({Milliseconds(now - last_), Milliseconds(now - start_)});
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point start_;
    Clock::time_point last_;
    std::vector<TGap> gaps_;
};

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

bool WaitUntil(const std::function<bool()>& ADone, std::chrono::seconds ALimit)
{
    const auto deadline = Clock::now() + ALimit;
    while (!ADone()) {
        if (Clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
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

        const std::vector<std::string> names = MakeFiles(root / "files", files, size);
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
            form.FormDropFiles(names);
            const double drop = Milliseconds(Clock::now() - dropStart);
            const double dropCpu = ThreadCpuMilliseconds() - dropCpuStart;
            const bool done = WaitUntil([&] { return FerroxController().GetProcessedCount() >= files; },
                                        std::chrono::seconds(3600));
            const double shredding = Milliseconds(Clock::now() - dropStart);
            // The last report's repaint is part of what is measured.
            QApplication::processEvents();
            meter.Stop();
            const int shredded = FerroxController().GetFilesShredded();
            std::printf("files %d of %zu bytes in %s: shredded %d failed %d, %.1f s\n", files, size, root.c_str(),
                        shredded, FerroxController().GetFilesFailed(), shredding / 1000);
            std::printf("drop handler %.1f ms (cpu %.1f ms)", drop, dropCpu);
            if (logSinks && DebugLogLines() != nullptr)
                std::printf("; the Logging page holds %zu debug lines", DebugLogLines()->Count());
            std::printf("\n");
            const TStallMeter::TGap longest = meter.LongestAfterDrop();
            std::printf("UI thread: %zu timer ticks, wheel painted %d times; the drop's stall %.1f ms; afterwards "
                        "longest gap %.1f ms (ended %.0f ms after the drop), 99th percentile %.2f ms, gaps over "
                        "50 ms: %ld, over 16 ms: %ld (both with the drop's)\n",
                        meter.Ticks(), wheelPaints.Paints(), meter.DropGap(), longest.Length, longest.EndedAt,
                        meter.Percentile(0.99), meter.Over(50), meter.Over(16));            if (!done || shredded != files)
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
                const double stall = std::max(meter.DropGap(), meter.LongestAfterDrop().Length);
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
