#pragma once

// Hands calls from background threads to the UI thread. Every report that a background thread
// makes to the user interface goes through here, so that shutting the dispatcher down is enough
// to guarantee that no report runs on objects that are being torn down.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;

    // Runs CALL on the UI thread and waits until it has run; runs it at once when the caller is
    // the UI thread. Returns false, without running CALL, when the dispatcher is or gets shut down
    // before CALL starts, or when CANCEL is requested before CALL starts. Once CALL has started
    // the caller waits for its end.
    // Implementations repeat the same default (no cancellation).
    virtual bool invokeBlocking(std::function<void()> call, std::stop_token cancel = {}) = 0;
    // Queues CALL for the UI thread without waiting; false when the dispatcher is shut down.
    virtual bool post(std::function<void()> call) = 0;
    // Drops every pending call, releases every waiting caller (their calls answer false) and
    // refuses all later calls. Calling it again does nothing.
    virtual void shutdown() = 0;
    virtual bool isShutDown() const = 0;
};

// Runs every call at once on the calling thread: every thread counts as the UI thread.
class TInlineUiDispatcher final : public IUiDispatcher {
public:
    bool invokeBlocking(std::function<void()> call, std::stop_token cancel = {}) override;
    bool post(std::function<void()> call) override;
    void shutdown() override;
    bool isShutDown() const override;

private:
    mutable std::mutex lock_;
    bool shutDown_ = false;
};

// A queue that the UI thread empties by hand (tests play the UI thread with it, the shell pumps it
// from its event loop). The thread that creates the dispatcher is its UI thread. ON_QUEUED, when
// given, runs on the queuing thread after each call is queued, outside the queue's lock, so an
// event loop can be woken to pump.
class TPumpedUiDispatcher final : public IUiDispatcher {
public:
    explicit TPumpedUiDispatcher(std::function<void()> onQueued = {});
    ~TPumpedUiDispatcher() override;
    TPumpedUiDispatcher(const TPumpedUiDispatcher&) = delete;
    TPumpedUiDispatcher& operator=(const TPumpedUiDispatcher&) = delete;

    bool invokeBlocking(std::function<void()> call, std::stop_token cancel = {}) override;
    bool post(std::function<void()> call) override;
    void shutdown() override;
    bool isShutDown() const override;

    // Runs the calls pending at this moment, in arrival order; returns how many ran.
    int pump();
    // Waits up to TIMEOUT for a call to arrive and runs it; false when none came.
    bool pumpOne(std::chrono::milliseconds timeout);
    bool isUiThread() const;
    // Calls queued and not yet taken.
    int pendingCount() const;

private:
    struct Entry;
    bool enqueue(const std::shared_ptr<Entry>& entry);
    std::shared_ptr<Entry> takeNext();
    void runTaken(std::unique_lock<std::mutex>& held, Entry& entry);

    const std::thread::id uiThread_;
    const std::function<void()> onQueued_;
    mutable std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<std::shared_ptr<Entry>> pending_;
    bool shutDown_ = false;
};

// The process-wide dispatcher. Until one is set, an inline dispatcher is created on first use.
std::shared_ptr<IUiDispatcher> UiDispatcher();
// Replaces the process-wide dispatcher (the shell at start-up, tests); null restores the default.
void SetUiDispatcher(std::shared_ptr<IUiDispatcher> dispatcher);
