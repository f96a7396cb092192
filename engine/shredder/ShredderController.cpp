#include "engine/shredder/ShredderController.h"

#include "engine/items/ReasonText.h"
#include "engine/shredder/ItemNames.h"
#include "engine/shredder/SolidStateProbe.h"
#include "engine/shredder/ThreadNames.h"
#include "foundation/NameText.h"
#include "foundation/language/Placeholder.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/LastWords.h"
#include "foundation/logging/LogFile.h"
#include "platform/OwnedLinks.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kFileScheme = "file";
constexpr std::string_view kSqliteTableScheme = "sqlite3table";
constexpr std::string_view kRegistryValueScheme = "regdeletevalue";
constexpr auto kPollInterval = std::chrono::milliseconds(10);

const TraceSender kWorkerSender{"Shredder.Controller.Direct", "TSecureFileShredderThread"};

bool IsSchemeName(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::recursive_mutex controllerLock;
std::unique_ptr<TKorvex3ControllerFerrox> controller;
TShredFileSettings controllerFileSettings;
bool controllerBeingCreated = false;

} // namespace

// --- work items ---

TShredderWorkItem ParseShredderWorkItem(const std::string& item)
{
    const auto separator = item.find(kSchemeSeparator);
    // A Linux path may hold "://" anywhere; one that starts at the root is always a file.
    if (separator == std::string::npos || item.starts_with('/'))
        return {std::string(kFileScheme), item, std::string(kFileScheme) + std::string(kSchemeSeparator) + item,
                false};
    const std::string_view prefix(item.data(), separator);
    return {IsSchemeName(prefix) ? std::string(prefix) : std::string(),
            item.substr(separator + kSchemeSeparator.size()), item, true};
}

namespace {

// The system's solid-state answer, asked once per device for as long as the function lives: the
// small files of a group are shredded side by side, hence the lock.
std::function<bool(dev_t)> SolidStateAskedOncePerDevice()
{
    struct TAnswers {
        std::mutex lock;
        std::map<dev_t, bool> known;
    };
    auto answers = std::make_shared<TAnswers>();
    return [answers](dev_t device) {
        std::lock_guard held(answers->lock);
        const auto found = answers->known.find(device);
        if (found != answers->known.end())
            return found->second;
        return answers->known.emplace(device, IsSolidStateDevice(device)).first->second;
    };
}

} // namespace

TShredItemResult ShredFileItem(const std::string& path, bool fromWalk, const TShredFileSettings& settings,
                               std::stop_token stop)
{
    // A chosen file's folders may be reached through the user's own links only: another user's
    // link, or one in a folder others may change, could send the shred to any of the user's files.
    // The run then takes the resolved path, so no link swapped in later can redirect it.
    std::string target = path;
    if (!fromWalk) {
        platform::TLinkResolution chosen = platform::ResolveOwnedFolderOf(path, geteuid());
        if (chosen.Followed())
            target = std::move(chosen.Resolved);
        else if (chosen.Refusal != platform::TLinkRefusal::Missing)
            return {TShredOutcome::Failed,
                    FilledReasonText(platform::LinkRefusalText(chosen.Refusal), PrintableName(chosen.Link))};
    }
    TShredOptions options;
    options.StopRequested = [&stop] { return stop.stop_requested(); };
    options.IsSolidState = settings.IsSolidState;
    options.NoLinksOnPath = true;
    options.RemoveWhenRenameFails = true;
    if (settings.OnFileShare)
        options.OnWriting = [&settings](const TShredWriteReport& report) {
            settings.OnFileShare(ShareOfRunWritten(report));
        };
    const TShredResult result =
        settings.Overwrite ? settings.Overwrite(kShredderFilePasses, target, options)
                           : RunSecureDelete(kShredderFilePasses, target, options);
    if (result.Ok)
        return {TShredOutcome::Shredded, result.Note};
    if (result.Stopped) {
        if (!result.Written)
            return {TShredOutcome::Interrupted, result.FailureText};
        TShredItemResult partly(TShredOutcome::Failed, std::string(kStoppedMidOverwrite));
        partly.PartlyOverwritten = true;
        return partly;
    }
    // Only the naming went wrong and the file is gone: its data was destroyed all the same.
    if (result.PassesDone && result.Removed)
        return TShredOutcome::Shredded;
    // Gone before the worker came (a folder moved since the listing, say): said plainly.
    struct stat entry {};
    if (result.ErrorCode == static_cast<int>(TShredErrorReason::erFileNotFound) && lstat(path.c_str(), &entry) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return {TShredOutcome::Failed, ItemNotFoundText()};
    return {TShredOutcome::Failed, result.FailureText};
}

double ShareOfRunWritten(const TShredWriteReport& report)
{
    if (report.Passes <= 0)
        return 1.0;
    const double inPass = report.DataSize > 0 ? static_cast<double>(report.Written) / static_cast<double>(report.DataSize)
                                              : 1.0;
    const double done = (static_cast<double>(report.Pass) - 1.0 + std::clamp(inPass, 0.0, 1.0)) /
                        static_cast<double>(report.Passes);
    return std::clamp(done, 0.0, 1.0);
}

std::optional<TFileKey> RegularFileKey(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TFileKey{info.st_dev, info.st_ino};
}

std::unordered_map<std::size_t, TSameFile> LaterItemsOfSameFile(std::vector<std::pair<TFileKey, std::size_t>> keyed)
{
    // Sorted, the items of one file stand together, the first of them first.
    std::sort(keyed.begin(), keyed.end());
    std::unordered_map<std::size_t, TSameFile> later;
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t next = i + 1;
        for (; next < keyed.size() && keyed[next].first == keyed[i].first; ++next)
            later.emplace(keyed[next].second, TSameFile{keyed[i].second, keyed[i].first});
        i = next;
    }
    return later;
}

