#include "app/CloseOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/MainWindow.h"
#include "app/SignalDeadline.h"
#include "engine/shredder/StopRecord.h"
#include "foundation/logging/DebugLog.h"

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// Read by the handler: set before the handlers are installed, cleared after they are removed.
volatile sig_atomic_t writeEnd = -1;
volatile sig_atomic_t signalled = 0;
// While set, a call of exit() is the toolkit's: its connection to the display broke.
std::atomic<bool> endOnExit{false};

struct SignalState {
    int readEnd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kSignals.size()> previous{};
    bool installed = false;
};

SignalState& State()
{
    static SignalState state;
    return state;
}

// Only async-signal-safe calls: a flag and one byte into a non-blocking pipe (a full pipe already
// holds a pending close, so a lost byte loses nothing).
extern "C" void noteSignal(int)
{
    const int savedErrno = errno;
    signalled = 1;
    StartSignalDeadline();
    const char byte = 1;
    if (writeEnd >= 0)
        (void)!write(writeEnd, &byte, 1);
    errno = savedErrno;
}

// What the user would do by hand: leave an open menu or dialog, then close the window. A dialog
// that refuses to close stays, as it would for the user.
void closeLikeTheCloseButton()
{
    for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        popup = next == popup ? nullptr : next;
    }
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
        modal->close();
        QWidget* next = QApplication::activeModalWidget();
        modal = next == modal ? nullptr : next;
    }
    (void)CloseMainWindow();
}

void drainPipe(int fd)
{
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

void closePipe(SignalState& state)
{
    if (state.readEnd >= 0)
        close(state.readEnd);
    if (writeEnd >= 0)
        close(writeEnd);
    state.readEnd = -1;
    writeEnd = -1;
}

// The toolkit ends the process with exit(1) when its display goes away (the session ended, the X
// server died). The exit handlers would tear down the application object under the window and
// crash, with the worker still in a file; this is an end like a signal's deadline instead. Runs
// before those handlers: registered after the application object was made.
extern "C" void endWhenTheDisplayWentAway()
{
    if (endOnExit.load())
        EndAtOnce("The connection to the display was lost");
}

} // namespace

void CloseOnSignalStartup()
{
    SignalState& state = State();
    CloseOnSignalTeardown();
    signalled = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        DebugLogger().LogError(std::string("Signals will end the program at once: no pipe: ") + std::strerror(errno),
                               kDebugLevelError);
        return;
    }
    state.readEnd = fds[0];
    writeEnd = fds[1];
    state.notifier = std::make_unique<QSocketNotifier>(state.readEnd, QSocketNotifier::Read);
    QObject::connect(state.notifier.get(), &QSocketNotifier::activated, [fd = state.readEnd] {
        drainPipe(fd);
        DebugLogger().LogMessage("Closing on a termination signal", kDebugLevelInfo);
        closeLikeTheCloseButton();
    });

    // The deadline is ready before the first signal can arm it. A worker that has not ended by then
    // has its stop report written for it, so the files it leaves are named in any case.
    SignalDeadlineStartup(kSignalCloseDeadline, [] { (void)WriteUnwrittenShredderStopReports(); });
    static std::once_flag exitHandlerAdded;
    std::call_once(exitHandlerAdded, [] { (void)std::atexit(endWhenTheDisplayWentAway); });
    endOnExit = true;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &state.previous[i]);
    state.installed = true;
}

void CloseOnSignalTeardown()
{
    endOnExit = false;
    SignalDeadlineTeardown();
    SignalState& state = State();
    if (state.installed) {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &state.previous[i], nullptr);
        state.installed = false;
    }
    state.notifier.reset();
    closePipe(state);
}

bool CloseRequestedBySignal() { return signalled != 0; }
