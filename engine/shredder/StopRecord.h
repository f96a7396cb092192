#pragma once

// The worker's stop report, kept up to date as the worker goes, so that it lands whatever the
// worker is doing when the program has to end. The worker writes the report itself when it ends.
// Should it not end in time (a sync the device does not answer, a database statement that runs
// on), the program writes it from here before it ends the process: the files in hand named as
// possibly partly overwritten, a database or registry item in hand as interrupted, the rest as
// dropped. Whoever claims the report first writes it, so it is written once. The figures the
// next start reads (the total shredded, the files left partly overwritten) are stored with the
// report, by the worker or from here.

#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/ShredderTally.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The reason given to a file the worker had in hand when the program ended without waiting for it.
inline constexpr std::string_view kMayBePartlyOverwritten =
    "the program ended while it was being overwritten: may be partly overwritten, not removed";

class TShredderStopRecord {
public:
    explicit TShredderStopRecord(std::shared_ptr<TShredderQueue> queue) : queue_(std::move(queue)) {}

    // The worker's side; each takes one short lock and does no I/O.
    // An item being carried out: its status item and whether it names a file.
    struct TInHandItem {
        std::string Name;
        bool File = false;
    };
    // A batch of COUNT items was taken, in BLOCKS (shared with the worker, never copied: the names
    // of items not yet carried out are read from them only when the report is written here).
    void BatchTaken(std::vector<TWorkItemBlock> blocks, std::size_t count);
    // Items [FIRST, FIRST + ITEMS.size()) of the batch are being carried out.
    void InHand(std::size_t first, std::vector<TInHandItem> items);
    // Item INDEX came back from its handler (it is not recorded yet); PARTLY when it left its file
    // partly overwritten.
    void CameBack(std::size_t index, TShredOutcome outcome, std::string reason, bool partly);
    // Every item before END is recorded or named as dropped by the worker, whose counts these are
    // (PARTLY: files it left partly overwritten).
    void Settled(std::size_t end, std::int64_t total, std::int32_t shredded, std::int32_t failed,
                 std::int32_t partly);
    // The stored figures of this worker, shared by the worker and the late report.
    TShredderTally& Tally() { return tally_; }

    // True for the first caller only: that caller writes the report.
    [[nodiscard]] bool Claim();
    // The report of a worker that did not end in time. Items still queued are taken from the queue
    // (no worker runs them now) and named as dropped.
    [[nodiscard]] std::string LateReport();
    // Stores the figures of the late report as the worker's own stop would: the files in hand count
    // as partly overwritten, so the next start tells of them. Called after the report is written:
    // the store writes a file, and the report comes first when the time left is short.
    void StoreLateFigures();

private:
    enum class TState { inHand, cameBack };
    struct TItem {
        std::string Name;
        bool File = false;
        TState State = TState::inHand;
        TShredOutcome Outcome = TShredOutcome::Failed;
        std::string Reason;
        bool Partly = false;
    };

    // The status items of the batch's items [FIRST, END) that are neither settled nor in hand.
    std::vector<std::string> WaitingItems() const;

    const std::shared_ptr<TShredderQueue> queue_;
    std::mutex lock_;
    std::vector<TWorkItemBlock> blocks_;
    std::size_t count_ = 0;
    // Items before it are settled; the items in hand start at inHandFirst_.
    std::size_t settledEnd_ = 0;
    std::size_t inHandFirst_ = 0;
    std::vector<TItem> inHand_;
    std::int64_t total_ = 0;
    std::int32_t shredded_ = 0;
    std::int32_t failed_ = 0;
    std::int32_t partly_ = 0;
    bool claimed_ = false;
    // The figures the late report counted, for StoreLateFigures.
    std::int32_t lateShredded_ = 0;
    std::int32_t latePartly_ = 0;
    std::vector<std::string> latePartlyNames_;
    TShredderTally tally_;
};

// A worker's record, known process-wide while the worker lives so that the program's end can find
// it; the worker holds one and the record is forgotten with it.
class TRegisteredStopRecord {
public:
    explicit TRegisteredStopRecord(std::shared_ptr<TShredderQueue> queue);
    ~TRegisteredStopRecord();
    TRegisteredStopRecord(const TRegisteredStopRecord&) = delete;
    TRegisteredStopRecord& operator=(const TRegisteredStopRecord&) = delete;

    TShredderStopRecord* operator->() const { return record_.get(); }

private:
    std::shared_ptr<TShredderStopRecord> record_;
};

// For an end that does not wait for the workers: writes the report of every living worker that has
// not written its own, to the log and the event log. Returns how many it wrote.
int WriteUnwrittenShredderStopReports();