double ShredderFraction(int total, int shredded, int failed)
{
    if (total < 1)
        return 0.0;
    return (static_cast<double>(shredded) + static_cast<double>(failed)) / static_cast<double>(total);
}

double ShredderFractionWithInHand(int total, int shredded, int failed, double inHand)
{
    if (total < 1)
        return 0.0;
    const double withInHand = ShredderFraction(total, shredded, failed) +
                              std::clamp(inHand, 0.0, 1.0) / static_cast<double>(total);
    return std::min(withInHand, 1.0);
}

// --- worker ---

// The items of one batch: every block queued when it was taken, read a part at a time, so only
// the part in hand is ever made into strings. What it keeps of the whole batch is only about items
// naming a file an earlier item of the batch named too, which are few.
struct TSecureFileShredderThread::TBatch {
    explicit TBatch(std::vector<TWorkItemBlock> blocks) : Blocks(std::move(blocks))
    {
        for (const TWorkItemBlock& block : Blocks) {
            Starts.push_back(Count);
            Count += block->size();
        }
    }

    // Replaces TEXTS with the items [first, first + count) (cut at Count).
    void Read(std::size_t first, std::size_t count, std::vector<std::string>& texts) const
    {
        texts.clear();
        const std::size_t end = std::min(Count, first + count);
        std::vector<std::string> part;
        for (std::size_t b = 0; b < Blocks.size() && first < end; ++b) {
            const std::size_t blockEnd = Starts[b] + Blocks[b]->size();
            if (first >= blockEnd)
                continue;
            const std::size_t taken = std::min(end, blockEnd) - first;
            Blocks[b]->CopyItems(first - Starts[b], taken, part);
            texts.insert(texts.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            first += taken;
        }
    }

    // Makes the items [first, first + count) the part in hand, their results not known yet.
    void TakePart(std::size_t first, std::size_t count)
    {
        std::vector<std::string> texts;
        Read(first, count, texts);
        PartFirst = first;
        Items.clear();
        for (const std::string& text : texts)
            Items.push_back(ParseShredderWorkItem(text));
        Results.assign(Items.size(), TShredItemResult(TShredOutcome::Failed, ReasonText("not carried out")));
    }

    // The block holding item INDEX (< Count) and the item's place in it.
    std::pair<const TWorkItemBlock&, std::size_t> Locate(std::size_t index) const
    {
        const std::size_t b =
            static_cast<std::size_t>(std::upper_bound(Starts.begin(), Starts.end(), index) - Starts.begin()) - 1;
        return {Blocks[b], index - Starts[b]};
    }

    TShredderWorkItem& Item(std::size_t index) { return Items[index - PartFirst]; }
    TShredItemResult& Result(std::size_t index) { return Results[index - PartFirst]; }

    std::vector<TWorkItemBlock> Blocks;
    std::vector<std::size_t> Starts;
    std::size_t Count = 0;
    // For every item that named the same regular file as an earlier item when the batch was
    // taken: the first item naming it and that file. The first items of such files, and the
    // outcome of each with its status item once it is known.
    std::unordered_map<std::size_t, TSameFile> SameFile;
    std::unordered_set<std::size_t> FirstsOfShared;
    std::unordered_map<std::size_t, std::pair<std::string, TShredItemResult>> FirstOutcomes;
    // The part in hand: items [PartFirst, PartFirst + Items.size()).
    std::size_t PartFirst = 0;
    std::vector<TShredderWorkItem> Items;
    std::vector<TShredItemResult> Results;
};

// What the worker says of the item in hand between its blocking reports. The figures are the
// worker's to write; a posted report reads them when it runs, so it never shows anything older
// than the latest offer, and none runs once the item ended (the next blocking report has the say).
struct TSecureFileShredderThread::TInHand {
    explicit TInHand(TInHandReport onReport) : Report(std::move(onReport)) {}

