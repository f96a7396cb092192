/*
 * Runs calls for the UI thread in one of two ways. The inline dispatcher runs each call at once on
 * the calling thread. The pumped dispatcher queues calls from other threads as shared entries
 * whose state both sides watch, and the UI thread runs them with pump or pumpOne; onQueued can
 * wake its event loop. Every call runs through runGuarded, and the process-wide dispatcher is
 * inline until SetUiDispatcher replaces it.
 */
#include "foundation/UiDispatcher.h"

#include "foundation/logging/DebugLog.h"

#include <exception>
#include <utility>

namespace {

// A call that escapes onto the UI thread's event loop would end the program; report it instead.
void runGuarded(const std::function<void()>& call)
{
    try {
        // A call that throws is logged, not rethrown, so invokeBlocking still returns true for it.
        call();
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "UiDispatcher call", kDebugLevelException);
    } catch (...) {
        DebugLogger().LogError("UiDispatcher call: unknown exception", kDebugLevelException);
    }
}

// Guards processDispatcher.
std::mutex processDispatcherLock;
std::shared_ptr<IUiDispatcher> processDispatcher;

} // namespace

// --- TInlineUiDispatcher ---

bool TInlineUiDispatcher::invokeBlocking(std::function<void()> call, std::stop_token cancel)
{
    // The inline dispatcher does not check the thread: the call runs on whichever thread invokes
    // it.
    if (isShutDown() || cancel.stop_requested())
        return false;
    runGuarded(call);
    return true;
}

bool TInlineUiDispatcher::post(std::function<void()> call)
{
    if (isShutDown())
        return false;
    runGuarded(call);
    return true;
}

void TInlineUiDispatcher::shutdown()
{
    std::lock_guard held(lock_);
    shutDown_ = true;
}

bool TInlineUiDispatcher::isShutDown() const
{
    std::lock_guard held(lock_);
    return shutDown_;
}

// --- TPumpedUiDispatcher ---

struct TPumpedUiDispatcher::Entry {
    // Queued until the UI thread takes it, Running while it runs, then Done; Dropped when shutdown
    // or a cancel removes it before it started.
    enum class State { Queued, Running, Done, Dropped };
    explicit Entry(std::function<void()> c) : call(std::move(c)) {}
    std::function<void()> call;
    State state = State::Queued;
};

// The UI thread is taken to be the one that constructs the dispatcher.
TPumpedUiDispatcher::TPumpedUiDispatcher(std::function<void()> onQueued)
    : uiThread_(std::this_thread::get_id()), onQueued_(std::move(onQueued))
{
}

// Shutting down marks pending entries Dropped, which wakes any waiting invokeBlocking with false.
TPumpedUiDispatcher::~TPumpedUiDispatcher() { shutdown(); }

bool TPumpedUiDispatcher::isUiThread() const { return std::this_thread::get_id() == uiThread_; }

bool TPumpedUiDispatcher::invokeBlocking(std::function<void()> call, std::stop_token cancel)
{
    // The UI thread runs the call itself: queuing it and then waiting would block forever, since
    // only this thread pumps.
    if (isUiThread()) {
        if (isShutDown() || cancel.stop_requested())
            return false;
        runGuarded(call);
        return true;
    }
    auto entry = std::make_shared<Entry>(std::move(call));
    std::unique_lock held(lock_);
    // Checked under the lock, so a shutdown cannot slip in between this check and the push.
    if (shutDown_ || cancel.stop_requested())
        return false;
    pending_.push_back(entry);
    changed_.notify_all();
    if (onQueued_) {
        // The hook runs without lock_ held, so it may call pump or pendingCount without
        // deadlocking on the non-recursive mutex.
        held.unlock();
        onQueued_();
        held.lock();
    }
    const auto settled = [&] { return entry->state == Entry::State::Done || entry->state == Entry::State::Dropped; };
    // Returns once the entry settles or cancel is requested, whichever comes first.
    changed_.wait(held, cancel, settled);
    if (entry->state == Entry::State::Queued) {
        // Cancelled before the UI thread took it: it must never run now.
        entry->state = Entry::State::Dropped;
        // Erased at once, and takeNext would skip it anyway since it is no longer Queued.
        std::erase(pending_, entry);
        return false;
    }
    // Started already: its captures stay in use until it ends.
    changed_.wait(held, settled);
    // False when shutdown dropped the entry while it was still queued.
    return entry->state == Entry::State::Done;
}

