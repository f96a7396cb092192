// Feeds one input as a catalogue's plural rule (the expression after "plural="). The reader must
// read it or refuse it, never crash or run deep; a rule it reads answers a form in range for any
// count.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/language/PluralRule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const int forms : {1, 3}) {
        const auto rule = PluralRule::Parse(text, forms);
        if (!rule)
            continue;
        for (const std::uint64_t n : {0ULL, 1ULL, 2ULL, 5ULL, 11ULL, 22ULL, 101ULL, 1'000'000ULL, ~0ULL}) {
            const int form = rule->FormFor(n);
            if (form < 0 || form >= forms)
                __builtin_trap();
        }
    }
    return 0;
}
