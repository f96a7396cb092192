// The file dialog over one large folder, offscreen, phase by phase: the longest stall of the UI
// thread in each (a 1 ms timer on it notes the longest gap between its ticks) and how long the
// phase took until its result showed. The phases: opening the dialog (its first paint, before any
// folder), filling the list (names, then details), resizing
// the dialog, sorting by every column (the order swapped in), type-ahead that finds nothing and one
// that finds the last row, and showing and hiding hidden files. The folder (1 % hidden names;
// sizes and dates spread so every sort has work) is made in a temporary folder of its own and
// removed afterwards.
//
//   file_dialog_bench [COUNT [ROUNDS]]     COUNT files, 100,000 by default; 3 rounds by default
//
// With FILE_DIALOG_BENCH_EVENTS=MS set, every event the UI thread takes longer than MS over is
// printed (its type and receiver's class) to standard error, to find what a stall is made of.
//
// Prints the machine's load, one line per phase and round (stall and duration in milliseconds),
// then each phase's median and worst stall over the rounds. Exits 1 when any stall is over 50 ms.

#include "bench/Median.h"
#include "shell/shredder/ShredFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMostStallMs = 50;

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool MakeFolder(const std::string& folder, long count)
{
    for (long i = 0; i < count; ++i) {
        const std::string name = (i % 100 == 7 ? "/.hidden-" : "/file-") + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat");
        const int fd = ::open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror((folder + name).c_str());
            return false;
        }
        // Sparse sizes and spread dates: nothing written, every sort column has work.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000 + (i * 7919) % 100'000'000, 0}};
        const bool made = ::ftruncate(fd, (i * 104729) % 10'000'000) == 0 && ::futimens(fd, times) == 0;
        ::close(fd);
        if (!made) {
            std::perror(name.c_str());
            return false;
        }
    }
    return true;
}

// The longest gap between the ticks of a 1 ms timer on the UI thread.
class TStallMeter {
public:
    TStallMeter()
    {
        ticker_.setInterval(1);
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
    }
    void Start()
    {
        longest_ = 0;
        sinceTick_.start();
        ticker_.start();
    }
    qint64 Stop()
    {
        ticker_.stop();
        // The gap up to now counts too: a phase that ends in a stall has no tick after it.
        return std::max(longest_, sinceTick_.elapsed());
    }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
};

struct TPhaseFigure {
    qint64 Stall = 0;
    qint64 Duration = 0;
};

// Runs ACTION, then lets the event loop run until DONE (at most a minute).
TPhaseFigure Measure(TStallMeter& meter, const std::function<void()>& action, const std::function<bool()>& done)
{
    QApplication::processEvents();
    QElapsedTimer clock;
    meter.Start();
    clock.start();
    action();
    // At least one turn: a resize's layout and paint come as events.
    do
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    while (!done() && clock.elapsed() < 60000);
    const qint64 duration = clock.elapsed();
    return {meter.Stop(), duration};
}

} // namespace

