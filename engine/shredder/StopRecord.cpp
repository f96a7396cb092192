#include "engine/shredder/StopRecord.h"

#include "engine/shredder/ItemNames.h"
#include "engine/shredder/ShredderController.h"
#include "engine/sqlite/WipingVfs.h"
#include "foundation/NameText.h"
#include "foundation/logging/LastWords.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace {

std::mutex registryLock;
// The record that hears of this thread's commits.
thread_local const TShredderStopRecord* observing = nullptr;
std::vector<std::shared_ptr<TShredderStopRecord>> registry;

// A count for the stored figures, which hold 32 bits.
std::int32_t ClampedCount(std::int64_t count)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

TShredderStopRecord::~TShredderStopRecord()
{
    if (observing == this) {
        SetCommitObserverOfThisThread({});
        observing = nullptr;
    }
}

void TShredderStopRecord::BatchTaken(std::vector<TWorkItemBlock> blocks, std::size_t count)
{
    std::lock_guard held(lock_);
    total_ += static_cast<std::int64_t>(count);
    blocks_ = std::move(blocks);
    count_ = count;
    settledEnd_ = 0;
    inHandFirst_ = 0;
    inHand_.clear();
}

void TShredderStopRecord::InHand(std::size_t first, std::vector<TInHandItem> items)
{
    std::vector<TItem> inHand(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        inHand[i].Name = std::move(items[i].Name);
        inHand[i].File = items[i].File;
    }
    if (observing != this) {
        SetCommitObserverOfThisThread([this] { CommittedInHand(); });
        observing = this;
    }
    std::lock_guard held(lock_);
    inHandFirst_ = first;
    inHand_ = std::move(inHand);
}

void TShredderStopRecord::CommittedInHand()
{
    std::lock_guard held(lock_);
    for (TItem& item : inHand_) {
        if (!item.File && item.State == TState::inHand)
            item.Committed = true;
    }
}

void TShredderStopRecord::CameBack(std::size_t index, TShredOutcome outcome, std::string reason, bool partly)
{
    std::lock_guard held(lock_);
    if (index < inHandFirst_ || index - inHandFirst_ >= inHand_.size())
        return;
    TItem& item = inHand_[index - inHandFirst_];
    item.State = TState::cameBack;
    item.Outcome = outcome;
    item.Reason = std::move(reason);
    item.Partly = partly;
}

void TShredderStopRecord::Settled(std::size_t end, std::int64_t total, std::int32_t shredded, std::int32_t failed,
                                  std::int32_t partly)
{
    std::lock_guard held(lock_);
    settledEnd_ = std::max(settledEnd_, std::min(end, count_));
    if (inHandFirst_ + inHand_.size() <= settledEnd_)
        inHand_.clear();
    total_ = total;
    shredded_ = shredded;
    failed_ = failed;
    partly_ = partly;
}

std::vector<std::string> TShredderStopRecord::WaitingItems() const
{
    std::vector<std::string> names;
    const std::size_t inHandEnd = inHandFirst_ + inHand_.size();
    std::vector<std::string> part;
    std::size_t start = 0;
    for (const TWorkItemBlock& block : blocks_) {
        const std::size_t end = start + block->size();
        const std::size_t first = std::max(start, settledEnd_);
        if (first < end) {
            block->CopyItems(first - start, end - first, part);
            for (std::size_t i = 0; i < part.size(); ++i) {
                const std::size_t index = first + i;
                if (!inHand_.empty() && index >= inHandFirst_ && index < inHandEnd)
                    continue;
                names.push_back(ParseShredderWorkItem(part[i]).StatusItem);
            }
        }
        start = end;
    }
    return names;
}

bool TShredderStopRecord::Claim()
{
    std::lock_guard held(lock_);
    return !std::exchange(claimed_, true);
}

