// Fills the drawn table the way the results screen does (one row per shredded file, in two
// categories), lays it out and paints the visible part at 880 x 495, then scrolls by one page.
// Prints the median time of each step over a few runs and the heap the rows take, for 1,000,
// 10,000 and 100,000 rows (or the counts given on the command line).
//
//   QT_QPA_PLATFORM=offscreen table_bench [ROWS...]

#include "controls/Korvex.PravelUI.Controls.Table.Graphics.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point AFrom, Clock::time_point ATo)
{
    return std::chrono::duration<double, std::milli>(ATo - AFrom).count();
}

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

TTableFontLook Font(int APixels, QColor AColor)
{
    TTableFontLook look;
    look.Font = QFont(QStringLiteral("DejaVu Sans"));
    look.Font.setPixelSize(APixels);
    look.Color = AColor;
    look.FocusedColor = look.HoveredColor = QColor(0, 150, 255);
    return look;
}

TTableLook Look()
{
    TTableLook look;
    look.Metrics = {40, 62, 77, 40, 28, 10, 39, 28, 14, 94, 39, 14, 4, 20, 13};
    const QColor text(0x52, 0x52, 0x54);
    look.HeaderNumber = Font(75, text);
    look.HeaderText = look.HeaderAction = Font(14, text);
    look.Category = Font(13, text);
    look.ColumnHeader = Font(11, text);
    look.Data = look.StatusPositive = Font(12, text);
    look.StatusNegative = Font(12, QColor(0, 150, 255));
    look.LineColor = text;
    look.EntryLineColor = QColor(0xAA, 0xB0, 0xB1);
    return look;
}

struct Figures {
    double fill = 0;
    double layout = 0;
    double firstPaint = 0;
    double scroll = 0;
    std::size_t heap = 0;
};

Figures RunOnce(std::int32_t ARows)
{
    Figures figures;
    const std::size_t heapBefore = HeapInUse();
    auto data = std::make_unique<TKorvexPravelTableData>();
    TKorvexPravelTableHeaderList headers;
    headers.AddHeader("File", -2, taLeftJustify);
    headers.AddHeader("Result", -1, taLeftJustify);

    const auto start = Clock::now();
    auto& shredded = data->AddCategory("Shredded", "shredded");
    auto& failed = data->AddCategory("Failed", "failed");
    shredded.SetOpened(true);
    failed.SetOpened(true);
    for (std::int32_t i = 0; i < ARows; ++i) {
        const bool ok = i % 10 != 0;
        const std::string name = "/home/user/Documents/Projects/archive-2026/reports/quarter-" +
                                 std::to_string(i % 4 + 1) + "/file-" + std::to_string(i) + ".pdf";
        auto& row = (ok ? shredded : failed).AddPlainRow({name, ok ? "Shredded" : "Failed"});
        row.TextID = name;
        row.Status = ok ? desPositive : desNegative;
    }
    const auto filled = Clock::now();
    figures.heap = HeapInUse() - heapBefore;

    TKorvexPravelTableBitmapCreator painter;
    painter.TableData = data.get();
    painter.Headers = &headers;
    painter.Runtime.StatusColumns = {1};
    painter.SetDesignSettings(Look());
    QImage screen(880, 495, QImage::Format_ARGB32_Premultiplied);
    const auto show = [&] {
        QPainter p(&screen);
        p.drawImage(0, 0, painter.Compose());
    };

    // The end of the owner's update: the layout is invalidated and the height measured.
    const auto layoutStart = Clock::now();
    painter.InvalidateLayout();
    (void)painter.GetContentHeight();
    const auto laidOut = Clock::now();
    // The first paint sizes the bitmaps (which lays out) and renders everything.
    painter.AllocateBitmaps(880, 495);
    painter.Render(true);
    show();
    const auto painted = Clock::now();
    // One page down: the base layer is drawn again at the new offset.
    painter.ScrollOffset += 495;
    painter.Render(true);
    show();
    const auto scrolled = Clock::now();

    figures.fill = Milliseconds(start, filled);
    figures.layout = Milliseconds(layoutStart, laidOut);
    figures.firstPaint = Milliseconds(laidOut, painted);
    figures.scroll = Milliseconds(painted, scrolled);
    return figures;
}

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    QApplication app(argc, argv);
    std::vector<std::int32_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 100000};

    std::printf("%8s %10s %10s %12s %12s %14s %10s\n", "rows", "fill ms", "layout ms", "1st paint ms",
                "fill+lay+1st", "scroll step ms", "heap MiB");
    for (const std::int32_t rows : counts) {
        std::vector<double> fill, layout, first, total, scroll;
        std::size_t heap = 0;
        for (int run = 0; run < 5; ++run) {
            const Figures f = RunOnce(rows);
            fill.push_back(f.fill);
            layout.push_back(f.layout);
            first.push_back(f.firstPaint);
            total.push_back(f.fill + f.layout + f.firstPaint);
            scroll.push_back(f.scroll);
            heap = f.heap;
        }
        std::printf("%8d %10.2f %10.2f %12.2f %12.2f %14.2f %10.2f\n", rows, Median(fill), Median(layout),
                    Median(first), Median(total), Median(scroll), static_cast<double>(heap) / (1 << 20));
    }
    return 0;
}
