/*
 * Keeps the shared shredder queue's status list, a record of item=status pairs appended as items
 * finish, and a text form of it that ParseShredStatusText reads back into entries. Status access
 * is guarded by lock_, shared for readers and exclusive for writers. One process-wide queue is
 * created lazily by ShredderQueue under its own mutex; startup forces its creation, teardown lets
 * it go, and tests may swap in their own.
 */
#include "engine/Korvex3.Shredder.Queue.h"

#include "foundation/DebugLog.h"

#include <charconv>
#include <mutex>
#include <system_error>
#include <utility>

namespace {

std::mutex globalQueueLock;
std::shared_ptr<TShredderQueue> globalQueue;

} // namespace

void TShredderQueue::SetStatus(const std::string& item, int status)
{
    // The entry is built before the lock is taken, so copying ITEM does not hold up readers.
    TShredStatusEntry entry{item, status};
    std::unique_lock held(lock_);
    statusList_.push_back(std::move(entry));
}

std::string TShredderQueue::GetStatusText() const
{
    std::shared_lock held(lock_);
    std::string text;
    for (const auto& entry : statusList_) {
        text += entry.item;
        text += '=';
        text += std::to_string(entry.status);
        text += '\n';
    }
    return text;
}

std::vector<TShredStatusEntry> TShredderQueue::GetStatusEntries() const
{
    std::shared_lock held(lock_);
    return statusList_;
}

void TShredderQueue::Clear()
{
    TFileQueue::Clear();
    std::unique_lock held(lock_);
    statusList_.clear();
}

std::optional<TShredStatusEntry> ParseShredStatusLine(std::string_view line)
{
    // Text with CRLF line ends parses the same as text with LF ends.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The last '=' splits, so an item may itself hold '=': "a=b=3" gives item "a=b" and status 3.
    const auto separator = line.rfind('=');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto digits = line.substr(separator + 1);
    int status = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // Rejects an empty, non-numeric, partly numeric or out-of-range status: "x=", "x=ok" and
    // "x=3a" all give nothing.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return TShredStatusEntry{std::string(line.substr(0, separator)), status};
}

std::vector<TShredStatusEntry> ParseShredStatusText(std::string_view text)
{
    std::vector<TShredStatusEntry> entries;
    // A final line without a newline is still parsed; a line that fails to parse is skipped and
    // the walk goes on.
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
        // The queue is swapped out under the lock and let go when RELEASED leaves scope, after the
        // lock is dropped, so any destruction of it happens without globalQueueLock held.
        released.swap(globalQueue);
    }
    DebugLogger().LeaveUnitFinalization("Korvex3.Shredder.Queue");
}
