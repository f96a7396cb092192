#pragma once

// Date texts and Unix times from web services, as local date-time values.

#include "foundation/DateTime.h"

#include <string_view>

// "yyyy-mm-dd", optionally followed by one separator and "hh:nn:ss"; anything after the seconds
// (a zone letter, a fraction) is ignored and no zone conversion is made. A field that is not all
// digits takes its default (year 1899, month and day 1, time 0). Throws EConvertError when the
// date or time does not exist.
TDateTime ParseIsoDateTime(std::string_view text);

// Seconds since 1970-01-01 UTC as local time, each value with the time-zone offset in force at
// that moment.
TDateTime UnixTimeToLocalDateTime(double seconds);
