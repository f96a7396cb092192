/*
 * Tests the registry text helpers. They turn root-key handles into names and back, split a full
 * path into root, key and value, and escape strings for .reg lines. They also write hex lists that
 * wrap like regedit, and show numbers in hex and decimal.
 */
#include "engine/registry/RegistryText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

// Each handle has a long name and a short name, and both parse back. Parsing is exact: lower-case
// forms, "HKU" and the empty string give 0. An unknown handle prints as an unsigned decimal, so
// 0x80000007 gives "2147483655".
TEST(RegistryTextTest, RootKeyNamesBothWays)
{
    struct Case {
        TRootKey handle;
        const char* longName;
        const char* shortName;
    };
    const Case cases[] = {
        {0x80000000, "HKEY_CLASSES_ROOT", "HKCR"},     {0x80000001, "HKEY_CURRENT_USER", "HKCU"},
        {0x80000002, "HKEY_LOCAL_MACHINE", "HKLM"},    {0x80000003, "HKEY_USERS", "HKUS"},
        {0x80000004, "HKEY_PERFORMANCE_DATA", "HKPD"}, {0x80000005, "HKEY_CURRENT_CONFIG", "HKCC"},
        {0x80000006, "HKEY_DYN_DATA", "HKDD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RootKeyToName(c.handle), c.longName);
        EXPECT_EQ(RootKeyFromName(c.longName), c.handle);
        EXPECT_EQ(RootKeyFromName(c.shortName), c.handle);
    }
    EXPECT_EQ(RootKeyToName(0x80000007), "2147483655");
    EXPECT_EQ(RootKeyToName(0), "0");
    EXPECT_EQ(RootKeyFromName("hkcu"), 0u);
    EXPECT_EQ(RootKeyFromName("hkey_current_user"), 0u);
    EXPECT_EQ(RootKeyFromName("HKU"), 0u);
    EXPECT_EQ(RootKeyFromName(""), 0u);
}

// The value name is the text after the last backslash, and the key path keeps its trailing
// backslash. A lone "@" means the default value "", but "@x" stays as it is. A trailing backslash
// makes the value name "\\", and the key loses that backslash. An unknown root gives 0, but the
// rest is still split.
TEST(RegistryTextTest, SplitRegistryPathSeparatesRootKeyAndValue)
{
    struct Case {
        const char* fullPath;
        TRootKey root;
        const char* keyPath;
        const char* valueName;
    };
    const Case cases[] = {
        {"HKEY_CURRENT_USER\\Software\\paint.net\\File/DialogDirectory", kHKeyCurrentUser, "Software\\paint.net\\",
         "File/DialogDirectory"},
        {"HKCU\\Software\\X\\@", kHKeyCurrentUser, "Software\\X\\", ""},
        {"HKLM\\Software\\X\\@x", kHKeyLocalMachine, "Software\\X\\", "@x"},
        {"HKEY_USERS\\Software", kHKeyUsers, "Software\\", ""},
        {"HKEY_USERS\\", kHKeyUsers, "\\", ""},
        {"HKEY_CURRENT_USER\\Software\\X\\", kHKeyCurrentUser, "Software\\X", "\\"},
        {"HKEY_CURRENT_USER\\\\", kHKeyCurrentUser, "", "\\"},
        {"HKEY_CURRENT_USER", 0, "\\", ""},
        {"", 0, "\\", ""},
        {"Nowhere\\Software\\V", 0, "Software\\", "V"},
    };
    for (const auto& c : cases) {
        const auto split = SplitRegistryPath(c.fullPath);
        EXPECT_EQ(split.RootKey, c.root) << c.fullPath;
        EXPECT_EQ(split.KeyPath, c.keyPath) << c.fullPath;
        EXPECT_EQ(split.ValueName, c.valueName) << c.fullPath;
    }
}

// Backslash, quote, CR and LF are escaped, so no string can end its quoted field or its line.
TEST(RegistryTextTest, EscapeRegStringKeepsEveryTextOnItsLine)
{
    EXPECT_EQ(EscapeRegString("C:\\Temp \"x\""), "C:\\\\Temp \\\"x\\\"");
    EXPECT_EQ(EscapeRegString("a\r\nb"), "a\\r\\nb");
    EXPECT_EQ(EscapeRegString("plain"), "plain");
}

TEST(RegistryTextTest, BinaryToRegHexWrapsLongListsLikeRegedit)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>(i);
    // "\"Bin\"=hex:" is 10 characters: 23 pairs pass column 76, then 25 per continuation line.
    const std::string expected =
        "00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
        "  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27";
    EXPECT_EQ(BinaryToRegHex(bytes, 10, false), expected);

    EXPECT_EQ(BinaryToRegHex("", 10, false), "");
    EXPECT_EQ(BinaryToRegHex("\xab\x01"s, 0, false), "ab,01");
    // With the last argument true, a zero byte follows each byte. Starting at column 0, 26 pairs
    // reach column 78, so the 27th pair of the 14 characters wraps.
    EXPECT_EQ(BinaryToRegHex("ab"s, 0, true), "61,00,62,00");
    EXPECT_EQ(BinaryToRegHex(std::string(14, 'a'), 0, true),
              "61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,61,00,\\\r\n  61,00");
}

// The list has 23 pairs, each comma-separated with none after the last, so it is 23 * 3 - 1 = 68
// characters long. It gets no continuation because no pair follows.
TEST(RegistryTextTest, ListEndingExactlyAtTheWrapHasNoDanglingContinuation)
{
    // Starting at column 10, the 23rd pair passes column 76.
    const std::string hex = BinaryToRegHex(std::string(23, '\x11'), 10, false);
    EXPECT_EQ(hex.find('\\'), std::string::npos);
    EXPECT_EQ(hex.back(), '1');
    EXPECT_EQ(hex.size(), 23u * 3 - 1);
}

TEST(RegistryTextTest, NumbersAreDisplayedInHexAndDecimal)
{
    // "0x" is followed by 8 or 16 upper-case digits, then the decimal value in parentheses.
    EXPECT_EQ(DWordToHexDisplay(255), "0x000000FF (255)");
    EXPECT_EQ(DWordToHexDisplay(0xFFFFFFFF), "0xFFFFFFFF (4294967295)");
    EXPECT_EQ(QWordToHexDisplay(0x100000000ull), "0x0000000100000000 (4294967296)");
}
