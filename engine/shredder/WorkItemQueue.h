#pragma once

// A locked queue of work items: producers append, one consumer takes everything pending at once.

#include <shared_mutex>
#include <string>
#include <vector>

class TFileQueue {
public:
    virtual ~TFileQueue() = default;

    // Appends every line of LIST in order.
    void AddStrings(const std::vector<std::string>& list);
    // Replaces LIST's contents with the pending lines, empties the pending list and returns the
    // number of lines taken.
    int PopAll(std::vector<std::string>& list);
    // Counts one processed item.
    void IncrementCounter();
    // Empties the pending list and resets the counter.
    virtual void Clear();
    // Number of lines still pending.
    int PendingCount() const;

protected:
    mutable std::shared_mutex lock_;

private:
    std::vector<std::string> pending_;
    int processedCounter_ = 0;
};