    const TInHandReport Report;
    std::mutex Lock; // everything below but Open
    bool Current = false;
    bool Posted = false;
    std::chrono::steady_clock::time_point Last;
    int Total = 0;
    int Queued = 0;
    int Shredded = 0;
    int Failed = 0;
    double Share = 0;
    // Held while a posted report runs; the worker's shutdown closes it, so none runs on a
    // controller that is going.
    std::recursive_mutex CallLock;
    bool Open = true;
};

namespace {

// A file's digest in the first pass over a batch; kNoFileDigest for an item naming no regular file.
constexpr std::uint32_t kNoFileDigest = 0;

std::uint32_t FileKeyDigest(const TFileKey& key)
{
    std::uint64_t mixed = (static_cast<std::uint64_t>(key.Device) * 0x9E3779B97F4A7C15ULL) ^
                          static_cast<std::uint64_t>(key.Inode);
    mixed ^= mixed >> 33;
    mixed *= 0xFF51AFD7ED558CCDULL;
    mixed ^= mixed >> 33;
    const auto digest = static_cast<std::uint32_t>(mixed);
    return digest == kNoFileDigest ? 1 : digest;
}

// The digests that occur more than once, sorted.
std::vector<std::uint32_t> RepeatedDigests(const std::vector<std::uint32_t>& digests)
{
    std::vector<std::uint32_t> sorted;
    sorted.reserve(digests.size() - static_cast<std::size_t>(std::count(digests.begin(), digests.end(), kNoFileDigest)));
    std::copy_if(digests.begin(), digests.end(), std::back_inserter(sorted),
                 [](std::uint32_t digest) { return digest != kNoFileDigest; });
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> repeated;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i]))
            repeated.push_back(sorted[i]);
    }
    return repeated;
}

// How many items of a batch are strings at a time: a multiple of the files run together, so
// the groups of a long run of small files come out as they would over the whole batch.
constexpr std::size_t kBatchPart = 32 * kFilesRunTogether;

} // namespace

TSecureFileShredderThread::TSecureFileShredderThread(std::shared_ptr<TShredderQueue> queue,
                                                     std::shared_ptr<IUiDispatcher> dispatcher,
                                                     TProgressReport onProgress, TFinishedReport onFinished,
                                                     TShredFileSettings fileSettings, TInHandReport onInHand)
    : queue_(std::move(queue)), dispatcher_(std::move(dispatcher)), onProgress_(std::move(onProgress)),
      onFinished_(std::move(onFinished)), fileSettings_(std::move(fileSettings)),
      inHand_(std::make_shared<TInHand>(std::move(onInHand))), stopRecord_(queue_),
      thread_([this](std::stop_token stop) { Execute(std::move(stop)); })
{
}

TSecureFileShredderThread::~TSecureFileShredderThread() { Shutdown(); }

void TSecureFileShredderThread::Shutdown()
{
    // Reports first: the worker may be waiting for one that the UI thread will never run now.
    reportsCancelled_.request_stop();
    {
        const std::lock_guard calling(inHand_->CallLock);
        inHand_->Open = false;
    }
    Terminate();
    WaitFor();
}

void TSecureFileShredderThread::Terminate()
{
    thread_.request_stop();
}

void TSecureFileShredderThread::Wake()
{
    {
        std::lock_guard held(wakeLock_);
        wakeRequested_ = true;
    }
    wakeSignal_.notify_all();
}

void TSecureFileShredderThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

const std::vector<std::string>& TSecureFileShredderThread::DroppedItems() const { return dropped_; }

void TSecureFileShredderThread::Execute(std::stop_token stop)
{
    NameThread(pthread_self(), "SecureFileShredderThread");
    std::vector<TWorkItemBlock> blocks;
    while (!stop.stop_requested()) {
        if (queue_->TakeAll(blocks) > 0)
            RunBatch(TBatch(std::exchange(blocks, {})), stop);
        PauseBetweenPolls(stop);
    }
    // Taken, so that what is named as dropped is dropped: a worker started later never runs it.
    const TBatch left(queue_->TakeAll(blocks) > 0 ? std::exchange(blocks, {}) : std::vector<TWorkItemBlock>{});
    DropItems(left, 0);
    ReportStop(total_ + static_cast<std::int64_t>(left.Count));
}

