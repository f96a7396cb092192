#include "engine/shredder/ShredderTally.h"

#include "foundation/settings/UserSettings.h"

#include "platform/PosixFile.h"
#include "platform/RegistryFiles.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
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
};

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
    }
    return figures;
}

bool WriteFiguresLeft(const std::string& file, const TFiguresLeft& figures)
{
    const std::string text =
        "shredded " + std::to_string(figures.Shredded) + "\npartly " + std::to_string(figures.Partly) + "\n";
    const platform::UniqueFd fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.valid() && platform::WriteAll(fd.get(), text);
}

} // namespace

std::int32_t ShreddedTotalPlus(std::int32_t stored, std::int64_t added)
{
    const std::int64_t base = std::max<std::int32_t>(stored, 0);
    const std::int64_t sum = base + std::max<std::int64_t>(added, 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void TShredderTally::AddShredded(std::int32_t shredded)
{
    std::lock_guard held(lock_);
    if (shredded <= added_)
        return;
    TKorvexPravelSettingIntegerValue& total = KorvexPravelSettings().Ferrox->TotalShredded;
    // Not stored (the settings log why): the next call adds these ones again.
    if (total.SetValue(ShreddedTotalPlus(total.GetValue(), shredded - added_)))
        added_ = shredded;
}

void TShredderTally::StoreAtStop(std::int32_t shredded, std::int32_t partly)
{
    AddShredded(shredded);
    if (partly > 0)
        (void)KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop.SetValue(partly);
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

bool LeaveFiguresForNextStart(std::int32_t shredded, std::int32_t partly) noexcept
{
    try {
        const std::string file = FiguresLeftFile();
        TFiguresLeft figures = ReadFiguresLeft(file);
        figures.Shredded = ShreddedTotalPlus(figures.Shredded, shredded);
        figures.Partly = ShreddedTotalPlus(figures.Partly, partly);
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
    ::unlink(file.c_str());
}

void SetFiguresLeftFileForTesting(std::string file)
{
    std::lock_guard held(figuresFileLock);
    figuresFileForTesting = std::move(file);
}
