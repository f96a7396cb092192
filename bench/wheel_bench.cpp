// Renders the progress wheel the way a shredding run does: one full render (rings, shade, ticks,
// fitted texts, every cache rebuilt) and one progress-only update (the wheel repaints every 50 ms
// with a new share; the design is unchanged), at 96 dpi (282 px) and 144 dpi (423 px). Prints the
// median of each over many runs, and the share of a full render each step takes.
//
//   QT_QPA_PLATFORM=offscreen wheel_bench
//
// With --first it makes only the wheel's first render as the window's first frame has it (a new
// painter, the home page's settings, bitmaps allocated, every cache cold apart from the font
// database the earlier controls open), at 96 dpi or the one given: the run to count instructions
// of, e.g.
//
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --toggle-collect='*FirstRender*' wheel_bench --first 144
//
// The wheel and button-bar pictures are scenes of the picture program (tests/pictures).

#include "Median.h"
#include "controls/wheel/WheelPainter.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"
#include "tests/support/OffscreenPictures.h"

#include <QFontMetrics>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double wall = 0;   // median wall time of one run
    double cpu = 0;    // mean processor time of one run, over every thread of the process
};

// Wall time suffers on a loaded machine (Qt hands parts of large image operations to helper
// threads, and waking them waits for a free core); processor time shows the work itself.
Timing Measure(int runs, const std::function<void(int)>& step)
{
    std::vector<double> times;
    const double cpuFrom = ProcessCpuMilliseconds();
    for (int i = 0; i < runs; ++i) {
        const auto from = Clock::now();
        step(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
    }
    const double cpu = (ProcessCpuMilliseconds() - cpuFrom) / runs;
    return {Median(std::move(times)), cpu};
}

TKorvexWheelRuntimeSettings ShreddingRuntime(double progress)
{
    TKorvexWheelRuntimeSettings r;
    r.TickMode = tmProgress;
    r.TextMode = txmProgress;
    r.OuterProgress = progress;
    r.InnerProgress = 1.0;
    r.Title = std::to_string(static_cast<int>(progress * 100)) + "%";
    r.SubTitle = "SHREDDING";
    return r;
}

void Bench(int dpi)
{
    ScopedScreenDpi pin(dpi);
    const TKorvexWheelDesignSettings& design = DefaultStyle().Wheel;
    const int side = design.ScaledDiameter();
    TKorvexPravelWheelBitmapCreator painter;
    painter.SetRuntimeSettings(ShreddingRuntime(0.4));
    painter.SetDesignSettings(design);
    painter.AttachSize(side, side);
    painter.Render(true);
    constexpr int kRuns = 200;
    const Timing full = Measure(kRuns, [&](int) {
        painter.SetDesignSettings(design);   // empties every cache: ticks, shade, font heights
        painter.Render(true);
    });
    const Timing progress = Measure(kRuns, [&](int i) {
        painter.SetRuntimeSettings(ShreddingRuntime(0.4 + 0.002 * (i % 100)));
        painter.Render(true);
    });
    TKorvexWheelRuntimeSettings arc = ShreddingRuntime(0.4);
    arc.TickMode = tmContinuous;
    const Timing continuous = Measure(kRuns, [&](int i) {
        arc.ContinuousPosition = (i % 40) / 40.0;
        painter.SetRuntimeSettings(arc);
        painter.Render(true);
    });
    std::printf("%3d dpi, %3d px (wall median / cpu mean, ms): full render %6.2f / %6.2f, progress-only update "
                "%5.2f / %5.2f, arc step %5.2f / %5.2f\n",
                dpi, side, full.wall, full.cpu, progress.wall, progress.cpu, continuous.wall, continuous.cpu);
}

// The home page's wheel before anything was dropped.
TKorvexWheelRuntimeSettings HomeRuntime()
{
    TKorvexWheelRuntimeSettings r;
    r.TickMode = tmStatus;
    r.TextMode = txmTwoLines;
    r.Title = "Shredder";
    r.SubTitle = "Drop file (or click)";
    r.InnerProgress = r.OuterProgress = 0.0;
    return r;
}

// Not inlined, so a profiler can count this call alone.
[[gnu::noinline]] void FirstRender(TKorvexPravelWheelBitmapCreator& painter, int side)
{
    painter.SetRuntimeSettings(HomeRuntime());
    painter.SetDesignSettings(DefaultStyle().Wheel);
    painter.AttachSize(side, side);
    painter.Render(true);
}

int First(int dpi)
{
    ScopedScreenDpi pin(dpi);
    // What the window has done before its wheel paints: the shipped fonts registered and the font
    // database opened by an earlier text.
    if (!RegisterShippedFonts())
        return 1;
    (void)QFontMetrics(QFont()).height();
    TKorvexPravelWheelBitmapCreator painter;
    const auto from = Clock::now();
    const double cpuFrom = ProcessCpuMilliseconds();
    FirstRender(painter, DefaultStyle().Wheel.ScaledDiameter());
    std::printf("first render at %d dpi: %.2f ms wall, %.2f ms cpu\n", ScreenDpiY(),
                std::chrono::duration<double, std::milli>(Clock::now() - from).count(),
                ProcessCpuMilliseconds() - cpuFrom);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--first") == 0)
        return First(argc > 2 ? std::atoi(argv[2]) : 96);
    Bench(96);
    Bench(144);
    return 0;
}
