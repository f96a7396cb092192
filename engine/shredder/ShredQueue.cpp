#include "engine/shredder/ShredQueue.h"

#include "foundation/NameText.h"
#include "foundation/logging/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::mutex globalQueueLock;
std::shared_ptr<TShredderQueue> globalQueue;

// The status text's digits, and nowhere else.
constexpr char kShreddedDigit = '1';
constexpr char kFailedDigit = '2';

} // namespace

void TShredderQueue::SetStatus(const std::string& item, TShredOutcome status, std::string reason)
{
    std::unique_lock held(lock_);
    if (!reason.empty())
        reasons_.emplace_back(statuses_.size(), std::move(reason));
    statusItems_.AppendSharingFolder(item);
    statuses_.push_back(status);
}

std::string TShredderQueue::GetStatusText() const
{
    std::shared_lock held(lock_);
    std::string text;
    for (std::size_t i = 0; i < statuses_.size(); ++i) {
        text += PrintableName(statusItems_[i]);
        text += '=';
        text += statuses_[i] == TShredOutcome::Shredded ? kShreddedDigit : kFailedDigit;
        text += '\n';
    }
    return text;
}

std::vector<TShredStatusEntry> TShredderQueue::EntriesFrom(std::size_t first, std::size_t limit) const
{
    std::vector<TShredStatusEntry> entries;
    if (first >= statuses_.size())
        return entries;
    const std::size_t count = std::min(statuses_.size() - first, limit);
    entries.reserve(count);
    std::vector<std::string> items;
    statusItems_.CopyItems(first, count, items);
    auto reason = std::lower_bound(reasons_.begin(), reasons_.end(), first,
                                   [](const auto& kept, std::size_t line) { return kept.first < line; });
    for (std::size_t i = 0; i < items.size(); ++i) {
        TShredStatusEntry& entry =
            entries.emplace_back(TShredStatusEntry{std::move(items[i]), statuses_[first + i], {}});
        if (reason != reasons_.end() && reason->first == first + i)
            entry.reason = (reason++)->second;
    }
    return entries;
}

std::vector<TShredStatusEntry> TShredderQueue::GetStatusEntries() const
{
    std::shared_lock held(lock_);
    return EntriesFrom(0);
}

TShredStatusUpdate TShredderQueue::GetStatusEntriesSince(std::uint64_t generation, std::size_t count,
                                                         std::size_t limit) const
{
    std::shared_lock held(lock_);
    const std::size_t first = generation == generation_ && count <= statuses_.size() ? count : 0;
    return {generation_, first, statuses_.size(), EntriesFrom(first, limit)};
}

std::uint64_t TShredderQueue::NewGeneration()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::size_t TShredderQueue::StatusCount() const
{
    std::shared_lock held(lock_);
    return statuses_.size();
}

void TShredderQueue::Clear()
{
    TFileQueue::Clear();
    std::unique_lock held(lock_);
    statusItems_.clear();
    statuses_.clear();
    reasons_.clear();
    generation_ = NewGeneration();
}

std::optional<TShredStatusEntry> ParseShredStatusLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto separator = line.rfind('=');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto digits = line.substr(separator + 1);
    if (digits.size() != 1 || (digits[0] != kShreddedDigit && digits[0] != kFailedDigit))
        return std::nullopt;
    const TShredOutcome status = digits[0] == kShreddedDigit ? TShredOutcome::Shredded : TShredOutcome::Failed;
    return TShredStatusEntry{std::string(line.substr(0, separator)), status, {}};
}

std::vector<TShredStatusEntry> ParseShredStatusText(std::string_view text)
{
    std::vector<TShredStatusEntry> entries;
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        const auto line = text.substr(0, lineEnd);
        if (auto entry = ParseShredStatusLine(line))
            entries.push_back(std::move(*entry));
        if (lineEnd == std::string_view::npos)
            break;
        text.remove_prefix(lineEnd + 1);
    }
    return entries;
}

std::shared_ptr<TShredderQueue> ShredderQueue()
{
    std::lock_guard held(globalQueueLock);
    if (!globalQueue)
        globalQueue = std::make_shared<TShredderQueue>();
    return globalQueue;
}

void SetShredderQueueForTesting(std::shared_ptr<TShredderQueue> queue)
{
    std::lock_guard held(globalQueueLock);
    globalQueue = std::move(queue);
}

void Korvex3ShredderQueueStartup()
{
    DebugLogger().EnterUnitInitialization("Korvex3.Shredder.Queue");
    ShredderQueue();
    DebugLogger().LeaveUnitInitialization("Korvex3.Shredder.Queue");
}

void Korvex3ShredderQueueTeardown()
{
    DebugLogger().EnterUnitFinalization("Korvex3.Shredder.Queue");
    std::shared_ptr<TShredderQueue> released;
    {
        std::lock_guard held(globalQueueLock);
        released.swap(globalQueue);
    }
    DebugLogger().LeaveUnitFinalization("Korvex3.Shredder.Queue");
}
