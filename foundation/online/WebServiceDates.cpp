/*
 * Turns fixed-position ISO date texts and Unix second counts into date-time values counted in
 * days. ParseIsoDateTime reads the date at fixed offsets through field and numberOr, and
 * takeTimeField consumes the time one field at a time. UnixTimeToLocalDateTime scales seconds to
 * days from the 1970 epoch and adds the local offset.
 */
#include "foundation/online/WebServiceDates.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace {

constexpr double kUnixEpochDay = 25569.0; // 1970-01-01 as a date-time value

std::string_view field(std::string_view text, std::size_t start, std::size_t length)
{
    return start >= text.size() ? std::string_view() : text.substr(start, length);
}

// The number FIELD holds when it is only digits, else FALLBACK.
int numberOr(std::string_view digits, int fallback)
{
    if (digits.empty())
        return fallback;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The next two-character time field when more than one character remains, then drops the field
// and its separator.
int takeTimeField(std::string_view& rest)
{
    if (rest.size() <= 1)
        return 0;
    // For a rest of "10:20:30Z" the hours read "10" and leave "20:30Z", the minutes leave "30Z",
    // and the seconds then read "30"; a one-character remainder gives 0.
    const int value = numberOr(rest.substr(0, 2), 0);
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
    return value;
}

} // namespace

TDateTime ParseIsoDateTime(std::string_view text)
{
    const int year = numberOr(field(text, 0, 4), 1899);
    const int month = numberOr(field(text, 5, 2), 1);
    const int day = numberOr(field(text, 8, 2), 1);
    std::string_view rest = field(text, 11, std::string_view::npos);
    const int hours = takeTimeField(rest);
    const int minutes = takeTimeField(rest);
    const int seconds = rest.size() > 1 ? numberOr(rest.substr(0, 2), 0) : 0;
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hours, minutes, seconds, 0));
}

TDateTime UnixTimeToLocalDateTime(double seconds)
{
    const double utc = seconds / 86400.0 + kUnixEpochDay;
    // Infinite or NaN values, and magnitudes beyond this bound, are returned in UTC without being
    // converted to time_t or passed to localtime_r.
    if (!std::isfinite(seconds) || std::fabs(seconds) > static_cast<double>(std::numeric_limits<std::int32_t>::max()) * 1000)
        return utc;
    const std::time_t moment = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return utc;
    // tm_gmtoff is seconds east of UTC, so an offset of 3600 adds 1/24 of a day.
    return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}