// Notes the events that take long, when asked to.
class TTimedApplication final : public QApplication {
public:
    TTimedApplication(int& argc, char** argv) : QApplication(argc, argv)
    {
        const QByteArray given = qgetenv("FILE_DIALOG_BENCH_EVENTS");
        noteOver_ = given.isEmpty() ? -1 : given.toLongLong();
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (noteOver_ < 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const char* receiverClass = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        if (clock.elapsed() > noteOver_)
            std::fprintf(stderr, "event %d to %s: %lld ms\n", type, receiverClass, static_cast<long long>(clock.elapsed()));
        return handled;
    }

private:
    qint64 noteOver_ = -1;
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/file-dialog-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    if (!MakeFolder(folder, count)) {
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("load average at start %s\n", LoadAverage().c_str());

    std::vector<std::string> phases;
    std::map<std::string, std::vector<double>> stalls;
    TStallMeter meter;
    const auto note = [&](int round, const std::string& phase, TPhaseFigure figure) {
        if (std::find(phases.begin(), phases.end(), phase) == phases.end())
            phases.push_back(phase);
        stalls[phase].push_back(static_cast<double>(figure.Stall));
        std::printf("round %d  %-22s stall %4lld ms  took %5lld ms\n", round, phase.c_str(),
                    static_cast<long long>(figure.Stall), static_cast<long long>(figure.Duration));
        std::fflush(stdout);
    };
    for (int round = 1; round <= rounds; ++round) {
        TShredFileDialog dialog(nullptr, true);
        dialog.resize(900, 600);
        QTreeView* view = dialog.View();
        const TFolderEntryModel& model = dialog.Model();
        const auto sorted = [&] { return !model.Sorting(); };
        // The first show lays out and paints the whole window (fonts, style) whatever the folder:
        // a phase of its own, so the fill's figure is the listing's.
        QElapsedTimer opened;
        note(round, "open (first paint)", Measure(meter, [&] {
                 dialog.show();
                 opened.start();
             }, [&] { return opened.elapsed() >= 300; }));

        note(round, "fill", Measure(meter, [&] { dialog.SetFolder(folder); }, [&] { return !dialog.Listing() && sorted(); }));
        if (model.RowCount() != count - count / 100) {
            std::fprintf(stderr, "listed %d entries of %ld\n", model.RowCount(), count - count / 100);
            std::filesystem::remove_all(folder);
            return 1;
        }
        TPhaseFigure resize;
        for (int step = 0; step < 20; ++step) {
            const TPhaseFigure one = Measure(meter, [&] { dialog.resize(700 + 20 * step, 500 + 10 * step); }, [] { return true; });
            resize.Stall = std::max(resize.Stall, one.Stall);
            resize.Duration += one.Duration;
        }
        note(round, "resize x20", resize);
        for (const auto& [column, order, phase] :
             {std::tuple{TFolderEntryModel::NameColumn, Qt::DescendingOrder, "sort name descending"},
              std::tuple{TFolderEntryModel::SizeColumn, Qt::DescendingOrder, "sort size"},
              std::tuple{TFolderEntryModel::TypeColumn, Qt::AscendingOrder, "sort type"},
              std::tuple{TFolderEntryModel::DateColumn, Qt::AscendingOrder, "sort date"},
              std::tuple{TFolderEntryModel::NameColumn, Qt::AscendingOrder, "sort name"}})
            note(round, phase, Measure(meter, [&, column = column, order = order] { view->sortByColumn(column, order); }, sorted));
        view->setFocus();
        note(round, "type-ahead, no match", Measure(meter, [&] { view->keyboardSearch(QStringLiteral("zzz")); }, [] { return true; }));
        // Far from the current row: the search walks almost the whole list.
        view->setCurrentIndex(model.index(0, 0));
        const QString last = model.index(model.RowCount() - 1, 0).data().toString();
        QApplication::processEvents();
        note(round, "type-ahead, last row", Measure(meter, [&] {
                 view->keyboardSearch(QString()); // starts a new search rather than adding to the last
                 view->keyboardSearch(last);
             }, [] { return true; }));
        if (view->currentIndex().row() != model.RowCount() - 1)
            std::fprintf(stderr, "type-ahead did not reach the last row\n");
        // The path line completes from the whole folder: a name that fits none, then one that
        // fits most.
        QLineEdit* line = dialog.PathEdit();
        line->setFocus();
        for (const auto& [typed, phase] : {std::pair{QStringLiteral("z"), "completion, no match"},
                                           std::pair{QStringLiteral("f"), "completion, most match"}}) {
            line->setText(QString::fromStdString(folder) + "/");
            note(round, phase, Measure(meter, [&, typed = typed] {
                     QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
                     QApplication::sendEvent(line, &press);
                 }, [] { return true; }));
        }
        line->clear();
        view->setFocus();
        note(round, "show hidden", Measure(meter, [&] { dialog.SetShowHidden(true); }, sorted));
        note(round, "hide hidden", Measure(meter, [&] { dialog.SetShowHidden(false); }, sorted));
    }

    std::printf("load average at end %s\n", LoadAverage().c_str());
    bool over = false;
    for (const std::string& phase : phases) {
        const std::vector<double>& values = stalls[phase];
        const double worst = *std::max_element(values.begin(), values.end());
        over = over || worst > kMostStallMs;
        std::printf("%-22s median stall %4.0f ms  worst %4.0f ms%s\n", phase.c_str(), Median(values), worst,
                    worst > kMostStallMs ? "  OVER 50 ms" : "");
    }
    std::filesystem::remove_all(folder);
    return over ? 1 : 0;
}
