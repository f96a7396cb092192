#include "engine/shredder/ShredderTally.h"

#include "engine/shredder/ThreadNames.h"
#include "foundation/NameText.h"
#include "foundation/settings/FiguresLeft.h"
#include "foundation/settings/UserSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// Adds NAMES (work items) to JOINED, printable names joined by tabs.
void JoinPrintableNames(std::string& joined, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : "\t") + PrintableName(name);
}

} // namespace

std::int32_t ShreddedTotalPlus(std::int32_t stored, std::int64_t added)
{
    const std::int64_t base = std::max<std::int32_t>(stored, 0);
    const std::int64_t sum = base + std::max<std::int64_t>(added, 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

namespace {

// At most this often the figures of a running worker go to the settings.
constexpr std::chrono::milliseconds kStoreInterval{250};

// The figures on their way to the settings (the window shows them with the stored total). Held
// for no store: the window takes it.
std::mutex figuresLock;
std::int32_t waitingTotal = 0;   // handed over by the workers, not tried yet
std::int32_t notStoredTotal = 0; // tried, and not taken by the settings
std::int32_t beingStored = 0;    // in the store now
std::int32_t beingStoredAs = 0;  // the total the store writes with them
std::uint64_t storesEnded = 0;   // stores that landed or failed so far
// Serialises the stores of the total (one is on its way at a time); held across the store's sync.
std::mutex storeLock;

} // namespace

std::int32_t ShreddedNotStored()
{
    std::lock_guard held(figuresLock);
    return std::max<std::int32_t>(notStoredTotal, 0);
}

TShreddedTotalToShow ShreddedTotalToShow()
{
    for (int attempt = 0;; ++attempt) {
        std::int32_t waiting = 0;
        std::int32_t failed = 0;
        std::int32_t storing = 0;
        std::int32_t storingAs = 0;
        std::uint64_t seen = 0;
        {
            std::lock_guard held(figuresLock);
            waiting = waitingTotal;
            failed = notStoredTotal;
            storing = beingStored;
            storingAs = beingStoredAs;
            seen = storesEnded;
        }
        // Read after the figures: a store that lands meanwhile is seen by its total, or by the
        // count of stores that ended, and then the figures are read again.
        const std::int32_t stored = KorvexPravelSettings().Ferrox->TotalShredded.GetValue();
        {
            std::lock_guard held(figuresLock);
            if (seen != storesEnded && attempt < 3)
                continue;
        }
        const std::int64_t onTheWay =
            static_cast<std::int64_t>(waiting) + (storing > 0 && stored != storingAs ? storing : 0);
        return {ShreddedTotalPlus(stored, onTheWay + failed), std::max<std::int32_t>(failed, 0)};
    }
}

bool ShreddedOnTheWay()
{
    std::lock_guard held(figuresLock);
    return waitingTotal > 0 || beingStored > 0;
}

TShredderTally::TShredderTally()
    : storing_([this](std::stop_token stop) { StoreWhileRunning(stop); })
{
}

TShredderTally::~TShredderTally()
{
    storing_.request_stop();
    if (storing_.joinable())
        storing_.join();
    (void)StoreOnTheWay();
    std::lock_guard held(figuresLock);
    notStoredTotal -= notStored_;
}

void TShredderTally::AddShredded(std::int32_t shredded)
{
    {
        std::lock_guard held(figuresLock);
        if (shredded <= handedOver_)
            return;
        const std::int32_t added = shredded - handedOver_;
        handedOver_ = shredded;
        waiting_ += added;
        waitingTotal += added;
    }
    wake_.notify_all();
}

void TShredderTally::StoreWhileRunning(std::stop_token stop)
{
    NameThread(pthread_self(), "ShredderTally");
    while (!stop.stop_requested()) {
        {
            std::unique_lock held(figuresLock);
            if (!wake_.wait(held, stop, [this] { return waiting_ > 0; }))
                return;
        }
        (void)StoreOnTheWay();
        // What comes meanwhile goes with the next store.
        std::unique_lock held(figuresLock);
        (void)wake_.wait_for(held, stop, kStoreInterval, [] { return false; });
    }
}

bool TShredderTally::StoreOnTheWay()
{
    std::lock_guard storing(storeLock);
    TKorvexPravelSettingIntegerValue& total = KorvexPravelSettings().Ferrox->TotalShredded;
    const std::int32_t stored = total.GetValue();
    std::int32_t items = 0;
    std::int32_t storedAs = 0;
    {
        std::lock_guard held(figuresLock);
        // Those the settings refused before are tried again with the new ones.
        items = waiting_ + notStored_;
        if (items == 0)
            return true;
        waitingTotal -= waiting_;
        notStoredTotal -= notStored_;
        waiting_ = 0;
        notStored_ = 0;
        storedAs = ShreddedTotalPlus(stored, items);
        beingStored = items;
        beingStoredAs = storedAs;
    }
    // Not stored (the settings log why): the next store tries these ones again, and until then the
    // page that shows the total tells of them.
    const bool ok = total.SetValue(storedAs);
    std::lock_guard held(figuresLock);
    beingStored = 0;
    ++storesEnded;
    if (ok) {
        added_ += items;
        return true;
    }
    notStored_ += items;
    notStoredTotal += items;
    return false;
}

void TShredderTally::StoreAtStop(std::int32_t shredded, std::int32_t partly, const std::vector<std::string>& partlyNames)
{
    AddShredded(shredded);
    // The store in hand ends first; nothing stores for this worker after this.
    storing_.request_stop();
    if (storing_.joinable())
        storing_.join();
    (void)StoreOnTheWay();
    if (partly > 0)
        (void)KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop.SetValue(partly);
    if (partlyNames.empty())
        return;
    // A tab never stands in a printable name, so it keeps the names apart.
    TKorvexPravelSettingStringValue& stored = KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles;
    std::string names = stored.GetValue();
    JoinPrintableNames(names, partlyNames);
    (void)stored.SetValue(names);
}

std::vector<std::string> PartlyOverwrittenFilesToSee()
{
    const std::string stored = KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles.GetValue();
    std::vector<std::string> names;
    for (std::size_t start = 0; start < stored.size();) {
        const std::size_t end = std::min(stored.find('\t', start), stored.size());
        // A part that is no printable name (the store was edited) is shown as it stands.
        const std::string_view part(stored.data() + start, end - start);
        names.push_back(NameFromPrintable(part).value_or(std::string(part)));
        start = end + 1;
    }
    return names;
}

void PartlyOverwrittenFilesSeen()
{
    TKorvexPravelSettingStringValue& stored = KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles;
    if (!stored.GetValue().empty())
        (void)stored.SetValue("");
}

std::int32_t TakePartlyOverwrittenAtLastStop()
{
    TKorvexPravelSettingIntegerValue& stored = KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop;
    const std::int32_t count = std::max<std::int32_t>(stored.GetValue(), 0);
    // Cleared only when there was one: a start after a clean run writes nothing.
    if (count > 0)
        (void)stored.SetValue(0);
    return count;
}

bool LeaveFiguresForNextStart(std::int32_t shredded, std::int32_t partly,
                              const std::vector<std::string>& partlyNames) noexcept
{
    try {
        TFiguresLeft figures = ReadFiguresLeft();
        figures.Shredded = ShreddedTotalPlus(figures.Shredded, shredded);
        figures.Partly = ShreddedTotalPlus(figures.Partly, partly);
        JoinPrintableNames(figures.PartlyNames, partlyNames);
        return WriteFiguresLeft(figures);
    } catch (...) {
        return false;
    }
}

void FoldFiguresLeftByLastEnd()
{
    // Without figures left, no lock: a tally's store may hold it across the device's sync.
    std::optional<TFiguresLeft> left = FiguresLeftByLastEnd();
    if (!left)
        return;
    // Added as one step among the tallies' stores, so none of their items is lost.
    std::lock_guard storing(storeLock);
    TFiguresLeft& figures = *left;
    TKorvexPravelSettingIntegerValue& total = KorvexPravelSettings().Ferrox->TotalShredded;
    TKorvexPravelSettingIntegerValue& partly = KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop;
    // What could not be stored (the settings log why) stays for the next start, and only that.
    if (figures.Shredded > 0 && !total.SetValue(ShreddedTotalPlus(total.GetValue(), figures.Shredded)))
        return;
    figures.Shredded = 0;
    if (figures.Partly > 0 && !partly.SetValue(ShreddedTotalPlus(partly.GetValue(), figures.Partly))) {
        (void)WriteFiguresLeft(figures);
        return;
    }
    figures.Partly = 0;
    if (!figures.PartlyNames.empty()) {
        TKorvexPravelSettingStringValue& names = KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles;
        const std::string stored = names.GetValue();
        if (!names.SetValue(stored + (stored.empty() ? "" : "\t") + figures.PartlyNames)) {
            (void)WriteFiguresLeft(figures);
            return;
        }
    }
    RemoveFiguresLeft();
}
