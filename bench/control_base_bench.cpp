// Cost of the painter base: one full render of a control with its three layers at 880 x 495
// (background, a dozen text boxes, an icon, the overlay highlight, composition), one overlay-only
// render (what a hover costs), and Colorize over a 256 x 256 icon. Prints the median of each over
// the runs (default 200).
//
//   QT_QPA_PLATFORM=offscreen control_base_bench [RUNS]

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Median.h"
#include "controls/PainterBase.h"
#include "controls/IconCache.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "tests/support/OffscreenPictures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Draws fixed content: a full render rebuilds the base layer with twelve text rows and an icon,
// and every render redraws one overlay line and composes the layers, so the two timed cases differ
// only in the base layer's work.
class BenchPainter : public TKorvexPravelControlBitmapCreator {
public:
    void Layout() override {}
    void Render(bool full) override
    {
        TKorvexPravelControlBitmapCreator::Render(full);
        const TKorvex3Style& s = DefaultStyle();
        // With full false the base layer is left as it was, so the pass costs what a hover costs:
        // the overlay redraw and the composition.
        if (full) {
            ClearBase();
            for (int i = 0; i < 12; ++i) {
                // Rows sit at y = 20 + i * 36, so the last (i = 11) starts at 416 and ends at 444,
                // inside the 495-pixel height.
                DrawTextInRect(QRect(40, 20 + i * 36, 400, 28), QStringLiteral("Cookies and history of the browser"),
                               s.Table.TableDataFont, TKorvexTextAlign::Start, TKorvexTextAlign::Center, false, false,
                               false, true);
            }
            IconCache().DrawIcon(siButtonBarShredder, BaseBitmap, QRect(600, 40, 69, 69));
        }
        ClearOverlay();
        // The overlay line at y = 56 lies exactly over the second row (20 + 1 * 36).
        DrawTextInRect(QRect(40, 56, 400, 28), QStringLiteral("Cookies and history of the browser"),
                       s.Table.TableDataFont, TKorvexTextAlign::Start, TKorvexTextAlign::Center, false, true, false,
                       true);
        ComposeLayers();
    }
};

// Each call of work is timed on the steady clock, in microseconds; main keeps runs at least 1, so
// Median never gets an empty vector.
template <class F> double MedianMicroseconds(int runs, F&& work)
{
    std::vector<double> times;
    times.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return Median(std::move(times));
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    // A RUNS that is not a number gives atoi 0, which std::max raises to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    ScopedScreenDpi dpi(96);

    BenchPainter painter;
    painter.AttachSize(880, 495);
    // Run once outside the timing, so filling the caches does not count toward the first
    // measurement.
    painter.Render(true); // warm the font and icon caches
    const double full = MedianMicroseconds(runs, [&] { painter.Render(true); });
    const double overlay = MedianMicroseconds(runs, [&] { painter.Render(false); });

    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    IconCache().DrawSVGIcon(siButtonBarShredder, icon, icon.rect());
    // Each timed run starts again from this unpainted copy, so every Colorize works on the same
    // pixels.
    const QImage original = icon;
    const double colorize = MedianMicroseconds(runs, [&] {
        icon = original;
        TKorvexPravelControlBitmapCreator::Colorize(icon, 0x00FF9600);
    });
    QImage copyOnly;
    // A QImage assignment shares the pixels until one side changes; detach forces the copy, giving
    // the copying cost alone, which is printed beside the Colorize time.
    const double copy = MedianMicroseconds(runs, [&] { copyOnly = original; copyOnly.detach(); });

    std::printf("runs: %d (median)\n", runs);
    std::printf("full render, 3 layers, 880 x 495:   %8.1f us\n", full);
    std::printf("overlay-only render (hover):        %8.1f us\n", overlay);
    std::printf("Colorize 256 x 256 icon:            %8.1f us (of which %.1f us copying the icon back)\n", colorize,
                copy);
    IconCacheTeardown();
    return 0;
}