std::string TShredderStopRecord::LateReport()
{
    std::vector<std::string> queued;
    queue_->PopAll(queued);
    std::lock_guard held(lock_);
    std::int64_t total = total_ + static_cast<std::int64_t>(queued.size());
    std::int64_t shredded = shredded_;
    std::int64_t failed = failed_;
    std::int64_t interrupted = 0;
    std::int64_t partly = partly_;
    std::int64_t dropped = static_cast<std::int64_t>(queued.size());
    std::string lines;
    std::vector<std::string> partlyNames;
    for (const TItem& item : inHand_) {
        if (item.State == TState::inHand) {
            // Cut off in the middle: a file is counted as interrupted, and may be partly overwritten.
            if (item.File) {
                ++interrupted;
                ++partly;
                partlyNames.push_back(item.Name);
                lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + std::string(kMayBePartlyOverwritten);
            } else if (item.Committed) {
                // The rows are gone for good; the journal's release and the rebuild did not end.
                ++failed;
                lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + std::string(kCommittedNotFinished);
            } else {
                ++interrupted;
                lines += "\ninterrupted, not carried out: " + ReadableItemName(item.Name);
            }
        } else if (item.Outcome == TShredOutcome::Shredded) {
            ++shredded;
        } else if (item.Outcome == TShredOutcome::Interrupted) {
            ++dropped;
            lines += "\ndropped unprocessed: " + ReadableItemName(item.Name);
        } else {
            ++failed;
            partly += item.Partly ? 1 : 0;
            if (item.Partly)
                partlyNames.push_back(item.Name);
            lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + item.Reason;
        }
    }
    for (const std::string& name : WaitingItems()) {
        ++dropped;
        lines += "\ndropped unprocessed: " + ReadableItemName(name);
    }
    for (const std::string& item : queued)
        lines += "\ndropped unprocessed: " + ReadableItemName(ParseShredderWorkItem(item).StatusItem);
    lateShredded_ = ClampedCount(shredded);
    latePartly_ = ClampedCount(partly);
    latePartlyNames_ = std::move(partlyNames);
    return "Shredder worker did not stop in time; items queued: " + std::to_string(total) +
           ", shredded: " + std::to_string(shredded) + ", failed: " + std::to_string(failed) +
           ", interrupted: " + std::to_string(interrupted) + ", dropped unprocessed: " + std::to_string(dropped) +
           lines;
}

TShredderStopRecord::TLateFigures TShredderStopRecord::LateFigures()
{
    std::lock_guard held(lock_);
    return {std::max(lateShredded_ - tally_.Added(), 0), latePartly_, latePartlyNames_};
}

TRegisteredStopRecord::TRegisteredStopRecord(std::shared_ptr<TShredderQueue> queue)
    : record_(std::make_shared<TShredderStopRecord>(std::move(queue)))
{
    std::lock_guard held(registryLock);
    registry.push_back(record_);
}

TRegisteredStopRecord::~TRegisteredStopRecord()
{
    std::lock_guard held(registryLock);
    std::erase(registry, record_);
}

int WriteUnwrittenShredderStopReports()
{
    std::vector<std::shared_ptr<TShredderStopRecord>> records;
    {
        std::lock_guard held(registryLock);
        records = registry;
    }
    std::vector<std::string> reports;
    TShredderStopRecord::TLateFigures figures;
    for (const auto& record : records) {
        if (!record->Claim())
            continue;
        try {
            reports.push_back(record->LateReport());
            const TShredderStopRecord::TLateFigures late = record->LateFigures();
            figures.Shredded = ShreddedTotalPlus(figures.Shredded, late.Shredded);
            figures.Partly = ShreddedTotalPlus(figures.Partly, late.Partly);
            figures.PartlyNames.insert(figures.PartlyNames.end(), late.PartlyNames.begin(), late.PartlyNames.end());
        } catch (const std::exception&) {
            // Nothing more can be said: the program is ending.
        }
    }
    if (reports.empty())
        return 0;
    // The figures first: the next start's notice rests on them, and they are the smallest write.
    if (figures.Shredded > 0 || figures.Partly > 0)
        (void)LeaveFiguresForNextStart(figures.Shredded, figures.Partly, figures.PartlyNames);
    for (const std::string& report : reports)
        (void)SayLastWords(report);
    SyncFiguresLeft();
    SyncLastWords();
    return static_cast<int>(reports.size());
}
