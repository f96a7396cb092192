#include "engine/shredder/StopRecord.h"

#include "engine/shredder/ItemNames.h"
#include "engine/shredder/ShredderController.h"
#include "engine/sqlite/WipingVfs.h"
#include "foundation/NameText.h"
#include "foundation/logging/LastWords.h"
#include "foundation/settings/FiguresLeft.h"
#include "foundation/settings/UserSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    // The worker's failed count holds the files it left partly overwritten: they are told apart.
    TStopSummary summary{total_ + static_cast<std::int64_t>(queued.size()), shredded_, failed_ - partly_, partly_,
                         static_cast<std::int64_t>(queued.size())};
    std::string lines;
    std::vector<std::string> partlyNames;
    for (const TItem& item : inHand_) {
        if (item.State == TState::inHand) {
            // Cut off in the middle: a file may be partly overwritten.
            if (item.File) {
                ++summary.Partly;
                partlyNames.push_back(item.Name);
                lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + std::string(kMayBePartlyOverwritten);
            } else if (item.Committed) {
                // The rows are gone for good; the journal's release and the rebuild did not end.
                ++summary.Failed;
                lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + std::string(kCommittedNotFinished);
            } else {
                // Its deletion was never committed: the database stays as it was.
                ++summary.Dropped;
                lines += "\ndropped unprocessed: " + ReadableItemName(item.Name);
            }
        } else if (item.Outcome == TShredOutcome::Shredded) {
            ++summary.Shredded;
        } else if (item.Outcome == TShredOutcome::Interrupted) {
            ++summary.Dropped;
            lines += "\ndropped unprocessed: " + ReadableItemName(item.Name);
        } else {
            ++(item.Partly ? summary.Partly : summary.Failed);
            if (item.Partly)
                partlyNames.push_back(item.Name);
            lines += "\nNot shredded: " + ReadableItemName(item.Name) + ": " + item.Reason;
        }
    }
    for (const std::string& name : WaitingItems()) {
        ++summary.Dropped;
        lines += "\ndropped unprocessed: " + ReadableItemName(name);
    }
    for (const std::string& item : queued)
        lines += "\ndropped unprocessed: " + ReadableItemName(ParseShredderWorkItem(item).StatusItem);
    lateShredded_ = ClampedCount(summary.Shredded);
    latePartly_ = ClampedCount(summary.Partly);
    latePartlyNames_ = std::move(partlyNames);
    return "Shredder worker did not stop in time; " + StopSummaryFields(summary) + lines;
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
    // First where no store's device can hold them: a store's write may never come back.
    const bool figuresToLeave = figures.Shredded > 0 || figures.Partly > 0;
    const bool noted = figuresToLeave &&
                       LeaveNoteInRuntimeFolder(StopNote(figures.Shredded, figures.Partly, figures.PartlyNames));
    for (const std::string& report : reports)
        SayOnStandardError(report + "\n");
    // The figures next: the next start's notice rests on them, and they are the smallest write.
    // Once they are written the note would tell the next start of the same files again.
    if (figuresToLeave && LeaveFiguresForNextStart(figures.Shredded, figures.Partly, figures.PartlyNames) && noted)
        (void)LeaveNoteInRuntimeFolder({});
    for (const std::string& report : reports)
        (void)SayLastWords(report);
    SyncFiguresLeft();
    SyncLastWords();
    return static_cast<int>(reports.size());
}

std::string StopSummaryFields(const TStopSummary& summary)
{
    return "items queued: " + std::to_string(summary.Queued) + ", shredded: " + std::to_string(summary.Shredded) +
           ", failed: " + std::to_string(summary.Failed) + ", partly overwritten: " + std::to_string(summary.Partly) +
           ", dropped unprocessed: " + std::to_string(summary.Dropped);
}

namespace {

constexpr std::string_view kNoteNames = "\nnames ";
constexpr std::string_view kNoteStoredAs = "\nstored-as ";

// Whether the settings already hold what a note with "stored-as STOREDAS" tells: its stop stored
// the count and the end came before the note went.
bool NoteAlreadyStored(const std::string& note)
{
    const std::size_t at = note.find(kNoteStoredAs);
    if (at == std::string::npos)
        return false;
    const long long storedAs = std::atoll(note.c_str() + at + kNoteStoredAs.size());
    return storedAs > 0 && KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop.GetValue() == storedAs;
}

} // namespace

// As the figures left for the next start are kept: "shredded N", "partly N" and, when files were
// named, "names " and their printable names joined by tabs (a printable name holds neither a tab
// nor a line break).
std::string StopNote(std::int32_t shredded, std::int32_t partly, const std::vector<std::string>& partlyNames,
                     std::int32_t storedAs)
{
    std::string text = "shredded " + std::to_string(shredded) + "\npartly " + std::to_string(partly) + "\n";
    if (storedAs > 0)
        text += std::string(kNoteStoredAs.substr(1)) + std::to_string(storedAs) + "\n";
    if (partlyNames.empty())
        return text;
    text += "names ";
    for (std::size_t i = 0; i < partlyNames.size(); ++i)
        text += (i == 0 ? "" : "\t") + PrintableName(partlyNames[i]);
    return text + "\n";
}

void FoldStopNotesLeftInRuntimeFolder()
{
    TakeNotesLeftInRuntimeFolder([](std::string_view text) {
        const std::string note(text);
        long long shredded = 0;
        long long partly = 0;
        // A note that is none of ours (cut short, edited) tells nothing: gone with the rest.
        if (std::sscanf(note.c_str(), "shredded %lld\npartly %lld", &shredded, &partly) != 2)
            return true;
        std::vector<std::string> names;
        if (const std::size_t at = note.find(kNoteNames); at != std::string::npos) {
            const std::size_t from = at + kNoteNames.size();
            const std::string joined = note.substr(from, note.find('\n', from) - from);
            for (std::size_t start = 0; start < joined.size();) {
                const std::size_t end = std::min(joined.find('\t', start), joined.size());
                const std::string_view part(joined.data() + start, end - start);
                names.push_back(NameFromPrintable(part).value_or(std::string(part)));
                start = end + 1;
            }
        }
        if (NoteAlreadyStored(note)) {
            // Only the names the stop did not get to store after the count are still to come.
            const std::vector<std::string> stored = PartlyOverwrittenFilesToSee();
            std::erase_if(names, [&stored](const std::string& name) {
                return std::find(stored.begin(), stored.end(), name) != stored.end();
            });
            partly = 0;
        }
        return LeaveFiguresForNextStart(ShreddedTotalPlus(0, shredded), ShreddedTotalPlus(0, partly), names);
    });
}
