#include "engine/shredder/ShredderTally.h"

#include "engine/shredder/ThreadNames.h"
#include "foundation/NameText.h"
#include "foundation/settings/UserSettings.h"

#include "platform/PosixFile.h"
#include "platform/RegistryFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

std::mutex figuresFileLock;
std::string figuresFileForTesting;

std::string FiguresLeftFile()
{
    {
        std::lock_guard held(figuresFileLock);
        if (!figuresFileForTesting.empty())
            return figuresFileForTesting;
    }
    return platform::RegistryFoldersFromEnvironment().userFolder + "/Korvex3Shredder.figures-at-end";
}

struct TFiguresLeft {
    std::int32_t Shredded = 0;
    std::int32_t Partly = 0;
    // Printable names joined by tabs, as the settings keep them.
    std::string PartlyNames;
};

// The file holds "shredded N", "partly N" and, when files were named, "names " and their printable
// names joined by tabs, one to a line (a printable name holds neither a tab nor a line break).
TFiguresLeft ReadFiguresLeft(const std::string& file)
{
    TFiguresLeft figures;
    std::string text;
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    long long shredded = 0;
    long long partly = 0;
    if (fd.valid() && platform::ReadAll(fd.get(), text) &&
        std::sscanf(text.c_str(), "shredded %lld\npartly %lld", &shredded, &partly) == 2) {
        figures.Shredded = ShreddedTotalPlus(0, shredded);
        figures.Partly = ShreddedTotalPlus(0, partly);
        constexpr std::string_view kNames = "\nnames ";
        if (const std::size_t at = text.find(kNames); at != std::string::npos) {
            const std::size_t from = at + kNames.size();
            figures.PartlyNames = text.substr(from, text.find('\n', from) - from);
        }
    }
    return figures;
}

std::mutex figuresWriteLock;
std::function<bool(int, std::string_view)> figuresWriteForTesting;

bool WriteFiguresText(int fd, std::string_view text)
{
    std::function<bool(int, std::string_view)> write;
    {
        std::lock_guard held(figuresWriteLock);
        write = figuresWriteForTesting;
    }
    return write ? write(fd, text) : platform::WriteAll(fd, text);
}

std::string TemporaryFiguresFile(const std::string& file) { return file + ".new"; }

// Replaces FILE whole: the figures go to a file of their own beside it, which then takes its
// place, so an end that cuts the write short leaves the earlier figures and names as they were.
// Neither waits for the device; SyncFiguresLeft does that as the end's last step.
bool WriteFiguresLeft(const std::string& file, const TFiguresLeft& figures)
{
    std::string text =
        "shredded " + std::to_string(figures.Shredded) + "\npartly " + std::to_string(figures.Partly) + "\n";
    if (!figures.PartlyNames.empty())
        text += "names " + figures.PartlyNames + "\n";
    const std::string temporary = TemporaryFiguresFile(file);
    // A file left by an end cut short is written over, never appended to.
    const platform::UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    if (!WriteFiguresText(fd.get(), text) || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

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
    FoldFiguresLeftByLastEnd();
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
        const std::string file = FiguresLeftFile();
        TFiguresLeft figures = ReadFiguresLeft(file);
        figures.Shredded = ShreddedTotalPlus(figures.Shredded, shredded);
        figures.Partly = ShreddedTotalPlus(figures.Partly, partly);
        JoinPrintableNames(figures.PartlyNames, partlyNames);
        return WriteFiguresLeft(file, figures);
    } catch (...) {
        return false;
    }
}

void SyncFiguresLeft() noexcept
{
    try {
        const std::string file = FiguresLeftFile();
        const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return;
        // The file's content first, then the rename that put it in place.
        if (platform::SyncAtTheEnd(fd.get()) == 0)
            platform::SyncFolder(FolderOf(file));
    } catch (...) {
        // The end comes all the same.
    }
}

void FoldFiguresLeftByLastEnd()
{
    const std::string file = FiguresLeftFile();
    if (::access(file.c_str(), F_OK) != 0)
        return;
    // Read and written back as one step among the tallies' stores, so none of their items is lost.
    std::lock_guard storing(storeLock);
    TFiguresLeft figures = ReadFiguresLeft(file);
    TKorvexPravelSettingIntegerValue& total = KorvexPravelSettings().Ferrox->TotalShredded;
    TKorvexPravelSettingIntegerValue& partly = KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop;
    // What could not be stored (the settings log why) stays for the next start, and only that.
    if (figures.Shredded > 0 && !total.SetValue(ShreddedTotalPlus(total.GetValue(), figures.Shredded)))
        return;
    figures.Shredded = 0;
    if (figures.Partly > 0 && !partly.SetValue(ShreddedTotalPlus(partly.GetValue(), figures.Partly))) {
        (void)WriteFiguresLeft(file, figures);
        return;
    }
    figures.Partly = 0;
    if (!figures.PartlyNames.empty()) {
        TKorvexPravelSettingStringValue& names = KorvexPravelSettings().Ferrox->PartlyOverwrittenFiles;
        const std::string stored = names.GetValue();
        if (!names.SetValue(stored + (stored.empty() ? "" : "\t") + figures.PartlyNames)) {
            (void)WriteFiguresLeft(file, figures);
            return;
        }
    }
    ::unlink(file.c_str());
}

void SetFiguresWriteForTesting(std::function<bool(int fd, std::string_view text)> write)
{
    std::lock_guard held(figuresWriteLock);
    figuresWriteForTesting = std::move(write);
}

void SetFiguresLeftFileForTesting(std::string file)
{
    std::lock_guard held(figuresFileLock);
    figuresFileForTesting = std::move(file);
}
