// Feeds one input as the body of every JSON reply the online services read: the version reply,
// the news list and the breach list. Each reader must answer with its result or its error,
// never crash.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/online/BreachedAccounts.h"
#include "foundation/online/NewsCheck.h"
#include "foundation/online/UpgradeCheck.h"
#include "foundation/online/NlohmannJson.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LayersJSONNativeStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const TUpgradeCheckResult upgrade = ReadUpgradeReply(body, "3.0.0", false, false);
    if (upgrade.Result == 0 && !upgrade.ChangeLog.starts_with("E: "))
        __builtin_trap();

    try {
        const std::unique_ptr<TLayeredJSONArray> news = CreateJSONArray(false);
        std::istringstream stream{std::string(body)};
        news->LoadFromStream(stream);
        news->ForEachObject([](TLayeredJSONObject& item, bool&) { (void)ReadNewsEntry(item); });
    } catch (const std::exception&) {
        // The news check reports these as kind 0.
    }

    THaveIBeenPawnedBreachedAccounts breaches;
    const std::int32_t result = breaches.ReadList(body);
    if (result != 2 && result != 6)
        __builtin_trap();
    for (std::int32_t i = 0; i < breaches.Count(); ++i)
        if (breaches.FindByName(breaches.GetItem(i).Name) == nullptr)
            __builtin_trap();
    return 0;
}
