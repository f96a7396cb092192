// Fills the drawn table the way the results screen does (one row per shredded file, in two
// categories, inside one update bracket), lays it out and paints it at 880 x 495, then scrolls by
// one page.
// Prints the median time of each step over a few runs and the heap the rows take, for 1,000,
// 10,000 and 100,000 rows (or the counts given on the command line). Beside the wall time of
// fill + layout + first paint stands the CPU time all the program's threads spent on them (a long
// column is measured on several), which a busy machine does not inflate. Last comes the cost
// per row at the largest count over the cost per row at 10,000 (wall and CPU): 1.00 or below
// is linear.
//
//   QT_QPA_PLATFORM=offscreen table_bench [ROWS...]

#include "Median.h"
#include "controls/table/Table.h"
#include "tests/support/OffscreenPictures.h"

#include <QApplication>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point AFrom, Clock::time_point ATo)
{
    return std::chrono::duration<double, std::milli>(ATo - AFrom).count();
}

// CPU time of the program, all threads: what the steps cost whatever else the machine is running.
double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

struct Figures {
    double fill = 0;
    double layout = 0;
    double firstPaint = 0;
    double scroll = 0;
    double cpu = 0; // fill + layout + first paint, CPU time of all threads
    std::size_t heap = 0;
};

// A window of 880 x 495 with one table that fills it, as the results screen has.
Figures RunOnce(std::int32_t ARows)
{
    Figures figures;
    QWidget window;
    window.resize(880, 495);
    auto* table = new TKorvexPravelTable(&window);
    table->SetAlign(alClient);
    table->Headers().AddHeader("Filename", -1, taLeftJustify);
    table->Headers().AddHeader("Status", -1, taRightJustify);
    table->SetStatusColumns({1});
    window.show();
    for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    table->repaint();

    const std::size_t heapBefore = HeapInUse();
    const double cpuStart = CpuMilliseconds();
    const auto start = Clock::now();
    table->BeginUpdate();
    auto& shredded = table->TableData().AddCategory("Shredded", "");
    auto& failed = table->TableData().AddCategory("Failed", "");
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
    table->EndUpdate(); // measures every text once and sets the scroll range
    const auto laidOut = Clock::now();
    table->repaint();
    const auto painted = Clock::now();
    figures.cpu = CpuMilliseconds() - cpuStart;
    table->ScrollBar()->setValue(table->ScrollBar()->value() + table->height());
    table->repaint();
    const auto scrolled = Clock::now();

    figures.fill = Milliseconds(start, filled);
    figures.layout = Milliseconds(filled, laidOut);
    figures.firstPaint = Milliseconds(laidOut, painted);
    figures.scroll = Milliseconds(painted, scrolled);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    std::vector<std::int32_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 100000};

    std::printf("%8s %10s %10s %12s %12s %12s %14s %10s\n", "rows", "fill ms", "layout ms", "1st paint ms",
                "fill+lay+1st", "(cpu ms)", "scroll step ms", "heap MiB");
    // Median wall and CPU milliseconds of fill + layout + first paint, per row count.
    std::vector<std::pair<double, double>> costs;
    for (const std::int32_t rows : counts) {
        std::vector<double> fill, layout, first, total, cpu, scroll;
        std::size_t heap = 0;
        for (int run = 0; run < 5; ++run) {
            const Figures f = RunOnce(rows);
            fill.push_back(f.fill);
            layout.push_back(f.layout);
            first.push_back(f.firstPaint);
            total.push_back(f.fill + f.layout + f.firstPaint);
            cpu.push_back(f.cpu);
            scroll.push_back(f.scroll);
            heap = f.heap;
        }
        std::printf("%8d %10.2f %10.2f %12.2f %12.2f %12.2f %14.2f %10.2f\n", rows, Median(fill), Median(layout),
                    Median(first), Median(total), Median(cpu), Median(scroll), static_cast<double>(heap) / (1 << 20));
        costs.emplace_back(Median(total), Median(cpu));
    }
    const auto largest = std::max_element(counts.begin(), counts.end()) - counts.begin();
    const auto tenThousand = std::find(counts.begin(), counts.end(), 10000) - counts.begin();
    if (tenThousand < static_cast<std::ptrdiff_t>(counts.size()) && counts[largest] > 10000) {
        const double scale = 10000.0 / counts[largest];
        std::printf("cost per row at %d / at 10000: wall %.2f, cpu %.2f\n", counts[largest],
                    costs[largest].first * scale / costs[tenThousand].first,
                    costs[largest].second * scale / costs[tenThousand].second);
    }
    return 0;
}
