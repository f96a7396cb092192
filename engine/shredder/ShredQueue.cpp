#include "engine/shredder/ShredQueue.h"

#include "foundation/NameText.h"
#include "foundation/logging/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Guards only the globalQueue pointer; the queue's contents are guarded by its own lock_.
std::mutex globalQueueLock;
std::shared_ptr<TShredderQueue> globalQueue;

// The status text's digits, and nowhere else.
constexpr char kShreddedDigit = '1';
// ParseShredStatusLine reads back with the same two constants, so written and parsed text agree.
constexpr char kFailedDigit = '2';

constexpr std::string_view kFileSchemePrefix = "file://";

// How many status items are made into strings at a time when they are read.
constexpr std::size_t kReadPart = 4096;

} // namespace

void TShredderQueue::SetStatus(const std::string& item, TShredOutcome status, std::string reason)
{
    std::unique_lock held(lock_);
    ownItems_.AppendSharingFolder(item);
    // The item was just appended, so its index is size() - 1; consecutive text items then extend
    // one null-block run.
    AppendToRun(nullptr, ownItems_.size() - 1, false, status, std::move(reason));
}

void TShredderQueue::SetStatusOf(const TWorkItemBlock& block, std::size_t index, bool addFileScheme,
                                 TShredOutcome status, std::string reason)
{
    std::unique_lock held(lock_);
    AppendToRun(block, index, addFileScheme, status, std::move(reason));
}

void TShredderQueue::AppendToRun(const TWorkItemBlock& block, std::size_t index, bool addFileScheme,
                                 TShredOutcome status, std::string reason)
{
    // Keyed by the line number the status is about to take, so reasons_ stays sorted by line.
    if (!reason.empty())
        reasons_.emplace_back(statuses_.size(), std::move(reason));
    statuses_.push_back(status);
    if (!runs_.empty()) {
        TStatusRun& last = runs_.back();
        // A run grows only for the next index of the same block with the same scheme flag: items
        // 4, 5 and 6 of block B form {B, 4, 3}, and item 8 starts a new run.
        if (last.Block == block && last.AddFileScheme == addFileScheme && last.First + last.Count == index) {
            ++last.Count;
            return;
        }
    }
    runs_.push_back({block, index, 1, addFileScheme});
}

template <typename OnItem>
void TShredderQueue::ForEachStatusItem(std::size_t first, std::size_t limit, const OnItem& AOnItem) const
{
    // Clamped so that a FIRST past the end reads nothing; with 10 lines, first 7 and limit 5, end
    // = 7 + min(5, 3) = 10.
    const std::size_t end = first + std::min(limit, statuses_.size() - std::min(first, statuses_.size()));
    std::size_t line = 0;
    std::vector<std::string> part;
    for (const TStatusRun& run : runs_) {
        if (line >= end)
            break;
        // Whole runs before FIRST are passed over without reading their items.
        if (line + run.Count <= first) {
            line += run.Count;
            continue;
        }
        const TFerroxItemList& source = run.Block ? *run.Block : ownItems_;
        const std::size_t skip = first > line ? first - line : 0;
        line += skip;
        const std::size_t take = std::min(run.Count - skip, end - line);
        for (std::size_t done = 0; done < take; done += part.size()) {
            source.CopyItems(run.First + skip + done, std::min(kReadPart, take - done), part);
            for (std::string& item : part) {
                if (run.AddFileScheme)
                    item.insert(0, kFileSchemePrefix);
                AOnItem(line++, std::move(item));
            }
        }
        // Steps past the untaken tail (5 - 2 - 2 = 1 in that example) so later runs keep the right
        // line numbers.
        line += run.Count - skip - take;
    }
}

std::string TShredderQueue::GetStatusText() const
{
    std::shared_lock held(lock_);
    std::string text;
    ForEachStatusItem(0, SIZE_MAX, [&](std::size_t line, std::string&& item) {
        text += PrintableName(item);
        text += '=';
        // Any outcome other than Shredded is written as the failed digit.
        text += statuses_[line] == TShredOutcome::Shredded ? kShreddedDigit : kFailedDigit;
        text += '\n';
    });
    return text;
}

std::vector<TShredStatusEntry> TShredderQueue::EntriesFrom(std::size_t first, std::size_t limit) const
{
    std::vector<TShredStatusEntry> entries;
    // The caller holds lock_.
    if (first >= statuses_.size())
        return entries;
    entries.reserve(std::min(statuses_.size() - first, limit));
    // The first reason at or after FIRST; lines arrive in increasing order, so one forward
    // iterator meets each reason once.
    auto reason = std::lower_bound(reasons_.begin(), reasons_.end(), first,
                                   [](const auto& kept, std::size_t line) { return kept.first < line; });
    ForEachStatusItem(first, limit, [&](std::size_t line, std::string&& item) {
        TShredStatusEntry& entry = entries.emplace_back(TShredStatusEntry{std::move(item), statuses_[line], {}});
        if (reason != reasons_.end() && reason->first == line)
            entry.reason = (reason++)->second;
    });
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
    // Shared by every queue, so generations are unique in the process; pre-increment makes the
    // first one 1.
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
    runs_.clear();
    ownItems_.clear();
    statuses_.clear();
    reasons_.clear();
    // Readers still holding the old generation get every line from 0 on their next call.
    generation_ = NewGeneration();
}

std::optional<TShredStatusEntry> ParseShredStatusLine(std::string_view line)
{
    // Lines ending in "\r\n" parse like "\n" lines.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto separator = line.rfind('=');
    if (separator == std::string_view::npos)
        return std::nullopt;
    // Example: "a=b=1" gives item "a=b", Shredded, while "x=12" is rejected because its status has
    // two characters.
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
        // A last line without "\n" is still parsed before the loop ends.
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
    // A null queue makes the next ShredderQueue call create a fresh one.
    globalQueue = std::move(queue);
}

void Korvex3ShredderQueueStartup()
{
    DebugLogger().EnterUnitInitialization("Korvex3.Shredder.Queue");
    // Called only to force creation during start-up.
    ShredderQueue();
    DebugLogger().LeaveUnitInitialization("Korvex3.Shredder.Queue");
}

void Korvex3ShredderQueueTeardown()
{
    DebugLogger().EnterUnitFinalization("Korvex3.Shredder.Queue");
    std::shared_ptr<TShredderQueue> released;
    {
        std::lock_guard held(globalQueueLock);
        // The pointer is taken under the lock, and this reference drops when released leaves
        // scope, after the lock is freed; other holders keep the queue alive.
        released.swap(globalQueue);
    }
    DebugLogger().LeaveUnitFinalization("Korvex3.Shredder.Queue");
}
