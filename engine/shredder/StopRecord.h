#pragma once

// The worker's stop report, kept up to date as the worker goes, so that it lands whatever the
// worker is doing when the program has to end. The worker writes the report itself when it ends.
// Should it not end in time (a sync the device does not answer, a database statement that runs
// on), the program writes it from here before it ends the process: the files in hand named as
// possibly partly overwritten, a database or registry item in hand as interrupted, the rest as
// dropped. Whoever claims the report first writes it, so it is written once. The figures the
// next start reads (the total shredded, the files left partly overwritten) are stored by the
// worker with its report; from here, beside the settings, for the next start to add (the
// worker may be stuck in the settings' own sync, or hold their lock).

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

// The counts of a stop's summary, the same on every way out (the worker's own stop, a signal's or
// a closed window's deadline, a lost display): every item once, in one field. A file the stop
// left partly overwritten counts as partly overwritten, whether it came back from its handler or
// was still in hand, and not as failed too; an item taken or queued and never carried out (left
// as it was) counts as dropped.
struct TStopSummary {
    std::int64_t Queued = 0;
    std::int64_t Shredded = 0;
    std::int64_t Failed = 0;
    std::int64_t Partly = 0;
    std::int64_t Dropped = 0;
};
// "items queued: Q, shredded: S, failed: F, partly overwritten: P, dropped unprocessed: D", in the
// words the results page shows the same items with.
[[nodiscard]] std::string StopSummaryFields(const TStopSummary& summary);

// The reason given to a database item the program ended in after its deletion was committed.
inline constexpr std::string_view kCommittedNotFinished =
    "the program ended after the deletion was committed: the rows are gone, but giving the journal back and "
    "rebuilding the database did not finish";

class TShredderStopRecord {
public:
    explicit TShredderStopRecord(std::shared_ptr<TShredderQueue> queue) : queue_(std::move(queue)) {}
    // Stops hearing of the commits of the thread that destroys it (the thread that carried its
    // items out has ended by then, or is this one).
    ~TShredderStopRecord();
    TShredderStopRecord(const TShredderStopRecord&) = delete;
    TShredderStopRecord& operator=(const TShredderStopRecord&) = delete;

    // The worker's side; each takes one short lock and does no I/O.
    // An item being carried out: its status item and whether it names a file.
    struct TInHandItem {
        std::string Name;
        bool File = false;
    };
    // A batch of COUNT items was taken, in BLOCKS (shared with the worker, never copied: the names
    // of items not yet carried out are read from them only when the report is written here).
    void BatchTaken(std::vector<TWorkItemBlock> blocks, std::size_t count);
    // Items [FIRST, FIRST + ITEMS.size()) of the batch are being carried out. Called on the thread
    // that carries them out: a database commit of theirs that reaches the device is heard of here.
    void InHand(std::size_t first, std::vector<TInHandItem> items);
    // The commit of the database item in hand is on the device: what is left of it (giving the
    // journal back, the rebuild) does not undo it.
    void CommittedInHand();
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
    // The figures of the late report not yet in the stored ones: the items it counts as shredded
    // beyond those the worker added to the total, and the files left partly overwritten (those
    // in hand count). Read without the tally's lock, which a store stuck in its sync may hold.
    struct TLateFigures {
        std::int32_t Shredded = 0;
        std::int32_t Partly = 0;
        std::vector<std::string> PartlyNames; // work items, for the next results page
    };
    [[nodiscard]] TLateFigures LateFigures();

private:
    enum class TState { inHand, cameBack };
    struct TItem {
        std::string Name;
        bool File = false;
        TState State = TState::inHand;
        TShredOutcome Outcome = TShredOutcome::Failed;
        std::string Reason;
        bool Partly = false;
        bool Committed = false;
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
    // The figures the late report counted, for LateFigures.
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

// For an end that does not wait for the workers: the report of every living worker that has not
// written its own, taking no lock a stuck worker may hold. Said first where no store can hold it
// (standard error, and the figures and the files left partly overwritten in a note in the runtime
// folder); then the figures for the next start and the reports in the log and the event log,
// written without waiting on a device (the note goes once the figures are written); then those
// synced (which may wait). Returns how many it wrote.
int WriteUnwrittenShredderStopReports();

// The note a stop leaves in the runtime folder for the next start: SHREDDED items not in the
// stored total, PARTLY files left partly overwritten, PARTLYNAMES their work items. STOREDAS, when
// not 0, is the count of files partly overwritten the stop is about to store in the settings
// itself: should the end come after that store and before the note goes, the next start finds the
// settings holding it and does not count the same files twice.
[[nodiscard]] std::string StopNote(std::int32_t shredded, std::int32_t partly,
                                   const std::vector<std::string>& partlyNames, std::int32_t storedAs = 0);
// At start-up: the notes earlier ends left in the runtime folder join the figures those ends left
// for the next start (then read as theirs), and are removed once they did.
void FoldStopNotesLeftInRuntimeFolder();
