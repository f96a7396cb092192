/*
 * Reaps children started without waiting, using one lazily started jthread over a shared list
 * guarded by lock_. Add appends a child and starts the thread on first use. Run polls every child
 * with WNOHANG, drops ended ones, and calls their callbacks outside the lock. Stop takes the
 * thread out under the lock and joins it outside, because Run holds that lock while it looks.
 */
#include "platform/ChildReaper.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace platform {

namespace {

// A child's end is noticed within this time; the thread sleeps on the condition otherwise.
constexpr auto kLookInterval = std::chrono::milliseconds(50);

struct Watched {
    pid_t Pid = 0;
    // Moved out when the child ends, so each callback runs at most once.
    TChildExit OnExit;
};

class Reaper {
public:
    void Add(pid_t pid, TChildExit onExit)
    {
        std::lock_guard held(lock_);
        children_.push_back({pid, std::move(onExit)});
        // A thread ended by Stop left thread_ empty, so a later child starts a new one.
        if (!thread_.joinable())
            thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
        changed_.notify_all();
    }

    void Stop()
    {
        std::jthread ending;
        {
            std::lock_guard held(lock_);
            // The join happens after the lock is released; joining while holding it would deadlock
            // with Run.
            ending = std::move(thread_);
            children_.clear();
        }
        if (ending.joinable()) {
            ending.request_stop();
            ending.join();
        }
    }

    ~Reaper() { Stop(); }

private:
    void Run(std::stop_token stop)
    {
        std::unique_lock held(lock_);
        while (!stop.stop_requested()) {
            if (children_.empty()) {
                // Waiting with the stop token lets request_stop wake an idle thread at once.
                changed_.wait(held, stop, [this] { return !children_.empty(); });
                continue;
            }
            std::vector<std::pair<TChildExit, int>> ended;
            for (auto it = children_.begin(); it != children_.end();) {
                int status = 0;
                // The result is 0 while the child still runs, and -1 when the pid is not (or no
                // longer) our child.
                const pid_t result = ::waitpid(it->Pid, &status, WNOHANG);
                if (result == 0) {
                    ++it;
                    continue;
                }
                // Ended, or no child of ours any more (nothing left to reap, nothing known to tell).
                if (result > 0 && it->OnExit)
                    ended.emplace_back(std::move(it->OnExit),
                                       WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                it = children_.erase(it);
            }
            if (!ended.empty()) {
                // Callbacks run unlocked, so one may call ReapChild again without deadlocking.
                held.unlock();
                for (auto& [onExit, code] : ended)
                    onExit(code);
                held.lock();
                // Looks again at once instead of sleeping, since more children may have ended
                // meanwhile.
                continue;
            }
            (void)changed_.wait_for(held, stop, kLookInterval, [] { return false; });
        }
    }

    std::mutex lock_;
    std::condition_variable_any changed_;
    std::vector<Watched> children_;
    std::jthread thread_;
};

Reaper& TheReaper()
{
    // Function-local static. Its destructor runs Stop at exit, so the thread is joined before the
    // list goes.
    static Reaper reaper;
    return reaper;
}

} // namespace

void ReapChild(pid_t pid, TChildExit onExit) { TheReaper().Add(pid, std::move(onExit)); }

void StopChildReaper() { TheReaper().Stop(); }

} // namespace platform
