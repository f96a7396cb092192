/*
 * Compares dotted version texts part by part as signed 32-bit numbers, after cutting each text at
 * its first blank. takePart peels parts off the front of both texts in step, and partValue reads
 * each one, until a part differs or either text runs out.
 */
#include "foundation/online/VersionCompare.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

std::string_view beforeFirstBlank(std::string_view text) { return text.substr(0, text.find(' ')); }

std::int32_t partValue(std::string_view part)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size())
        return 0;
    return value;
}

// Takes the text up to the next "." off the front of TEXT.
std::string_view takePart(std::string_view& text)
{
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return part;
}

} // namespace

std::int32_t CompareVersions(std::string_view a, std::string_view b)
{
    a = beforeFirstBlank(a);
    b = beforeFirstBlank(b);
    // An empty text has no parts; "3." has two, the second counting as 0.
    bool aHasParts = !a.empty();
    bool bHasParts = !b.empty();
    std::int64_t difference = 0;
    while (aHasParts && bHasParts && difference == 0) {
        // Checked before the part is taken, so true means more parts follow this one, and the loop
        // ends after the last part of either text.
        aHasParts = a.find('.') != std::string_view::npos;
        bHasParts = b.find('.') != std::string_view::npos;
        // Subtracting in 64 bits cannot overflow: 2147483647 minus -5 gives 2147483652, which the
        // clamp below turns into 2147483647.
        difference = std::int64_t{partValue(takePart(a))} - partValue(takePart(b));
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(difference, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