// Names every dropped item, so the user knows what to queue again; one entry for all of them
// keeps the stop prompt however many there are. The files left partly overwritten are said first
// where no store's device can hold them: the stores' writes may never come back.
void TSecureFileShredderThread::ReportStop(std::int64_t queued) const
{
    // Already written for us when the program could not wait for this worker.
    if (!stopRecord_->Claim())
        return;
    // The failed count holds the files left partly overwritten: they have a field of their own.
    const std::string summary =
        "Shredder worker stopped; " +
        StopSummaryFields({queued, shredded_, failed_ - partly_, partly_, static_cast<std::int64_t>(dropped_.size())});
    const bool noted = partly_ > 0 && LeaveNoteInRuntimeFolder(StopNote(0, partly_, partlyNames_, partly_));
    if (partly_ > 0) {
        std::string told = summary;
        for (const std::string& item : partlyNames_)
            told += "\nNot shredded: " + PrintableName(item) + ": " + std::string(kStoppedMidOverwrite);
        SayOnStandardError(told + "\n");
    }
    stopRecord_->Tally().StoreAtStop(shredded_, partly_, partlyNames_);
    // The stores answered: the note would tell the next start of the same files again.
    if (noted)
        (void)LeaveNoteInRuntimeFolder({});
    if (dropped_.empty()) {
        DebugLogger().LogMessage(summary, kDebugLevelInfo);
        return;
    }
    std::string text = summary;
    for (const std::string& item : dropped_)
        text += "\ndropped unprocessed: " + ReadableItemName(item);
    Korvex3Logger().LogError(text);
}

void TSecureFileShredderThread::PauseBetweenPolls(std::stop_token stop)
{
    std::unique_lock held(wakeLock_);
    wakeSignal_.wait_for(held, stop, kPollInterval, [this] { return wakeRequested_; });
    wakeRequested_ = false;
}

void TSecureFileShredderThread::RunBatch(TBatch batch, std::stop_token stop)
{
    const int count = static_cast<int>(batch.Count);
    total_ += count;
    batchSettings_ = fileSettings_;
    if (!batchSettings_.IsSolidState)
        batchSettings_.IsSolidState = SolidStateAskedOncePerDevice();
    if (inHand_->Report)
        batchSettings_.OnFileShare = [this](double share) { OfferInHand(share); };
    stopRecord_->BatchTaken(batch.Blocks, batch.Count);
    FindSameFiles(batch);
    int done = 0;
    for (bool ended = false; !ended && static_cast<std::size_t>(done) < batch.Count;) {
        batch.TakePart(static_cast<std::size_t>(done), kBatchPart);
        std::vector<bool> small;
        small.reserve(batch.Items.size());
        for (const TShredderWorkItem& item : batch.Items)
            small.push_back(item.Scheme == kFileScheme && IsSmallFileOnDisk(item.Text));
        for (const std::size_t length : PlanFileGroups(small)) {
            SyncProgress(total_, count - done, shredded_, failed_);
            ended = stop.stop_requested();
            if (ended)
                break;
            stopRecord_->InHand(static_cast<std::size_t>(done), InHandItems(batch, static_cast<std::size_t>(done), length));
            // Small files run side by side and are over in a moment; one at a time may take minutes.
            if (length == 1)
                BeginInHand(total_, count - done, shredded_, failed_);
            ended = RunGroup(batch, static_cast<std::size_t>(done), length, stop);
            EndInHand();
            done += static_cast<int>(length);
            stopRecord_->Settled(static_cast<std::size_t>(done), total_, shredded_, failed_, partly_);
            if (ended)
                break;
        }
    }
    DropItems(batch, static_cast<std::size_t>(done));
    stopRecord_->Settled(batch.Count, total_, shredded_, failed_, partly_);
    SyncProgress(total_, 0, shredded_, failed_);
    stopRecord_->Tally().AddShredded(shredded_);
    SyncFinished(total_, shredded_, failed_);
}

