/*
 * Tests the date code, which holds moments as a double day count: EncodeDate and EncodeDateTime
 * build it, and DecodeDateTime takes it apart again. ParseIsoDateTime reads ISO-style text,
 * falling back on parts it cannot read and throwing on impossible values. UnixTimeToLocalDateTime
 * converts using whatever TZ rule is in force, and TimeZoneScope sets that rule for a block.
 */
#include "foundation/online/WebServiceDates.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Builds a day count with zero milliseconds.
TDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return EncodeDateTime({year, month, day, hour, minute, second, 0});
}

TEST(DateTimeTest, EncodeAndDecodeAgreeAroundTheEpochAndLeapDays)
{
    // Day 0 is the zero day of the count. A year divisible by 400 is a leap year, while one
    // divisible by 100 only is not, so the gaps are 2 and 1 days.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);
    EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1900, 2, 28), 1.0);
    const TDateTimeParts cases[] = {
        {2026, 3, 5, 9, 7, 3, 0},   {1899, 1, 1, 6, 0, 0, 0}, {2000, 2, 29, 23, 59, 59, 999},
        {1, 1, 1, 0, 0, 0, 0},      {9999, 12, 31, 12, 0, 0, 0},
    };
    // Round trips cover the first and last years and a leap day with milliseconds.
    for (const auto& parts : cases)
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(parts)), parts) << parts.Year << "-" << parts.Month;
    EXPECT_THROW(EncodeDate(2026, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
}

TEST(DateUtilsTest, ParseIsoDateTimeTable)
{
    struct Case {
        const char* text;
        TDateTime expected;
    };
    // An unreadable month falls back to 1, an unreadable year to 1899 and an unreadable hour to 0.
    // Empty text gives the fallback date. Fractions of a second and offsets are read over but not
    // applied.
    const Case cases[] = {
        {"2026-03-05", at(2026, 3, 5)},
        {"2026-03-05T09:07:03", at(2026, 3, 5, 9, 7, 3)},
        {"2026-03-05T09:07:03Z", at(2026, 3, 5, 9, 7, 3)},
        {"2026-03-05 09:07:03.123+02:00", at(2026, 3, 5, 9, 7, 3)},
        {"2026-03-05T09:07", at(2026, 3, 5, 9, 7)},
        {"2026-xx-05", at(2026, 1, 5)},
        {"20a6-03-05", at(1899, 3, 5)},
        {"2026-+3-05", at(2026, 1, 5)},
        {"2026-03-05T 9:07:03", at(2026, 3, 5, 0, 7, 3)},
        {"", at(1899, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIsoDateTime(c.text), c.expected) << c.text;
}

TEST(DateUtilsTest, ParseIsoDateTimeRejectsImpossibleDatesAndTimes)
{
    for (const char* text : {"2026-13-05", "2026-02-30", "0000-01-01", "2026-03-05T25:00:00",
                             "2026-03-05T23:60:00", "2026-03-05T23:59:60"})
        EXPECT_THROW(ParseIsoDateTime(text), EConvertError) << text;
}

// Sets TZ for one test and restores it afterwards.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
    {
        // The previous TZ is remembered so that the destructor can restore it, or remove TZ if it
        // was unset.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it the old zone could stay in effect.
        tzset();
    }
    ~TimeZoneScope()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(DateUtilsTest, UnixTimeUsesTheOffsetInForceAtEachMoment)
{
    {
        TimeZoneScope zone("XST-1"); // UTC+1 all year
        EXPECT_DOUBLE_EQ(UnixTimeToLocalDateTime(0), at(1970, 1, 1, 1));
    }
    // A POSIX rule with a summer offset. It takes effect after the inner scope has put the
    // previous TZ back.
    TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2026-01-15 12:00 UTC is 13:00 in winter; 2026-07-15 12:00 UTC is 14:00 in summer.
    EXPECT_NEAR(UnixTimeToLocalDateTime(1768478400), at(2026, 1, 15, 13), 1e-9);
    EXPECT_NEAR(UnixTimeToLocalDateTime(1784116800), at(2026, 7, 15, 14), 1e-9);
    // Half a second is kept as 0.5/86400 of a day.
    EXPECT_NEAR(UnixTimeToLocalDateTime(1784116800.5), at(2026, 7, 15, 14) + 0.5 / 86400, 1e-9);
}

} // namespace
