#include "app/SignalDeadline.h"

#include "engine/sqlite/WipingVfs.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// The keeper sleeps on WAKE; a signal handler may post it (sem_post is async-signal-safe). The
// semaphore is made once and never destroyed: a handler running on another thread may post it at
// any moment, during a tear-down too.
sem_t wake;
sem_t lastWordsSaid;
std::once_flag semaphoresMade;
std::atomic<bool> semaphoresReady{false};

std::atomic<bool> running{false};
std::atomic<bool> stopping{false};
std::thread keeper;

timespec MonotonicAfter(std::chrono::milliseconds span)
{
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const auto nanoseconds = at.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
    at.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    at.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    return at;
}

// False once END has passed.
bool WaitUntil(sem_t& semaphore, const timespec& end)
{
    while (sem_clockwait(&semaphore, CLOCK_MONOTONIC, &end) != 0) {
        if (errno == ETIMEDOUT)
            return false;
    }
    return true;
}

// The words run on a thread of their own, left behind when they overrun: the process ends right
// after, and nothing they might be waiting for (a lock a stuck thread holds) can hold the end.
void SayLastWords(const std::function<void()>& words, std::chrono::milliseconds bound)
{
    if (!words)
        return;
    while (sem_trywait(&lastWordsSaid) == 0) {
    }
    std::thread([words] {
        try {
            words();
        } catch (...) {
            // The end comes all the same.
        }
        sem_post(&lastWordsSaid);
    }).detach();
    (void)WaitUntil(lastWordsSaid, MonotonicAfter(bound));
}

void Keep(std::chrono::milliseconds deadline, std::function<void()> lastWords, std::chrono::milliseconds bound)
{
    while (sem_wait(&wake) != 0 && errno == EINTR) {
    }
    if (stopping.load())
        return;
    // A signal: the close has until the deadline. Later posts are more signals, or the end.
    const timespec end = MonotonicAfter(deadline);
    while (!stopping.load()) {
        if (!WaitUntil(wake, end)) {
            SayLastWords(lastWords, bound);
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

void SignalDeadlineStartup(std::chrono::milliseconds deadline, std::function<void()> lastWords,
                           std::chrono::milliseconds lastWordsBound)
{
    SignalDeadlineTeardown();
    std::call_once(semaphoresMade, [] {
        if (sem_init(&wake, 0, 0) == 0 && sem_init(&lastWordsSaid, 0, 0) == 0)
            semaphoresReady = true;
    });
    if (!semaphoresReady.load())
        return;
    // Posts from signals before this start (or of an earlier end) are no request for this close.
    while (sem_trywait(&wake) == 0) {
    }
    stopping = false;
    keeper = std::thread(Keep, deadline, std::move(lastWords), lastWordsBound);
    running = true;
}

void SignalDeadlineTeardown()
{
    if (!running.exchange(false))
        return;
    stopping = true;
    sem_post(&wake);
    keeper.join();
}

void StartSignalDeadline() noexcept
{
    if (running.load())
        sem_post(&wake);
}
