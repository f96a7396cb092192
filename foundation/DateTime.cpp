/*
 * Converts between TDateTime values and calendar parts in the proleptic Gregorian calendar. A
 * TDateTime counts whole days since 1899-12-30, with the time of day as the fraction. EncodeDate
 * and EncodeTime build the whole and fractional parts, and ComposeDateTime joins them using the
 * sign rule for negative dates. DecodeDateTime reverses this by counting days from 0001-01-01, and
 * LocalNow reads the system clock into the same parts.
 */
#include "foundation/DateTime.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// Example: 2000 is a leap year because it is divisible by 400; 1900 is not, being divisible by 100
// only.
constexpr bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int daysInMonth(int year, int month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12: EncodeDate tests it before this call, and DecodeDateTime's month loop
    // stays within that range.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian calendar).
constexpr long long daysFromCivilStart(int year, int month, int day)
{
    const long long y = year - 1;
    // Example: for 2001-01-01, y is 2000, giving 730000 + 500 − 20 + 5 = 730485 days.
    long long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += daysInMonth(year, m);
    return days + day - 1;
}

// So TDateTime 0 is 1899-12-30, and EncodeDate(1900, 1, 1) is 2.0.
constexpr long long kDaysToEpoch = daysFromCivilStart(1899, 12, 30);

} // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<double>(daysFromCivilStart(year, month, day) - kDaysToEpoch);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / kMillisecondsPerDay;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const double day = std::trunc(date);
    // A negative date counts the time away from zero: date −1 with time 0.25 gives −1.25, not
    // −0.75.
    return day < 0 ? day - std::fabs(time) : day + std::fabs(time);
}

TDateTime EncodeDateTime(const TDateTimeParts& parts)
{
    return ComposeDateTime(EncodeDate(parts.Year, parts.Month, parts.Day),
                           EncodeTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond));
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    // Round to whole milliseconds first so 0.999999 of a millisecond never shows as 59.999 s.
    long long ms = std::llround(std::fabs(value) * kMillisecondsPerDay);
    // Example: 2.5 gives 216000000 ms, so day 2 (1900-01-01) and msOfDay 43200000, which is
    // 12:00:00.000.
    long long day = ms / static_cast<long long>(kMillisecondsPerDay);
    long long msOfDay = ms % static_cast<long long>(kMillisecondsPerDay);
    if (value < 0)
        day = -day;

    TDateTimeParts parts;
    long long remaining = day + kDaysToEpoch; // days since 0001-01-01
    int year = 1;
    // 400-year cycles have exactly 146097 days.
    year += static_cast<int>(remaining / 146097) * 400;
    remaining %= 146097;
    while (remaining >= (isLeapYear(year) ? 366 : 365)) {
        remaining -= isLeapYear(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (remaining >= daysInMonth(year, month)) {
        remaining -= daysInMonth(year, month);
        ++month;
    }
    parts.Year = year;
    parts.Month = month;
    parts.Day = static_cast<int>(remaining) + 1;
    parts.Millisecond = static_cast<int>(msOfDay % 1000);
    msOfDay /= 1000;
    parts.Second = static_cast<int>(msOfDay % 60);
    msOfDay /= 60;
    parts.Minute = static_cast<int>(msOfDay % 60);
    parts.Hour = static_cast<int>(msOfDay / 60);
    return parts;
}

TDateTimeParts LocalNow()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    TDateTimeParts parts;
    parts.Year = local.tm_year + 1900;
    parts.Month = local.tm_mon + 1;
    parts.Day = local.tm_mday;
    parts.Hour = local.tm_hour;
    parts.Minute = local.tm_min;
    parts.Second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second shows as :59
    // Microseconds are truncated to milliseconds, giving 0 to 999.
    parts.Millisecond = static_cast<int>(now.tv_usec / 1000);
    return parts;
}
