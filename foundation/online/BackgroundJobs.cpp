#include "foundation/online/BackgroundJobs.h"

#include <atomic>
#include <exception>

#include "foundation/logging/DebugLog.h"

struct TBackgroundJobs::Job {
    std::atomic<bool> finished{false};
    std::jthread thread;
};

TBackgroundJobs::TBackgroundJobs() = default;

TBackgroundJobs::~TBackgroundJobs() { StopAll(); }

bool TBackgroundJobs::Start(std::function<void(std::stop_token)> job)
{
    std::lock_guard held(lock_);
    if (closed_)
        return false;
    reapFinished();
    auto entry = std::make_unique<Job>();
    Job* raw = entry.get();
    entry->thread = std::jthread([raw, job = std::move(job)](std::stop_token stop) {
        // Nothing may leave a thread by an exception: it would end the program.
        try {
            job(stop);
        } catch (const std::exception& e) {
            DebugLogger().LogException(e, "background job", kDebugLevelException);
        } catch (...) {
            DebugLogger().LogError("background job: unknown exception", kDebugLevelException);
        }
        raw->finished.store(true);
    });
    jobs_.push_back(std::move(entry));
    return true;
}

void TBackgroundJobs::reapFinished()
{
    // A finished job's thread has left its body, so joining it is immediate.
    jobs_.remove_if([](const std::unique_ptr<Job>& job) { return job->finished.load(); });
}

void TBackgroundJobs::StopAll()
{
    std::list<std::unique_ptr<Job>> stopping;
    {
        std::lock_guard held(lock_);
        closed_ = true;
        stopping.swap(jobs_);
    }
    for (const auto& job : stopping)
        job->thread.request_stop();
    // Joined outside the lock: a job that is ending may still ask whether jobs are accepted.
    stopping.clear();
}

void TBackgroundJobs::Reopen()
{
    std::lock_guard held(lock_);
    closed_ = false;
}

std::size_t TBackgroundJobs::Running() const
{
    std::lock_guard held(lock_);
    std::size_t running = 0;
    for (const auto& job : jobs_)
        running += job->finished.load() ? 0 : 1;
    return running;
}

TBackgroundJobs& BackgroundJobs()
{
    static TBackgroundJobs jobs;
    return jobs;
}

void BackgroundJobsStartup() { BackgroundJobs().Reopen(); }

void BackgroundJobsTeardown() { BackgroundJobs().StopAll(); }
