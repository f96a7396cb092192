// Feeds one input as a .po translation catalogue. The reader must return a catalogue or name the
// line and the fault, never crash; every entry it returns must be found again by the translator,
// a plural one by the plural lookup.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/language/PoCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<PoCatalogue> catalogue = PoCatalogue::Parse(text, &error);
    if (!catalogue) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (!error.empty())
        __builtin_trap();

    PoTranslator translator;
    translator.Add(*catalogue);
    for (const PoEntry& entry : catalogue->Entries()) {
        // A later entry of the same original may replace this one's text, never remove it.
        const std::string_view context = entry.HasContext ? std::string_view(entry.Context) : std::string_view();
        const bool found = entry.Plurals.empty() ? translator.Find(context, entry.Id).has_value()
                                                 : translator.KnowsPlural(context, entry.Id);
        if (!found)
            __builtin_trap();
    }
    return 0;
}
