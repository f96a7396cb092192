#pragma once

// A thread its owner ends. The owner's end joins it; a thread that does not return within a
// moment is stuck in a file system that stopped answering (a dead network mount), where no join
// would ever return, and is left to return on its own: it holds only what it was given, so closing
// a window never hangs on a dead mount. The owner asks its work to stop (by the work's own flag)
// before the end, so a thread that is not stuck returns at once.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class TBoundedThread {
public:
    // How long the end waits for the thread before leaving it.
    static constexpr std::chrono::milliseconds kEndWait{200};

    TBoundedThread() = default;
    // Runs WORK on a thread of its own.
    explicit TBoundedThread(std::function<void()> work);
    TBoundedThread(const TBoundedThread&) = delete;
    TBoundedThread& operator=(const TBoundedThread&) = delete;
    TBoundedThread(TBoundedThread&&) noexcept = default;
    // Ends the thread held so far (see End), then takes OTHER's.
    TBoundedThread& operator=(TBoundedThread&& other) noexcept;
    ~TBoundedThread() { End(); }

    // Whether the work has returned (true when there is no thread).
    [[nodiscard]] bool Ended() const;
    // Waits up to TIMEOUT for the work to return; whether it has.
    [[nodiscard]] bool WaitUntilEnded(std::chrono::milliseconds timeout) const;
    // Joins the thread, or leaves it when it does not return within kEndWait. Afterwards there is
    // no thread.
    void End();

private:
    struct TDone;
    std::shared_ptr<TDone> done_;
    std::thread thread_;
};

} // namespace platform
