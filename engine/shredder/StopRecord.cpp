#include "engine/shredder/StopRecord.h"

#include "engine/shredder/ShredderController.h"
#include "foundation/logging/LogFile.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

std::mutex registryLock;
std::vector<std::shared_ptr<TShredderStopRecord>> registry;

} // namespace

void TShredderStopRecord::BatchTaken(std::vector<std::string> items, std::vector<bool> files)
{
    std::vector<TItem> batch(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        batch[i].Name = std::move(items[i]);
        batch[i].File = i < files.size() && files[i];
    }
    std::lock_guard held(lock_);
    total_ += static_cast<std::int64_t>(batch.size());
    batch_ = std::move(batch);
}

void TShredderStopRecord::InHand(std::size_t first, std::size_t length)
{
    std::lock_guard held(lock_);
    for (std::size_t i = first; i < first + length && i < batch_.size(); ++i)
        batch_[i].State = TState::inHand;
}

void TShredderStopRecord::CameBack(std::size_t index, TShredOutcome outcome, std::string reason)
{
    std::lock_guard held(lock_);
    if (index >= batch_.size())
        return;
    batch_[index].State = TState::cameBack;
    batch_[index].Outcome = outcome;
    batch_[index].Reason = std::move(reason);
}

void TShredderStopRecord::Settled(std::size_t end, std::int64_t total, std::int32_t shredded, std::int32_t failed)
{
    std::lock_guard held(lock_);
    for (std::size_t i = 0; i < end && i < batch_.size(); ++i)
        batch_[i].State = TState::settled;
    total_ = total;
    shredded_ = shredded;
    failed_ = failed;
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
    std::int64_t dropped = static_cast<std::int64_t>(queued.size());
    std::string lines;
    for (const TItem& item : batch_) {
        switch (item.State) {
        case TState::settled:
            break;
        case TState::waiting:
            ++dropped;
            lines += "\ndropped unprocessed: " + item.Name;
            break;
        case TState::inHand:
            if (item.File) {
                ++failed;
                lines += "\nNot shredded: " + item.Name + ": " + std::string(kMayBePartlyOverwritten);
            } else {
                ++interrupted;
                lines += "\ninterrupted, not carried out: " + item.Name;
            }
            break;
        case TState::cameBack:
            if (item.Outcome == TShredOutcome::Shredded) {
                ++shredded;
            } else if (item.Outcome == TShredOutcome::Interrupted) {
                ++dropped;
                lines += "\ndropped unprocessed: " + item.Name;
            } else {
                ++failed;
                lines += "\nNot shredded: " + item.Name + ": " + item.Reason;
            }
            break;
        }
    }
    for (const std::string& item : queued)
        lines += "\ndropped unprocessed: " + ParseShredderWorkItem(item).StatusItem;
    return "Shredder worker did not stop in time; items queued: " + std::to_string(total) +
           ", shredded: " + std::to_string(shredded) + ", failed: " + std::to_string(failed) +
           ", interrupted: " + std::to_string(interrupted) + ", dropped unprocessed: " + std::to_string(dropped) +
           lines;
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
    int written = 0;
    for (const auto& record : records) {
        if (!record->Claim())
            continue;
        try {
            Korvex3Logger().LogError(record->LateReport());
            ++written;
        } catch (const std::exception&) {
            // Nothing more can be said: the program is ending.
        }
    }
    return written;
}