// Which items name the same regular file as an earlier item of the batch, as the files are when
// it is taken. A batch may hold a million files, so a first pass keeps only a 32-bit digest of
// each item's file; only the items whose digest another item shares are looked at again, for
// their exact file.
void TSecureFileShredderThread::FindSameFiles(TBatch& batch) const
{
    // Hands ONKEY the file of every item WANTED takes that names a regular file.
    const auto forEachFileKey = [&batch](const auto& onKey, const auto& wanted) {
        std::vector<std::string> texts;
        for (std::size_t first = 0; first < batch.Count; first += kBatchPart) {
            batch.Read(first, kBatchPart, texts);
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (!wanted(first + i))
                    continue;
                const TShredderWorkItem item = ParseShredderWorkItem(texts[i]);
                if (item.Scheme != kFileScheme)
                    continue;
                if (const std::optional<TFileKey> key = RegularFileKey(item.Text))
                    onKey(first + i, *key);
            }
        }
    };
    std::vector<std::uint32_t> digests(batch.Count, kNoFileDigest);
    forEachFileKey([&](std::size_t index, const TFileKey& key) { digests[index] = FileKeyDigest(key); },
                   [](std::size_t) { return true; });
    const std::vector<std::uint32_t> shared = RepeatedDigests(digests);
    if (shared.empty())
        return;
    const auto mayBeShared = [&](std::size_t index) {
        return digests[index] != kNoFileDigest && std::binary_search(shared.begin(), shared.end(), digests[index]);
    };
    std::vector<std::pair<TFileKey, std::size_t>> keyed;
    forEachFileKey([&](std::size_t index, const TFileKey& key) { keyed.emplace_back(key, index); }, mayBeShared);
    batch.SameFile = LaterItemsOfSameFile(std::move(keyed));
    for (const auto& [later, same] : batch.SameFile)
        batch.FirstsOfShared.insert(same.First);
}

// What the stop record keeps of the items [FIRST, FIRST + LENGTH) while they are carried out.
std::vector<TShredderStopRecord::TInHandItem> TSecureFileShredderThread::InHandItems(TBatch& batch, std::size_t first,
                                                                                     std::size_t length)
{
    std::vector<TShredderStopRecord::TInHandItem> items;
    items.reserve(length);
    for (std::size_t index = first; index < first + length; ++index)
        items.push_back({batch.Item(index).StatusItem, batch.Item(index).Scheme == kFileScheme});
    return items;
}

// Names the items from FIRST on as dropped: they were taken and never carried out.
void TSecureFileShredderThread::DropItems(const TBatch& batch, std::size_t first)
{
    std::vector<std::string> texts;
    for (; first < batch.Count; first += kBatchPart) {
        batch.Read(first, kBatchPart, texts);
        for (const std::string& text : texts)
            dropped_.push_back(ParseShredderWorkItem(text).StatusItem);
    }
}

// Items [first, first + length) at the same time, their outcomes then taken in queue order with
// the same count-down reports one by one would have made. An item naming a file an earlier item
// handles never runs beside it: it waits for that item's outcome. True when one was interrupted:
// the batch stops there, the items after it dropped.
bool TSecureFileShredderThread::RunGroup(TBatch& batch, std::size_t first, std::size_t length,
                                         std::stop_token stop)
{
    const auto sameAsEarlier = [&batch](std::size_t index) { return batch.SameFile.contains(index); };
    together_.Run(length, [&](std::size_t i) {
        const std::size_t index = first + i;
        if (!sameAsEarlier(index)) {
            batch.Result(index) = ProcessItem(batch.Item(index), stop);
            stopRecord_->CameBack(index, batch.Result(index).Outcome, batch.Result(index).Reason,
                                   batch.Result(index).PartlyOverwritten);
        }
    });
    for (std::size_t index = first; index < first + length; ++index) {
        if (batch.FirstsOfShared.contains(index))
            batch.FirstOutcomes.try_emplace(index, batch.Item(index).StatusItem, batch.Result(index));
    }
    for (std::size_t index = first; index < first + length; ++index) {
        if (sameAsEarlier(index))
            batch.Result(index) = SameFileResult(batch, index, stop);
    }
    bool interrupted = false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t index = first + i;
        if (batch.Result(index).Outcome == TShredOutcome::Interrupted) {
            // Left as it was: named with the dropped items.
            dropped_.push_back(batch.Item(index).StatusItem);
            interrupted = true;
            continue;
        }
        Record(batch, index, batch.Result(index));
        const auto queued = static_cast<int>(batch.Count - index - 1);
        if (!interrupted && i + 1 < length)
            SyncProgress(total_, queued, shredded_, failed_);
    }
    return interrupted;
}

// The outcome of the item at INDEX, which named the same file as an earlier item of the batch: that
// item's outcome, saying so. Should the name still hold that very file after the earlier item was
// shredded, another file had taken the earlier item's name: this one is then carried out itself.
TShredItemResult TSecureFileShredderThread::SameFileResult(TBatch& batch, std::size_t index, std::stop_token stop)
{
    const TSameFile& same = batch.SameFile.at(index);
    const auto earlier = batch.FirstOutcomes.find(same.First);
    if (earlier == batch.FirstOutcomes.end())
        return ProcessItem(batch.Item(index), stop);
    const auto& [earlierItem, outcome] = earlier->second;
    if (outcome.Outcome == TShredOutcome::Shredded && RegularFileKey(batch.Item(index).Text) == same.File)
        return ProcessItem(batch.Item(index), stop);
    TShredItemResult result = outcome;
    result.Reason = FillPlaceholder("same file as %s", ReasonText("same file as %s"), PrintableName(earlierItem));
    if (!outcome.Reason.empty())
        result.Reason += ": " + outcome.Reason;
    return result;
}

