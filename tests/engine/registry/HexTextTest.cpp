/*
 * Tests the hex text helpers: single digits, two-digit bytes in both cases, and 32-bit and 64-bit
 * numbers zero-padded to 8 and 16 digits. StringToHex joins byte pairs with a separator and drops
 * one trailing zero byte.
 */
#include "engine/registry/HexText.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(HexTextTest, ByteAndNumberDigits)
{
    EXPECT_EQ(HexDigit(0x3C), 'C');
    EXPECT_EQ(ByteToHex(0xAB), "AB");
    EXPECT_EQ(ByteToHexLower(0xAB), "ab");
    EXPECT_EQ(ByteToHex(0x05), "05");
    EXPECT_EQ(DWordToHex(255), "000000FF");
    EXPECT_EQ(DWordToHex(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(QWordToHex(0x0123456789ABCDEFull), "0123456789ABCDEF");
    EXPECT_EQ(QWordToHex(1), "0000000000000001");
}

TEST(HexTextTest, StringToHexWritesPairsAndDropsATrailingTerminator)
{
    struct Case {
        std::string bytes;
        const char* separator;
        bool lowerCase;
        const char* expected;
    };
    // A single trailing zero is removed, so "\x00\x00" becomes "00". A lone zero byte still prints
    // as "00".
    const Case cases[] = {
        {"", ",", false, ""},
        {"\xab", ",", true, "AB"}, // one byte is always upper case
        {"\x01\xab", ",", true, "01,ab"},
        {"\x01\xab", "", false, "01AB"},
        {"\x01\xab\x00"s, " ", false, "01 AB"},
        {"\x00\x00"s, "-", false, "00"},
        {"\x00\x01"s, "-", false, "00-01"},
        {"\x00"s, "-", false, "00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToHex(c.bytes, c.separator, c.lowerCase), c.expected) << c.expected;
}

// The spaced form is StringToHex with a blank separator, and it applies the same rule about the
// trailing zero.
TEST(HexTextTest, SpacedFormHasNoBlankAfterTheLastPair)
{
    EXPECT_EQ(StringToHexSpaced("\x01\xab\x00"s), "01 AB");
    EXPECT_EQ(StringToHexSpaced("\xff\x10"s), "FF 10");
}
