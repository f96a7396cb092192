#include "app/SignalDeadline.h"

#include "engine/sqlite/WipingVfs.h"
#include "foundation/NameText.h"
#include "foundation/logging/LastWords.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The keeper sleeps on WAKE; a signal handler may post it (sem_post is async-signal-safe). The
// semaphore is made once and never destroyed: a handler running on another thread may post it at
// any moment, during a tear-down too.
sem_t wake;
std::once_flag semaphoreMade;
std::atomic<bool> semaphoreReady{false};

std::atomic<bool> running{false};
// What started the count (a TCause); set once per close, also from a signal handler.
enum TCause : int { kNoCause, kSignal, kWindowClosed };
std::atomic<int> cause{kNoCause};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> stopping{false};
std::thread keeper;

// What an end at once does, as the last start-up set it.
struct TEndSteps {
    std::function<void()> LastWords;
    std::chrono::milliseconds LastWordsBound = kLastWordsBound;
    std::chrono::milliseconds WipeBound = kJournalWipeBound;
    std::chrono::milliseconds NamingBound = kJournalNamingBound;
};
std::mutex endStepsLock;
TEndSteps endSteps;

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

struct TDone {
    TDone() { ready = sem_init(&said, 0, 0) == 0; }
    ~TDone()
    {
        if (ready)
            sem_destroy(&said);
    }
    TDone(const TDone&) = delete;
    TDone& operator=(const TDone&) = delete;
    sem_t said {};
    bool ready = false;
};

// Runs WORK on a thread of its own for at most BOUND; false when it did not finish. A thread that
// overruns is left behind: the process ends right after, and nothing it waits for (a lock a stuck
// thread holds, a device) can hold the end.
bool RunFor(std::function<void()> work, std::chrono::milliseconds bound)
{
    const timespec end = MonotonicAfter(bound);
    try {
        auto done = std::make_shared<TDone>();
        if (!done->ready)
            return false;
        std::thread([work = std::move(work), done] {
            try {
                work();
            } catch (...) {
                // The end comes all the same.
            }
            sem_post(&done->said);
        }).detach();
        return WaitUntil(done->said, end);
    } catch (const std::exception&) {
        return false;
    }
}

void WriteToStandardError(std::string_view text)
{
    // Nothing that takes a lock: a thread that never returns may hold it.
    (void)!write(STDERR_FILENO, text.data(), text.size());
}

// Names the journals the wipe could not be seen to finish: on standard error at once, then in the
// log and the event log, all of them within one BOUND (not one per journal: the end is bounded
// however many there are).
void NameJournalsNotWiped(std::chrono::milliseconds bound)
{
    std::vector<std::string> lines;
    for (const std::string& journal : JournalsBeingReleased()) {
        lines.push_back("Ended before this journal was known to be wiped: " + PrintableName(journal));
        WriteToStandardError(lines.back() + "\n");
    }
    if (!lines.empty())
        (void)RunFor([lines] {
            for (const std::string& line : lines)
                (void)SayLastWords(line);
        }, bound);
}

[[noreturn]] void EndWithin(const TEndSteps& steps)
{
    if (steps.LastWords)
        (void)RunFor(steps.LastWords, steps.LastWordsBound);
    // A database journal being given back holds removed rows: zeroed before the end.
    if (!RunFor(WipeJournalsBeingReleased, steps.WipeBound))
        NameJournalsNotWiped(steps.NamingBound);
    _exit(0);
}

TEndSteps EndStepsNow()
{
    std::lock_guard held(endStepsLock);
    return endSteps;
}

void Keep(std::chrono::milliseconds deadline)
{
    while (sem_wait(&wake) != 0 && errno == EINTR) {
    }
    if (stopping.load())
        return;
    // A signal: the close has until the deadline. Later posts are more signals, or the end.
    const timespec end = MonotonicAfter(deadline);
    while (!stopping.load()) {
        if (!WaitUntil(wake, end)) {
            WriteToStandardError(cause.load() == kWindowClosed
                                     ? "Closing took too long after the window was closed: ending now\n"
                                     : "Closing took too long after a termination signal: ending now\n");
            EndWithin(EndStepsNow());
        }
    }
}

} // namespace

void SignalDeadlineStartup(std::chrono::milliseconds deadline, std::function<void()> lastWords,
                           std::chrono::milliseconds lastWordsBound, std::chrono::milliseconds wipeBound,
                           std::chrono::milliseconds namingBound)
{
    SignalDeadlineTeardown();
    std::call_once(semaphoreMade, [] {
        if (sem_init(&wake, 0, 0) == 0)
            semaphoreReady = true;
    });
    {
        std::lock_guard held(endStepsLock);
        endSteps = {std::move(lastWords), lastWordsBound, wipeBound, namingBound};
    }
    if (!semaphoreReady.load())
        return;
    // Posts from signals before this start (or of an earlier end) are no request for this close.
    while (sem_trywait(&wake) == 0) {
    }
    stopping = false;
    cause = kNoCause;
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
}

namespace {

void StartDeadline(int why) noexcept
{
    if (!running.load())
        return;
    int none = kNoCause;
    (void)cause.compare_exchange_strong(none, why);
    sem_post(&wake);
}

} // namespace

void StartSignalDeadline() noexcept { StartDeadline(kSignal); }

void StartWindowCloseDeadline() noexcept { StartDeadline(kWindowClosed); }

void EndAtOnce(std::string_view why)
{
    WriteToStandardError(std::string(why) + ": ending now\n");
    TEndSteps steps = EndStepsNow();
    // No close went before this end, so the last words may have the close's share of the second
    // too: the stop report's stores and the line saying why both get written on a slow disk.
    steps.LastWordsBound += kSignalCloseDeadline;
    // The words that go where no store can hold them come first: the stores' writes (the line
    // saying why among them) may never come back.
    steps.LastWords = [text = std::string(why), words = std::move(steps.LastWords)] {
        if (words)
            words();
        (void)SayLastWords(text);
    };
    EndWithin(steps);
}