void TSecureFileShredderThread::Record(TBatch& batch, std::size_t index, TShredItemResult result)
{
    const TShredderWorkItem& item = batch.Item(index);
    // The status line is read from the queued block itself: no second copy of a long list's text.
    const auto [block, place] = batch.Locate(index);
    if (result.Outcome == TShredOutcome::Shredded) {
        queue_->SetStatusOf(block, place, !item.ExplicitScheme, TShredOutcome::Shredded, std::move(result.Reason));
        queue_->IncrementCounter();
        ++shredded_;
        return;
    }
    if (result.Reason.empty())
        result.Reason = ReasonText("failed without a reason given");
    const std::string line = "Not shredded: " + ReadableItemName(item.StatusItem) + ": " + result.Reason;
    // A file left with part of its data is news for the event log too: it has to be shredded again.
    if (result.PartlyOverwritten) {
        Korvex3Logger().LogError(line);
        ++partly_;
        partlyNames_.push_back(item.StatusItem);
    } else
        DebugLogger().LogError(line, kDebugLevelError, &kWorkerSender);
    queue_->SetStatusOf(block, place, !item.ExplicitScheme, TShredOutcome::Failed, std::move(result.Reason));
    ++failed_;
}

TShredItemResult TSecureFileShredderThread::ProcessItem(const TShredderWorkItem& item, std::stop_token stop)
{
    const TItemStopScope itemStop(stop);
    try {
        if (item.Scheme == kFileScheme)
            return ShredFile(item, stop);
        if (item.Scheme == kSqliteTableScheme)
            return ShredSQLiteTable(item.Text);
        if (item.Scheme == kRegistryValueScheme)
            return DeleteRegistryValue(item.Text);
        return {TShredOutcome::Failed, ReasonText("no handler for this kind of item")};
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "TSecureFileShredderThread.Execute(" + PrintableName(item.StatusItem) + ")",
                                   kDebugLevelException, &kWorkerSender);
        return {TShredOutcome::Failed, ReasonText("error") + ": " + e.what()};
    } catch (...) {
        DebugLogger().LogError("TSecureFileShredderThread.Execute(" + PrintableName(item.StatusItem) + "): unknown exception",
                               kDebugLevelException, &kWorkerSender);
    }
    return {TShredOutcome::Failed, ReasonText("error") + ": " + ReasonText("unknown exception")};
}

TShredItemResult TSecureFileShredderThread::ShredFile(const TShredderWorkItem& item, std::stop_token stop)
{
    // Dropped and chosen files come as bare paths; "file://" items come from a folder walk.
    return ShredFileItem(item.Text, item.ExplicitScheme, batchSettings_, std::move(stop));
}

TShredItemResult TSecureFileShredderThread::ShredSQLiteTable(const std::string& text)
{
    return RunShredderItemHandler(kSqliteTableScheme, text);
}

TShredItemResult TSecureFileShredderThread::DeleteRegistryValue(const std::string& text)
{
    return RunShredderItemHandler(kRegistryValueScheme, text);
}

void TSecureFileShredderThread::SyncProgress(int total, int queued, int shredded, int failed)
{
    if (!onProgress_)
        return;
    dispatcher_->invokeBlocking([&] { onProgress_(total, queued, shredded, failed); },
                                reportsCancelled_.get_token());
}

void TSecureFileShredderThread::SyncFinished(int total, int shredded, int failed)
{
    if (!onFinished_)
        return;
    dispatcher_->invokeBlocking([&] { onFinished_(total, shredded, failed); }, reportsCancelled_.get_token());
}

void TSecureFileShredderThread::BeginInHand(int total, int queued, int shredded, int failed)
{
    const std::lock_guard held(inHand_->Lock);
    inHand_->Current = true;
    inHand_->Last = std::chrono::steady_clock::now();
    inHand_->Total = total;
    inHand_->Queued = queued;
    inHand_->Shredded = shredded;
    inHand_->Failed = failed;
    inHand_->Share = 0;
}

void TSecureFileShredderThread::EndInHand()
{
    const std::lock_guard held(inHand_->Lock);
    inHand_->Current = false;
}

