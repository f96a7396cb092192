#pragma once

// Date-time values as floating day counts: days since 30 December 1899, the fraction being the
// time of day. Dates before that day are negative; their fraction still counts forward from
// midnight (-1.25 is 29 December 1899 at 06:00).

#include <functional>
#include <stdexcept>
#include <string>

using TDateTime = double;

// Raised when a date or time is out of range (month 13, hour 25, day 31 of April).
class EConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    bool operator==(const TDateTimeParts&) const = default;
};

// Year 1..9999; throws EConvertError when the date does not exist.
TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999; throws EConvertError otherwise.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// The day of DATE at the time of day of TIME.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
TDateTime EncodeDateTime(const TDateTimeParts& parts);
TDateTimeParts DecodeDateTime(TDateTime value);

// The local wall-clock time, from the system clock and time zone.
TDateTimeParts LocalNow();
// Anything that tells the current local time; tests pass fixed values.
using TLocalClock = std::function<TDateTimeParts()>;
