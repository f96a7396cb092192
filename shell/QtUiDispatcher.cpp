/*
 * Runs calls queued by other threads on the thread that built the dispatcher. The queue's wake
 * callback writes to an eventfd. A QSocketNotifier on that descriptor then fires in the UI
 * thread's event loop, and drain clears the counter and pumps the queue. wakeFd_ is declared
 * before queue_, so the descriptor exists before the queue can call wake.
 */
#include "shell/QtUiDispatcher.h"

#include "foundation/logging/DebugLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int openWakeFd()
{
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        DebugLogger().LogError(std::string("UI dispatcher: eventfd failed: ") + std::strerror(errno),
                               kDebugLevelError);
    return fd;
}

} // namespace

TQtUiDispatcher::TQtUiDispatcher() : wakeFd_(openWakeFd()), queue_([this] { wake(); })
{
    // Without a descriptor no notifier is made, so drain is never triggered.
    if (wakeFd_ < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

TQtUiDispatcher::~TQtUiDispatcher()
{
    // The queue is shut down before the notifier goes away and before the descriptor is closed.
    queue_.shutdown();
    if (notifier_ && !queue_.isUiThread()) {
        // A notifier belongs to its thread: cut it off from this object and let that thread free it.
        notifier_->disconnect();
        notifier_.release()->deleteLater();
    }
    // After release this does nothing; on the UI thread it deletes the notifier at once.
    notifier_.reset();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool TQtUiDispatcher::invokeBlocking(std::function<void()> call, std::stop_token cancel)
{
    return queue_.invokeBlocking(std::move(call), std::move(cancel));
}

bool TQtUiDispatcher::post(std::function<void()> call) { return queue_.post(std::move(call)); }

void TQtUiDispatcher::shutdown() { queue_.shutdown(); }

bool TQtUiDispatcher::isShutDown() const { return queue_.isShutDown(); }

void TQtUiDispatcher::wake()
{
    // An eventfd write must be exactly eight bytes.
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) still wakes the loop; there is nothing else to do on failure.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void TQtUiDispatcher::drain()
{
    std::uint64_t count = 0;
    // Reading resets the counter to zero, so many wakes since the last drain lead to one pump. The
    // descriptor is non-blocking, so a read with nothing pending returns at once.
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    queue_.pump();
}
