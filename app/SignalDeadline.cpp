#include "app/SignalDeadline.h"

#include "engine/sqlite/WipingVfs.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {

// The thread sleeps on the semaphore; a signal handler may post it (sem_post is async-signal-safe).
sem_t wake;
std::atomic<bool> running{false};
std::atomic<bool> stopping{false};
std::thread keeper;

timespec After(std::chrono::milliseconds span)
{
    timespec at {};
    clock_gettime(CLOCK_REALTIME, &at);
    const auto nanoseconds = at.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    at.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    at.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    return at;
}

void Keep(std::chrono::milliseconds deadline)
{
    while (sem_wait(&wake) != 0 && errno == EINTR) {
    }
    if (stopping.load())
        return;
    // A signal: the close has until the deadline. Later posts are more signals, or the end.
    const timespec end = After(deadline);
    while (!stopping.load()) {
        if (sem_timedwait(&wake, &end) != 0 && errno == ETIMEDOUT) {
            // Nothing that takes a lock: a thread that never returns may hold it.
            static constexpr char kLine[] = "Closing took too long after a termination signal: ending now\n";
            (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
            // A database journal being given back holds removed rows: zeroed before the end.
            WipeJournalsBeingReleased();
            _exit(0);
        }
    }
}

} // namespace

void SignalDeadlineStartup(std::chrono::milliseconds deadline)
{
    SignalDeadlineTeardown();
    if (sem_init(&wake, 0, 0) != 0)
        return;
    stopping = false;
    keeper = std::thread(Keep, deadline);
    running = true;
}

void SignalDeadlineTeardown()
{
    if (!running.exchange(false))
        return;
    stopping = true;
    sem_post(&wake);
    keeper.join();
    sem_destroy(&wake);
}

void StartSignalDeadline() noexcept
{
    if (running.load())
        sem_post(&wake);
}
