#pragma once

// The UI-thread dispatcher of the running program: calls from background threads are queued and
// run by the Qt event loop of the thread that created the dispatcher.

#include "foundation/UiDispatcher.h"

#include <memory>

class QSocketNotifier;

class TQtUiDispatcher final : public IUiDispatcher {
public:
    // Create on the UI thread, with its event loop's application object in place.
    TQtUiDispatcher();
    // Shuts down. Release it on the UI thread (the start-up tear-down does).
    ~TQtUiDispatcher() override;
    TQtUiDispatcher(const TQtUiDispatcher&) = delete;
    TQtUiDispatcher& operator=(const TQtUiDispatcher&) = delete;

    bool invokeBlocking(std::function<void()> call, std::stop_token cancel = {}) override;
    bool post(std::function<void()> call) override;
    void shutdown() override;
    bool isShutDown() const override;

private:
    void wake();
    void drain();

    // The wake-up goes through an eventfd rather than a posted Qt event, so everything the
    // threads share is guarded by the queue's own lock (and visible to the thread sanitizer).
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    TPumpedUiDispatcher queue_;
};
