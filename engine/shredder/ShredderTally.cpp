#include "engine/shredder/ShredderTally.h"

#include "foundation/NameText.h"
#include "foundation/settings/UserSettings.h"

#include "platform/PosixFile.h"
#include "platform/RegistryFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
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

bool WriteFiguresLeft(const std::string& file, const TFiguresLeft& figures)
{
    std::string text =
        "shredded " + std::to_string(figures.Shredded) + "\npartly " + std::to_string(figures.Partly) + "\n";
    if (!figures.PartlyNames.empty())
        text += "names " + figures.PartlyNames + "\n";
    const platform::UniqueFd fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.valid() && platform::WriteAll(fd.get(), text);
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

std::atomic<std::int32_t> notStored{0};

} // namespace

std::int32_t ShreddedNotStored()
{
    return std::max<std::int32_t>(notStored.load(), 0);
}

TShredderTally::~TShredderTally()
{
    notStored.fetch_sub(notStored_);
}

void TShredderTally::AddShredded(std::int32_t shredded)
{
    std::lock_guard held(lock_);
    if (shredded <= added_)
        return;
    TKorvexPravelSettingIntegerValue& total = KorvexPravelSettings().Ferrox->TotalShredded;
    // Not stored (the settings log why): the next call adds these ones again, and until then the
    // page that shows the total tells of them.
    if (total.SetValue(ShreddedTotalPlus(total.GetValue(), shredded - added_)))
        added_ = shredded;
    const std::int32_t pending = shredded - added_;
    notStored.fetch_add(pending - std::exchange(notStored_, pending));
}

void TShredderTally::StoreAtStop(std::int32_t shredded, std::int32_t partly, const std::vector<std::string>& partlyNames)
{
    AddShredded(shredded);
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
        const platform::UniqueFd fd(::open(FiguresLeftFile().c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid())
            (void)platform::SyncAtTheEnd(fd.get());
    } catch (...) {
        // The end comes all the same.
    }
}

void FoldFiguresLeftByLastEnd()
{
    const std::string file = FiguresLeftFile();
    if (::access(file.c_str(), F_OK) != 0)
        return;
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

void SetFiguresLeftFileForTesting(std::string file)
{
    std::lock_guard held(figuresFileLock);
    figuresFileForTesting = std::move(file);
}
