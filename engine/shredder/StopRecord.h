#pragma once

// The worker's stop report, kept up to date as the worker goes, so that it lands whatever the
// worker is doing when the program has to end. The worker writes the report itself when it ends.
// Should it not end in time (a sync the device does not answer, a database statement that runs
// on), the program writes it from here before it ends the process: the files in hand named as
// possibly partly overwritten, a database or registry item in hand as interrupted, the rest as
// dropped. Whoever claims the report first writes it, so it is written once.

#include "engine/shredder/ShredQueue.h"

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
    // A batch was taken: its items as their status lines name them; FILES marks the file items.
    void BatchTaken(std::vector<std::string> items, std::vector<bool> files);
    // Items [FIRST, FIRST + LENGTH) of the batch are being carried out.
    void InHand(std::size_t first, std::size_t length);
    // Item INDEX came back from its handler (it is not recorded yet).
    void CameBack(std::size_t index, TShredOutcome outcome, std::string reason);
    // Every item before END is recorded or named as dropped by the worker, whose counts these are.
    void Settled(std::size_t end, std::int64_t total, std::int32_t shredded, std::int32_t failed);

    // True for the first caller only: that caller writes the report.
    [[nodiscard]] bool Claim();
    // The report of a worker that did not end in time. Items still queued are taken from the queue
    // (no worker runs them now) and named as dropped.
    [[nodiscard]] std::string LateReport();

private:
    enum class TState { waiting, inHand, cameBack, settled };
    struct TItem {
        std::string Name;
        bool File = false;
        TState State = TState::waiting;
        TShredOutcome Outcome = TShredOutcome::Failed;
        std::string Reason;
    };

    const std::shared_ptr<TShredderQueue> queue_;
    std::mutex lock_;
    std::vector<TItem> batch_;
    std::int64_t total_ = 0;
    std::int32_t shredded_ = 0;
    std::int32_t failed_ = 0;
    bool claimed_ = false;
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
