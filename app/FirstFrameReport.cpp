#include "app/FirstFrameReport.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <link.h>
#include <sys/resource.h>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

long residentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The shared objects mapped into the process, the program itself and the kernel's vDSO included:
// each one costs the loader time before main, so the start-up report shows how many there are.
int sharedObjectCount()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, std::size_t, void* data) {
            ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

// Processor time of the whole process so far (all threads, user and system), which a loaded
// machine stretches far less than the wall clock.
long long processorMicros(const rusage& usage)
{
    const auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void writeReport()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long micros = static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Page faults: each page of memory touched for the first time costs one, and on a virtual
    // machine they can be most of the start-up time; unlike the clocks, load does not change them.
    std::fprintf(stderr, "first-frame: realtime-us=%lld cpu-us=%lld rss-kib=%ld faults=%ld objects=%d\n", micros,
                 processorMicros(usage), residentKib(), usage.ru_minflt + usage.ru_majflt, sharedObjectCount());
    std::fflush(stderr);
}

// Waits for the window's first paint; the report is written once the event loop has flushed
// that paint to the screen (a zero timer runs after the paint's turn of the loop).
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] { writeReport(); });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void ReportFirstFrameWhenAsked(QWidget* window)
{
    if (window == nullptr || std::getenv("KORVEX_REPORT_FIRST_FRAME") == nullptr)
        return;
    new FirstPaintWatch(window);
}