void TSecureFileShredderThread::OfferInHand(double share)
{
    {
        const std::lock_guard held(inHand_->Lock);
        if (!inHand_->Current)
            return;
        inHand_->Share = share;
        const auto now = std::chrono::steady_clock::now();
        if (inHand_->Posted || now - inHand_->Last < kInHandInterval)
            return;
        inHand_->Posted = true;
        inHand_->Last = now;
    }
    const bool posted = dispatcher_->post([state = inHand_] {
        const std::lock_guard calling(state->CallLock);
        int total = 0;
        int queued = 0;
        int shredded = 0;
        int failed = 0;
        double share = 0;
        {
            const std::lock_guard held(state->Lock);
            state->Posted = false;
            if (!state->Open || !state->Current)
                return;
            total = state->Total;
            queued = state->Queued;
            shredded = state->Shredded;
            failed = state->Failed;
            share = state->Share;
        }
        state->Report(total, queued, shredded, failed, share);
    });
    if (!posted) {
        const std::lock_guard held(inHand_->Lock);
        inHand_->Posted = false;
    }
}

// --- controller ---

TKorvex3ControllerFerrox::TKorvex3ControllerFerrox(std::shared_ptr<TShredderQueue> queue,
                                                   std::shared_ptr<IUiDispatcher> dispatcher,
                                                   TShredFileSettings fileSettings)
    : queue_(std::move(queue))
{
    worker_ = std::make_unique<TSecureFileShredderThread>(
        queue_, std::move(dispatcher),
        [this](int total, int queued, int shredded, int failed) { DoProgress(total, queued, shredded, failed); },
        [this](int total, int shredded, int failed) { DoFinished(total, shredded, failed); },
        std::move(fileSettings), [this](int total, int queued, int shredded, int failed, double inHand) {
            DoInHandProgress(total, queued, shredded, failed, inHand);
        });
}

TKorvex3ControllerFerrox::~TKorvex3ControllerFerrox()
{
    worker_->Shutdown();
    worker_.reset();
}

bool TKorvex3ControllerFerrox::QueueShredderFile(const std::vector<std::string>& files)
{
    return Queue(static_cast<std::int32_t>(files.size()), [&] { queue_->AddStrings(files); });
}

bool TKorvex3ControllerFerrox::QueueShredderItems(TWorkItemBlock items)
{
    const auto added = static_cast<std::int32_t>(items ? items->size() : 0);
    return Queue(added, [&] { queue_->AddItems(std::move(items)); });
}

bool TKorvex3ControllerFerrox::Queue(std::int32_t added, const std::function<void()>& add)
{
    try {
        add();
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "Unable to read FerroxController.QueueShredderFile");
        return false;
    }
    filesQueued_ += added;
    filesTotal_ += added;
    worker_->Wake();
    return true;
}

std::string TKorvex3ControllerFerrox::GetQueueFileCount(const std::string& aDefault)
{
    try {
        return queue_->GetStatusText();
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "Unable to read FerroxController.GetQueueFileCount");
        return aDefault;
    }
}

std::vector<TShredStatusEntry> TKorvex3ControllerFerrox::GetQueueStatusEntries() const
{
    return queue_->GetStatusEntries();
}

TShredStatusUpdate TKorvex3ControllerFerrox::GetQueueStatusEntriesSince(std::uint64_t generation, std::size_t count,
                                                                         std::size_t limit) const
{
    return queue_->GetStatusEntriesSince(generation, count, limit);
}

void TKorvex3ControllerFerrox::PopulateShredderTemplates()
{
    templates_.PopulateAll(CurrentOperatingSystems());
}

namespace {

template <class Value>
void AppendTemplateLines(const TFerroxTemplates& templates, std::vector<std::string>& list, Value value)
{
    for (const auto& item : templates)
        list.push_back(item->Id + "=" + value(*item));
}

} // namespace

void TKorvex3ControllerFerrox::GetTemplateTitles(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList, [](const TFerroxTemplate& item) { return item.Title; });
}

void TKorvex3ControllerFerrox::GetTemplateCounts(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList,
                        [](const TFerroxTemplate& item) { return std::to_string(item.GetCount()); });
}

void TKorvex3ControllerFerrox::GetTemplateCategories(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList, [](const TFerroxTemplate& item) { return item.Category; });
}

void TKorvex3ControllerFerrox::GetTemplateNeedsElevation(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList,
                        [](const TFerroxTemplate& item) { return std::string(item.NeedsElevation ? "1" : "0"); });
}

void TKorvex3ControllerFerrox::GetTemplateItems(const std::string& AId, std::vector<std::string>& AList) const
{
    if (const TFerroxTemplate* found = templates_.FindById(AId))
        AList = found->Items.ToVector();
}

