#pragma once

// Small files shredded side by side. A small file's time goes almost entirely into waiting for the
// device to flush its cache after each pass; every pass of every file still ends with its own
// fdatasync, but flushes asked for at the same time are served by one, so files that run together
// share that wait. Large files run alone: their passes are bound by the device's write speed, and
// interleaving them would only make a disk seek.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How many files at most run together. A group's flushes cost about what one file's would, so a
// queue of small files takes less time the larger its groups: 1,000 files of 4 KiB at 35 passes
// took 0.42 of shred's time in groups of 8, 0.29 in 16, 0.23 in 32 and 0.17 in 64 (virtual disk).
inline constexpr std::size_t kFilesRunTogether = 32;
// Files up to this size run together; larger ones run alone.
inline constexpr std::int64_t kSmallFileLimit = 1 << 20;

// Splits a run of items into consecutive groups: an item that may run alongside others
// (mayRunTogether[i]) joins the group before it while that group is of such items and not full;
// any other item is a group of its own. Returns the length of each group, in order.
[[nodiscard]] std::vector<std::size_t> PlanFileGroups(const std::vector<bool>& mayRunTogether,
                                                      std::size_t maxGroup = kFilesRunTogether);

// Whether PATH names a regular file (not through a link at its end) of at most kSmallFileLimit
// bytes. Only a scheduling hint: the overwrite makes its own checks on the file it opens.
[[nodiscard]] bool IsSmallFileOnDisk(const std::string& path);

// Threads kept for running files side by side, so a long queue of small files does not pay
// for a thread's start and end per file. Used from one thread at a time (the worker's).
class TFilesTogether {
public:
    // HELPERS threads at most, started at the first Run that needs them.
    explicit TFilesTogether(std::size_t helpers = kFilesRunTogether - 1);
    ~TFilesTogether();
    TFilesTogether(const TFilesTogether&) = delete;
    TFilesTogether& operator=(const TFilesTogether&) = delete;

    // Calls work(i) for every i in [0, count), on the calling thread and the kept ones together,
    // and returns when all are done. When no thread can be started the caller does them all, one
    // after the other. WORK must not throw.
    void Run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    void StartHelpers(std::size_t wanted);
    void Help();
    // Takes the next index of the run in hand and does it; false when none is left.
    bool DoOne(std::unique_lock<std::mutex>& held);

    const std::size_t maxHelpers_;
    std::mutex lock_;
    std::condition_variable workArrived_;
    std::condition_variable workDone_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::size_t unfinished_ = 0;
    bool quit_ = false;
    std::vector<std::thread> helpers_;
};
