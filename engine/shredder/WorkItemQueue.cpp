/*
 * Keeps queued work as shared, read-only item blocks under one lock, with a running item count so
 * PendingCount never walks the blocks. Producers build a block outside the lock and append it
 * whole. The consumer swaps out everything pending at once, in order, and then reads the items
 * from the blocks without holding the lock.
 */
#include "engine/shredder/WorkItemQueue.h"

#include <mutex>
#include <utility>

void TFileQueue::AddStrings(const std::vector<std::string>& list)
{
    if (list.empty())
        return;
    // Made outside the lock: the worker takes its items meanwhile.
    auto block = std::make_shared<TFerroxItemList>();
    for (const std::string& line : list)
        block->AppendSharingFolder(line);
    AddItems(std::move(block));
}

void TFileQueue::AddItems(TWorkItemBlock items)
{
    // A null or empty block is dropped, so every block in pending_ adds at least one to
    // pendingCount_.
    if (!items || items->empty())
        return;
    // The size is read before the block is moved into pending_.
    const std::size_t count = items->size();
    std::unique_lock held(lock_);
    pending_.push_back(std::move(items));
    pendingCount_ += count;
}

int TFileQueue::PopAll(std::vector<std::string>& list)
{
    std::vector<TWorkItemBlock> blocks;
    const std::size_t count = TakeAll(blocks);
    list.clear();
    list.reserve(count);
    std::vector<std::string> part;
    for (const TWorkItemBlock& block : blocks) {
        block->CopyItems(0, block->size(), part);
        list.insert(list.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return static_cast<int>(list.size());
}

std::size_t TFileQueue::TakeAll(std::vector<TWorkItemBlock>& blocks)
{
    std::vector<TWorkItemBlock> taken;
    std::size_t count = 0;
    {
        std::unique_lock held(lock_);
        // Under the lock, producers wait only for this swap, never for the copying of items.
        taken.swap(pending_);
        count = std::exchange(pendingCount_, 0);
    }
    blocks = std::move(taken);
    return count;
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
    pendingCount_ = 0;
    processedCounter_ = 0;
}

int TFileQueue::PendingCount() const
{
    // A shared lock, so readers of the count do not block one another.
    std::shared_lock held(lock_);
    return static_cast<int>(pendingCount_);
}
