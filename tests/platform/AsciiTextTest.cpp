/*
 * Checks the ASCII helpers: hex digit values, case folding and trimming. Each of them leaves bytes
 * beyond ASCII, and characters that are not letters, as they are.
 */
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AsciiTextTest, HexDigitValueTakesBothCasesAndRejectsTheRest)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // These characters sit just outside the digit and letter ranges ('/' and ':' around the
    // digits, '@' and '`' before the capital and small letters, 'g' and 'G' past f), plus NUL and
    // one byte beyond ASCII. Each one gives -1.
    for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC3'})
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<int>(c);
}

TEST(AsciiTextTest, CaseFoldingTouchesOnlyAsciiLetters)
{
    // Only 'a' changes. The bracket characters next to the letter ranges and the two-byte UTF-8
    // sequence stay as they are.
    EXPECT_EQ(AsciiUpperCase("aZ09_@[`{\xC3\xA9"), "AZ09_@[`{\xC3\xA9");
    EXPECT_EQ(AsciiLower('Q'), 'q');
    EXPECT_EQ(AsciiLower('@'), '@');
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Http", "hTTP"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("http", "https"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89")); // é and É differ beyond ASCII
    EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));               // one case step apart, not letters
}

TEST(AsciiTextTest, TrimmedWhitespaceStripsBothEndsOnly)
{
    EXPECT_EQ(TrimmedWhitespace(" \t\r\nkey = a b\r\n"), "key = a b");
    EXPECT_EQ(TrimmedWhitespace("x"), "x");
    EXPECT_EQ(TrimmedWhitespace(" \t\r\n"), "");
    EXPECT_EQ(TrimmedWhitespace(""), "");
    EXPECT_EQ(TrimmedWhitespace("\vx\f"), "\vx\f"); // only space, tab, CR and LF count
}
