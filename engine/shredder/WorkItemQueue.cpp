#include "engine/shredder/WorkItemQueue.h"

#include <mutex>

void TFileQueue::AddStrings(const std::vector<std::string>& list)
{
    std::unique_lock held(lock_);
    pending_.insert(pending_.end(), list.begin(), list.end());
}

int TFileQueue::PopAll(std::vector<std::string>& list)
{
    std::unique_lock held(lock_);
    list.clear();
    list.swap(pending_);
    return static_cast<int>(list.size());
}

void TFileQueue::IncrementCounter()
{
    std::unique_lock held(lock_);
    ++processedCounter_;
}

void TFileQueue::Clear()
{
    std::unique_lock held(lock_);
    pending_.clear();
    processedCounter_ = 0;
}

int TFileQueue::PendingCount() const
{
    std::shared_lock held(lock_);
    return static_cast<int>(pending_.size());
}
