// Renders the progress wheel the way a shredding run does: one full render (rings, shade, ticks,
// fitted texts, every cache rebuilt) and one progress-only update (the wheel repaints every 50 ms
// with a new share; the design is unchanged), at 96 dpi (282 px) and 144 dpi (423 px). Prints the
// median of each over many runs, and the share of a full render each step takes.
//
//   QT_QPA_PLATFORM=offscreen wheel_bench [--pictures DIR]
//
// With --pictures it also writes the wheel and button-bar scenes (light and dark, both
// resolutions) as PNG files into DIR for looking at.

#include "controls/Korvex.PravelUI.Controls.ButtonBar.Graphics.h"
#include "controls/Korvex.PravelUI.Controls.Wheel.Graphics.h"
#include "controls/Korvex.PravelUI.Icons.h"
#include "controls/Korvex3.Style.h"
#include "controls/ScreenDpi.h"
#include "controls/ShippedFonts.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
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
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return {times[runs / 2], cpu};
}

void UseWindowColour(TColor colour)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    QApplication::setPalette(palette);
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

void SaveLayers(const TKorvexPravelControlBitmapCreator& painter, const QString& path)
{
    QImage out(painter.BaseBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(painter.BackgroundColor());
    QPainter p(&out);
    p.drawImage(0, 0, painter.BaseBitmap);
    p.drawImage(0, 0, painter.OverlayBitmap);
    p.end();
    out.save(path);
}

void WheelPictures(const QString& dir, const QString& look, const TKorvexWheelDesignSettings& design)
{
    struct Scene {
        const char* name;
        TKorvexWheelRuntimeSettings runtime;
        bool focused, hovered;
    };
    std::vector<Scene> scenes;
    scenes.push_back({"idle", TKorvexWheelRuntimeSettings{}, false, false});
    scenes.push_back({"p025", ShreddingRuntime(0.25), false, false});
    scenes.push_back({"p075", ShreddingRuntime(0.75), false, false});
    TKorvexWheelRuntimeSettings arc;
    arc.TickMode = tmContinuous;
    arc.TextMode = txmTwoLines;
    arc.Title = "Checking";
    arc.SubTitle = "PLEASE WAIT";
    arc.ContinuousPosition = 0.3;
    scenes.push_back({"continuous", arc, false, false});
    TKorvexWheelRuntimeSettings status;
    status.TextMode = txmLevel;
    status.Title = "3";
    status.SubTitle = "files left";
    status.OuterProgress = 0.3;
    scenes.push_back({"status", status, false, false});
    scenes.push_back({"hovered", TKorvexWheelRuntimeSettings{}, false, true});
    scenes.push_back({"focused", TKorvexWheelRuntimeSettings{}, true, false});
    for (const Scene& s : scenes) {
        TKorvexPravelWheelBitmapCreator painter;
        painter.SetRuntimeSettings(s.runtime);
        painter.SetDesignSettings(design);
        painter.AttachSize(design.ScaledDiameter(), design.ScaledDiameter());
        painter.Focused = s.focused;
        painter.Hovered = s.hovered;
        painter.Render(true);
        SaveLayers(painter, QString("%1/wheel-%2-%3-%4.png").arg(dir, s.name, look).arg(ScreenDpiY()));
    }
}

void BarPictures(const QString& dir, const QString& look, const TKorvexButtonBarDesignSettings& design)
{
    TKorvexButtonBarMainItems items;
    const std::pair<const char*, TKorvexPravelIcon> entries[] = {
        {"Shred files", siButtonBarShredder}, {"Clean traces", siButtonBarFullScan},
        {"Templates", siButtonBarScan}, {"Settings", siButtonBarImmunization}};
    for (const auto& [caption, icon] : entries) {
        TKorvexButtonBarMainItem* item = items.Add();
        item->Caption = caption;
        item->Icon = icon;
    }
    for (int i = 0; i < 8; ++i)
        items.Items(1)->Items.Add()->Caption = "Browser " + std::to_string(i + 1);
    const int width = N(ScreenDpiY() * 880 / 96.0);
    const int C = design.ScaledCollapsedBarHeight();
    const int E = design.ScaledExpandedBarHeight();
    struct Scene {
        const char* name;
        std::int32_t mode;
        int height;
    };
    const Scene scenes[] = {{"collapsed", 0, C}, {"expanded", 1, E}, {"subitems", 2, 2 * E + design.ScaledIconRowHeight()},
                            {"pageview", 3, C}};
    for (const Scene& s : scenes) {
        TKorvex3ButtonBarBitmapCreator painter;
        painter.SetDesignSettings(design);
        painter.SetMainItems(&items);
        if (s.mode == 2)
            painter.SetOpenedSubItems(&items.Items(1)->Items);
        TKorvexButtonBarRuntimeSettings r;
        r.SelectedIndex = 0;
        r.HoverIndex = 2;
        r.HoverSubIndex = 3;
        r.ShowApply = r.ShowClose = r.ShowHome = true;
        r.HoverClose = true;
        painter.SetRuntime(r, s.mode, "Settings");
        painter.AttachSize(width, s.height);
        painter.Focused = true;
        painter.Hovered = true;
        painter.Render(true);
        SaveLayers(painter, QString("%1/bar-%2-%3-%4.png").arg(dir, s.name, look).arg(ScreenDpiY()));
    }
}

void Pictures(const QString& dir)
{
    for (const int dpi : {96, 144}) {
        ScopedScreenDpi pin(dpi);
        // The icon cache keeps the pictures of the resolution it first saw, as the program (whose
        // resolution never changes) wants; a new resolution needs a fresh cache.
        IconCacheTeardown();
        const std::pair<const char*, TKorvex3Style*> looks[] = {{"light", &DefaultStyle()}, {"dark", &DarkStyle()}};
        for (const auto& [look, style] : looks) {
            UseWindowColour(style->Window.BackgroundColor);
            WheelPictures(dir, look, style->Wheel);
            BarPictures(dir, look, style->ButtonBar);
        }
    }
    std::printf("pictures written to %s\n", dir.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    DisableToolkitDpiScaling();
    QApplication app(argc, argv);
    RegisterShippedFonts();
    StartStyles(TStyleStartupInputs{});
    if (argc == 3 && std::strcmp(argv[1], "--pictures") == 0) {
        Pictures(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    Bench(96);
    Bench(144);
    return 0;
}
