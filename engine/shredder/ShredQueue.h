#pragma once

// The shred queue: work items on their way to the shredder worker, and one status line per item
// the worker has processed. A status line is the item, "=", then "1" (shredded) or "2" (failed).

#include "engine/items/ItemHandlers.h"
#include "engine/shredder/WorkItemQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TShredStatusEntry {
    std::string item;
    TShredOutcome status = TShredOutcome::Failed;
    // Why a failed item failed: the step and the system's reason. An item that named a file an
    // earlier item of its batch handled names that item here, whatever its status. Not part of the
    // status text.
    std::string reason;
    bool operator==(const TShredStatusEntry&) const = default;
};

// The status lines a reader has not seen yet (see TShredderQueue::GetStatusEntriesSince).
struct TShredStatusUpdate {
    std::uint64_t generation = 0; // of the lines the entries belong to
    std::size_t first = 0;        // the line number of entries[0]
    std::size_t total = 0;        // how many lines there are
    std::vector<TShredStatusEntry> entries;
};

class TShredderQueue : public TFileQueue {
public:
    // Appends the status line of ITEM with its outcome and, for a failed item, the reason.
    void SetStatus(const std::string& item, TShredOutcome status, std::string reason = {});
    // The same for the item AINDEX of the queued ABLOCK, "file://" before it when AADDFILESCHEME (a
    // bare path): the line is read from the block, which is kept, so a million queued files are not
    // held a second time as their status lines.
    void SetStatusOf(const TWorkItemBlock& block, std::size_t index, bool addFileScheme, TShredOutcome status,
                     std::string reason = {});
    // Every status line in processing order, each followed by "\n"; "" when none. Items are
    // written as PrintableName shows them, so each is one line; GetStatusEntries keeps their bytes.
    std::string GetStatusText() const;
    // The same results as records, safe for any item text.
    std::vector<TShredStatusEntry> GetStatusEntries() const;
    // Number of status lines.
    std::size_t StatusCount() const;
    // For a reader that has seen the first COUNT lines of GENERATION: the lines after them, or,
    // when the lines started over since (or GENERATION is 0 or another queue's), the lines from
    // the first; at most LIMIT of them. A list of a hundred thousand results is then read whole
    // once, not at every look, and in parts as long as the reader likes.
    [[nodiscard]] TShredStatusUpdate GetStatusEntriesSince(std::uint64_t generation, std::size_t count,
                                                           std::size_t limit = SIZE_MAX) const;
    void Clear() override;

private:
    // Consecutive status lines that are consecutive items of one queued block, or lines written as
    // text (Block null: their items are ownItems_'s [First, First + Count)).
    struct TStatusRun {
        TWorkItemBlock Block;
        std::size_t First = 0;
        std::size_t Count = 0;
        bool AddFileScheme = false;
    };

    void AppendToRun(const TWorkItemBlock& block, std::size_t index, bool addFileScheme, TShredOutcome status,
                     std::string reason);
    // Hands the status items from line FIRST on, at most LIMIT of them, in order to
    // AONITEM(line number, item), a part at a time.
    template <typename OnItem>
    void ForEachStatusItem(std::size_t first, std::size_t limit, const OnItem& AOnItem) const;

    std::vector<TStatusRun> runs_;
    // The lines written as text, kept compactly (the items of one folder share its text).
    TFerroxItemList ownItems_;
    std::vector<TShredOutcome> statuses_;
    // The reasons given, by line number in increasing order; most lines have none.
    std::vector<std::pair<std::size_t, std::string>> reasons_;
    // New whenever the lines start over; unique in the process, never 0.
    std::uint64_t generation_ = NewGeneration();
    static std::uint64_t NewGeneration();
    // At most LIMIT lines from FIRST on as records; the lock is held.
    std::vector<TShredStatusEntry> EntriesFrom(std::size_t first, std::size_t limit = SIZE_MAX) const;
};

// Reads one status line. Items may themselves hold "=", so the split is at the last one; a line
// without "=" or with a status other than 1 or 2 gives nothing.
[[nodiscard]] std::optional<TShredStatusEntry> ParseShredStatusLine(std::string_view line);
// Reads a whole status text, skipping lines that do not parse.
std::vector<TShredStatusEntry> ParseShredStatusText(std::string_view text);

// The process-wide shred queue: created by the start-up step (or on first use), released by the
// tear-down step. Holders of the returned pointer keep the queue alive past the tear-down.
std::shared_ptr<TShredderQueue> ShredderQueue();
// Replaces the process-wide queue (tests); null makes the next use create a fresh one.
void SetShredderQueueForTesting(std::shared_ptr<TShredderQueue> queue);

void Korvex3ShredderQueueStartup();
void Korvex3ShredderQueueTeardown();