bool TPumpedUiDispatcher::post(std::function<void()> call)
{
    // Does not wait; false once shut down.
    return enqueue(std::make_shared<Entry>(std::move(call)));
}

bool TPumpedUiDispatcher::enqueue(const std::shared_ptr<Entry>& entry)
{
    {
        std::lock_guard held(lock_);
        if (shutDown_)
            return false;
        pending_.push_back(entry);
        changed_.notify_all();
    }
    // The hook is called after the lock is released, as in invokeBlocking.
    if (onQueued_)
        onQueued_();
    return true;
}

void TPumpedUiDispatcher::shutdown()
{
    std::lock_guard held(lock_);
    shutDown_ = true;
    for (const auto& entry : pending_)
        entry->state = Entry::State::Dropped;
    pending_.clear();
    changed_.notify_all();
}

int TPumpedUiDispatcher::pendingCount() const
{
    std::lock_guard held(lock_);
    return static_cast<int>(pending_.size());
}

bool TPumpedUiDispatcher::isShutDown() const
{
    std::lock_guard held(lock_);
    return shutDown_;
}

// Caller holds lock_; entries that are no longer Queued are discarded.
std::shared_ptr<TPumpedUiDispatcher::Entry> TPumpedUiDispatcher::takeNext()
{
    while (!pending_.empty()) {
        auto entry = std::move(pending_.front());
        pending_.pop_front();
        if (entry->state == Entry::State::Queued) {
            entry->state = Entry::State::Running;
            return entry;
        }
    }
    return nullptr;
}

void TPumpedUiDispatcher::runTaken(std::unique_lock<std::mutex>& held, Entry& entry)
{
    // Unlocked during the call so other threads can queue and the call itself can post; the
    // shared_ptr keeps the entry alive.
    held.unlock();
    runGuarded(entry.call);
    held.lock();
    entry.state = Entry::State::Done;
    changed_.notify_all();
}

int TPumpedUiDispatcher::pump()
{
    int ran = 0;
    std::unique_lock held(lock_);
    // Only what is pending now: a call that queues another must not keep this loop going.
    for (std::size_t remaining = pending_.size(); remaining > 0; --remaining) {
        auto entry = takeNext();
        if (!entry)
            break;
        runTaken(held, *entry);
        ++ran;
    }
    return ran;
}

bool TPumpedUiDispatcher::pumpOne(std::chrono::milliseconds timeout)
{
    std::unique_lock held(lock_);
    // False on timeout; after a shutdown the queue is empty, so takeNext finds nothing and false
    // is returned.
    if (!changed_.wait_for(held, timeout, [&] { return shutDown_ || !pending_.empty(); }))
        return false;
    auto entry = takeNext();
    if (!entry)
        return false;
    runTaken(held, *entry);
    return true;
}

// --- process-wide accessor ---

std::shared_ptr<IUiDispatcher> UiDispatcher()
{
    std::lock_guard held(processDispatcherLock);
    // Also recreates an inline dispatcher after SetUiDispatcher(nullptr).
    if (!processDispatcher)
        processDispatcher = std::make_shared<TInlineUiDispatcher>();
    return processDispatcher;
}

void SetUiDispatcher(std::shared_ptr<IUiDispatcher> dispatcher)
{
    std::lock_guard held(processDispatcherLock);
    // Callers still holding the previous dispatcher keep using it.
    processDispatcher = std::move(dispatcher);
}
