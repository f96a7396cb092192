#include "engine/shredder/ShredderTally.h"

#include "foundation/NameText.h"
#include "foundation/settings/UserSettings.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string_view>
#include <utility>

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
    for (const std::string& name : partlyNames)
        names += (names.empty() ? "" : "\t") + PrintableName(name);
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
