#pragma once

// The threads of the online features. Each job runs on a thread of its own and is told to stop
// through its stop token; StopAll asks every job to stop and joins them all, so no job outlives
// the objects it reports to. Reports to the user interface go through the UI dispatcher with the
// same stop token, so a job waiting on the UI thread is released at once.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class TBackgroundJobs {
public:
    // Out of line: Job is complete only in the source file.
    TBackgroundJobs();
    ~TBackgroundJobs();
    TBackgroundJobs(const TBackgroundJobs&) = delete;
    TBackgroundJobs& operator=(const TBackgroundJobs&) = delete;

    // Runs JOB on a new thread; false (JOB not run) once StopAll has closed the registry.
    [[nodiscard]] bool Start(std::function<void(std::stop_token)> job);
    // Asks every job to stop and waits for all of them; later Start calls are refused.
    void StopAll();
    // Accepts jobs again after StopAll (the module's start-up, tests).
    void Reopen();
    // Jobs that have not ended yet.
    std::size_t Running() const;

private:
    struct Job;
    void reapFinished();

    mutable std::mutex lock_;
    std::list<std::unique_ptr<Job>> jobs_;
    bool closed_ = false;
};

// The process-wide registry.
TBackgroundJobs& BackgroundJobs();

// Start-up: accepts jobs. Tear-down: stops and joins every job.
void BackgroundJobsStartup();
void BackgroundJobsTeardown();