int TKorvex3ControllerFerrox::AddProgressListener(const TOnFerroxProgressEvent& listener)
{
    progressListeners_.push_back(listener);
    return static_cast<int>(progressListeners_.size()) - 1;
}

int TKorvex3ControllerFerrox::AddFinishedListener(const TOnFerroxFinishedEvent& listener)
{
    finishedListeners_.push_back(listener);
    return static_cast<int>(finishedListeners_.size()) - 1;
}

namespace {

template <class Event>
void RemoveBySwappingInLast(std::vector<Event>& listeners, const Event& listener)
{
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (*it == listener) {
            *it = listeners.back();
            listeners.pop_back();
            return;
        }
    }
}

} // namespace

void TKorvex3ControllerFerrox::RemoveProgressListener(const TOnFerroxProgressEvent& listener)
{
    RemoveBySwappingInLast(progressListeners_, listener);
}

void TKorvex3ControllerFerrox::RemoveFinishedListener(const TOnFerroxFinishedEvent& listener)
{
    RemoveBySwappingInLast(finishedListeners_, listener);
}

int TKorvex3ControllerFerrox::GetProcessedCount() const { return filesShredded_ + filesFailed_; }

double TKorvex3ControllerFerrox::GetProgress() const
{
    if (filesQueued_ <= 0)
        return 1.0;
    return static_cast<double>(GetProcessedCount()) / static_cast<double>(filesQueued_);
}

double TKorvex3ControllerFerrox::GetSuccessRate() const
{
    const int processed = GetProcessedCount();
    if (processed <= 0)
        return 1.0;
    return static_cast<double>(processed - filesFailed_) / static_cast<double>(processed);
}

void TKorvex3ControllerFerrox::DoProgress(int total, int queued, int shredded, int failed)
{
    filesShredded_ = shredded;
    filesFailed_ = failed;
    const double fraction = ShredderFraction(total, shredded, failed);
    // A listener may add or remove listeners; that counts from the next report on.
    const auto listeners = progressListeners_;
    for (const auto& listener : listeners)
        listener(total, queued, shredded, failed, fraction);
}

void TKorvex3ControllerFerrox::DoInHandProgress(int total, int queued, int shredded, int failed, double inHand)
{
    filesShredded_ = shredded;
    filesFailed_ = failed;
    // The counts stay those of whole items; only the fraction moves on with the item in hand.
    const double fraction = ShredderFractionWithInHand(total, shredded, failed, inHand);
    const auto listeners = progressListeners_;
    for (const auto& listener : listeners)
        listener(total, queued, shredded, failed, fraction);
}

void TKorvex3ControllerFerrox::DoFinished(int total, int shredded, int failed)
{
    filesShredded_ = shredded;
    filesFailed_ = failed;
    const double fraction = ShredderFraction(total, shredded, failed);
    const auto listeners = finishedListeners_;
    for (const auto& listener : listeners)
        listener(total, shredded, failed, fraction);
}

void TKorvex3ControllerFerrox::TerminateWorker() { worker_->Terminate(); }

// --- process-wide controller ---

TKorvex3ControllerFerrox& FerroxController()
{
    std::lock_guard held(controllerLock);
    if (!controller) {
        if (controllerBeingCreated)
            throw std::logic_error("FerroxController used while it is being created");
        controllerBeingCreated = true;
        try {
            controller =
                std::make_unique<TKorvex3ControllerFerrox>(ShredderQueue(), UiDispatcher(), controllerFileSettings);
        } catch (...) {
            controllerBeingCreated = false;
            throw;
        }
        controllerBeingCreated = false;
    }
    return *controller;
}

TKorvex3ControllerFerrox* ExistingFerroxController()
{
    std::lock_guard held(controllerLock);
    return controller.get();
}

void ShredderControllerDirectStartup()
{
    DebugLogger().EnterUnitInitialization("Shredder.Controller.Direct");
    DebugLogger().LeaveUnitInitialization("Shredder.Controller.Direct");
}

void ShredderControllerDirectTeardown()
{
    DebugLogger().EnterUnitFinalization("Shredder.Controller.Direct");
    ReleaseFerroxController();
    DebugLogger().LeaveUnitFinalization("Shredder.Controller.Direct");
}

void SetFerroxControllerFileSettingsForTesting(TShredFileSettings settings)
{
    std::lock_guard held(controllerLock);
    controllerFileSettings = std::move(settings);
}

void ReleaseFerroxController()
{
    std::unique_ptr<TKorvex3ControllerFerrox> released;
    {
        std::lock_guard held(controllerLock);
        released.swap(controller);
    }
}
