#pragma once

// A locked queue of work items: producers append, one consumer takes everything pending at once.
// Items travel in blocks: a template's listing is queued as the very list the page holds, shared
// and never copied, and the consumer reads its items in place.

#include "engine/templates/ItemList.h"

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

// Items queued together, read-only once queued.
using TWorkItemBlock = std::shared_ptr<const TFerroxItemList>;

class TFileQueue {
public:
    virtual ~TFileQueue() = default;

    // Appends every line of LIST in order (kept as one compact block).
    void AddStrings(const std::vector<std::string>& list);
    // Appends the items of ITEMS in order, sharing the list with the caller.
    void AddItems(TWorkItemBlock items);
    // Replaces LIST's contents with the pending lines, empties the pending list and returns the
    // number of lines taken.
    int PopAll(std::vector<std::string>& list);
    // The same for the consumer of long queues: replaces BLOCKS with the pending blocks, in order,
    // without making a string of any item, and returns the number of items taken.
    std::size_t TakeAll(std::vector<TWorkItemBlock>& blocks);
    // Counts one processed item.
    void IncrementCounter();
    // Empties the pending list and resets the counter.
    virtual void Clear();
    // Number of lines still pending.
    int PendingCount() const;

protected:
    mutable std::shared_mutex lock_;

private:
    std::vector<TWorkItemBlock> pending_;
    std::size_t pendingCount_ = 0;
    int processedCounter_ = 0;
};
