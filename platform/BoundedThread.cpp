#include "platform/BoundedThread.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform {

struct TBoundedThread::TDone {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Returned = false;
};

TBoundedThread::TBoundedThread(std::function<void()> work) : done_(std::make_shared<TDone>())
{
    // The thread holds what tells its end, never its owner: a thread left behind outlives it.
    thread_ = std::thread([done = done_, work = std::move(work)] {
        work();
        {
            const std::lock_guard lock(done->Mutex);
            done->Returned = true;
        }
        done->Changed.notify_all();
    });
}

TBoundedThread& TBoundedThread::operator=(TBoundedThread&& other) noexcept
{
    if (this != &other) {
        End();
        done_ = std::move(other.done_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

bool TBoundedThread::Ended() const
{
    if (!done_)
        return true;
    const std::lock_guard lock(done_->Mutex);
    return done_->Returned;
}

bool TBoundedThread::WaitUntilEnded(std::chrono::milliseconds timeout) const
{
    if (!done_)
        return true;
    std::unique_lock lock(done_->Mutex);
    return done_->Changed.wait_for(lock, timeout, [this] { return done_->Returned; });
}

void TBoundedThread::End()
{
    if (thread_.joinable()) {
        if (WaitUntilEnded(kEndWait))
            thread_.join();
        else
            thread_.detach(); // stuck in the kernel: it returns when the file system does
    }
    done_.reset();
}

} // namespace platform
