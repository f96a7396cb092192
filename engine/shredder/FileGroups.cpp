/*
 * Plans which files run together, and runs one group's work on the caller's thread and on a pool
 * of kept helper threads. Run publishes the work under the lock. The caller and the woken helpers
 * then claim indices through DoOne until none are left, and Run waits until the unfinished count
 * reaches zero before it clears the work. The destructor sets quit_ and joins every helper.
 */
#include "engine/shredder/FileGroups.h"

#include "engine/shredder/ThreadNames.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>

std::vector<std::size_t> PlanFileGroups(const std::vector<bool>& mayRunTogether, std::size_t maxGroup)
{
    std::vector<std::size_t> groups;
    bool lastJoinable = false;
    for (const bool joinable : mayRunTogether) {
        // For example, the flags true, true, false, true, true, true with maxGroup 2 give the
        // groups 2, 1, 2, 1: the last item starts a new group because the one before it is full.
        if (joinable && lastJoinable && groups.back() < maxGroup)
            ++groups.back();
        else
            groups.push_back(1);
        lastJoinable = joinable;
    }
    return groups;
}

bool IsSmallFileOnDisk(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kSmallFileLimit;
}

TFilesTogether::TFilesTogether(std::size_t helpers) : maxHelpers_(helpers) {}

TFilesTogether::~TFilesTogether()
{
    {
        std::lock_guard held(lock_);
        quit_ = true;
    }
    workArrived_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

void TFilesTogether::StartHelpers(std::size_t wanted)
{
    // Run asks for count-1 helpers because the caller does one share itself.
    while (helpers_.size() < std::min(wanted, maxHelpers_)) {
        try {
            helpers_.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            // Fewer threads (or none): the files still all get done, fewer at a time.
            return;
        }
    }
}

void TFilesTogether::Run(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 0)
        return;
    if (count > 1)
        StartHelpers(count - 1);
    std::unique_lock held(lock_);
    work_ = &work;
    next_ = 0;
    count_ = count;
    unfinished_ = count;
    workArrived_.notify_all();
    // The caller claims work as well, so a run still finishes when no helper could be started.
    while (DoOne(held)) {
    }
    // Waits for the indices that helpers still hold.
    workDone_.wait(held, [this] { return unfinished_ == 0; });
    work_ = nullptr;
    count_ = 0;
}

bool TFilesTogether::DoOne(std::unique_lock<std::mutex>& held)
{
    if (work_ == nullptr || next_ >= count_)
        return false;
    const std::size_t index = next_++;
    const auto* work = work_;
    // The lock is released during the work so other threads can claim indices at the same time.
    // The pointer was copied first because work_ is only read under the lock.
    held.unlock();
    (*work)(index);
    held.lock();
    if (--unfinished_ == 0)
        workDone_.notify_all();
    return true;
}

void TFilesTogether::Help()
{
    NameThread(pthread_self(), "ShredderFile");
    std::unique_lock held(lock_);
    while (true) {
        workArrived_.wait(held, [this] { return quit_ || (work_ != nullptr && next_ < count_); });
        if (quit_)
            return;
        DoOne(held);
    }
}
