/*
 * Tests PrintableName, which turns raw file-name bytes into escaped text on one line, and
 * NameFromPrintable, which must give the exact bytes back. The cases cover bytes that are not
 * UTF-8, control and line-break characters, characters that reorder or hide text, spaces at either
 * end, and backslashes next to escapes. They also run an exhaustive round trip over every short
 * name built from characters that meet at an escape. ParsedPrintableName reports why a text is
 * refused, and any NUL is refused. PercentDecoded and LocalFilesFromUriList turn a dropped URI
 * list into local paths as bytes, or refuse the whole list with a reason and the entry that caused
 * it.
 */
#include "foundation/NameText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The table shows when a backslash is doubled: only where it could start an escape. C:\new becomes
// C:\\new, yet Software\K stays as it is. A backslash at the end is also doubled. A space is
// escaped as \x20 only at the start or end of a name, or where every character is a space.
struct PrintableCase {
    std::string name;
    std::string shown;
};

// The names that matter: bytes that are not UTF-8, a literal U+FFFD beside them, every kind of
// line break and control character, characters that reorder or hide text, and plain text that
// must stay as it is.
const std::vector<PrintableCase> kPrintableCases = {
    {"report.txt", "report.txt"},
    {"doc-\xE9t\xE9.txt", "doc-\\xE9t\\xE9.txt"},
    {"doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt", "doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt"},
    {"lone-\x80", "lone-\\x80"},
    {"cut-\xE2\x82", "cut-\\xE2\\x82"},
    {"overlong-\xC0\xAF", "overlong-\\xC0\\xAF"},
    {"surrogate-\xED\xA0\x80", "surrogate-\\xED\\xA0\\x80"},
    {"report.txt\n[26-12-14 23:59:59] [!] stopped", "report.txt\\n[26-12-14 23:59:59] [!] stopped"},
    {"a\rb\tc", "a\\rb\\tc"},
    {"esc\x1B[31m", "esc\\x1B[31m"},
    {"nul\0x"s, "nul\\x00x"},
    {"del\x7F", "del\\x7F"},
    {"c1-\xC2\x85", "c1-\\u{0085}"},
    {"evil\xE2\x80\xAEtxt.exe", "evil\\u{202E}txt.exe"},
    {"line\xE2\x80\xA8sep", "line\\u{2028}sep"},
    {"HKEY_CURRENT_USER\\Software\\K", "HKEY_CURRENT_USER\\Software\\K"},
    {"C:\\new\\x", "C:\\\\new\\\\x"},
    {"end\\", "end\\\\"},
    {"\\x41", "\\\\x41"},
    {"a\\\n", "a\\\\\\n"},
    {"a\\\xE9", "a\\\\\\xE9"},
    {"a\\\\b", "a\\\\\\b"},
    {"   ", "\\x20\\x20\\x20"},
    {"a b  c", "a b  c"},
    {" lead and trail  ", "\\x20lead and trail\\x20\\x20"},
    {"end\\ ", "end\\\\\\x20"},
    {"nbsp\xC2\xA0.txt", "nbsp\\u{00A0}.txt"},
    {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
};

// Example: the name doc-, E9, t, E9, .txt prints each stray byte as \xE9, while a literal U+FFFD
// in the same places stays literal, so the two names never print alike.
TEST(NameTextTest, PrintableNameEscapesWhatCouldForgeOrHideALine)
{
    for (const PrintableCase& c : kPrintableCases) {
        const std::string shown = PrintableName(c.name);
        EXPECT_EQ(shown, c.shown) << "name " << testing::PrintToString(c.name);
        // This checks the escaping directly, whatever the table says: no byte below 0x20 and no
        // DEL may remain in the printed text.
        for (const char byte : shown)
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << shown;
        // No file name holds a NUL, so no text gives one back.
        EXPECT_EQ(NameFromPrintable(shown), c.name.find('\0') == std::string::npos ? std::optional(c.name) : std::nullopt)
            << shown;
    }
}

// Each pair is a name and a second name whose bytes spell what the first might be taken to print
// as. Both must print differently and both must round-trip. For example, the name a\x41 prints its
// backslash doubled, so it cannot be read back as aA.
TEST(NameTextTest, PrintableNamesOfDifferentNamesDiffer)
{
    // A bad byte and the replacement character it would become elsewhere; a backslash before a
    // character that is written as an escape, and the literal text of that escape.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a\xE9", "a\xEF\xBF\xBD"},
        {"a\\x41", "aA"},
        {"a\n", "a\\n"},
        {"a\\\n", "a\\n"},
        {"a\\\xE9", "a\\xE9"},
        {"a\\\x01", "a\\x01"},
        {"a\\\xE2\x80\xAE", "a\\u{202E}"},
        {"a\\\\\n", "a\\\\n"},
    };
    for (const auto& [first, second] : pairs) {
        EXPECT_NE(PrintableName(first), PrintableName(second)) << PrintableName(first);
        EXPECT_EQ(NameFromPrintable(PrintableName(first)), first) << PrintableName(first);
        EXPECT_EQ(NameFromPrintable(PrintableName(second)), second) << PrintableName(second);
    }
}

// Names that differ only by what a line shows as nothing or as a plain space: each pair prints
// apart, and each printed form gives its own bytes back.
TEST(NameTextTest, NamesThatDifferOnlyInvisiblyPrintApart)
{
    // Each right-hand name adds or swaps in a character that a display shows as nothing or as a
    // plain space.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"trail.txt", "trail.txt "},
        {"lead.txt", " lead.txt"},
        {"two  trail", "two  trail "},
        {"nbsp .txt", "nbsp\xC2\xA0.txt"},
        {"soft.txt", "so\xC2\xAD" "ft.txt"},
        {"en space", "en\xE2\x80\x82space"},
        {"thin space", "thin\xE2\x80\x89space"},
        {"zw.txt", "z\xE2\x80\x8Bw.txt"},
        {"nnbsp 1", "nnbsp\xE2\x80\xAF" "1"},
        {"math space", "math\xE2\x81\x9Fspace"},
        {"joiner.txt", "join\xE2\x81\xA0" "er.txt"},
        {"ideo space", "ideo\xE3\x80\x80space"},
        {"bom.txt", "\xEF\xBB\xBF" "bom.txt"},
        {"para", "para\xE2\x80\xA9"},
        {"vs.txt", "vs\xEF\xB8\x8F.txt"},
        {"tag.txt", "tag\xF3\xA0\x80\x81.txt"},
        {"blank .txt", "blank\xE2\xA0\x80.txt"},
        {"hangul .txt", "hangul\xE3\x85\xA4.txt"},
    };
    for (const auto& [plain, disguised] : pairs) {
        const std::string shownPlain = PrintableName(plain);
        const std::string shownDisguised = PrintableName(disguised);
        EXPECT_NE(shownPlain, shownDisguised) << shownPlain;
        EXPECT_EQ(NameFromPrintable(shownPlain), plain) << shownPlain;
        EXPECT_EQ(NameFromPrintable(shownDisguised), disguised) << shownDisguised;
        // Whatever tells them apart is written in plain ASCII, so no font or column hides it.
        const std::size_t differs = static_cast<std::size_t>(
            std::mismatch(shownPlain.begin(), shownPlain.end(), shownDisguised.begin(), shownDisguised.end()).second -
            shownDisguised.begin());
        // The plain form must not be a prefix of the disguised form, and the first differing
        // character must be the backslash of an escape. For example, trail.txt and trail.txt with
        // a trailing space print as trail.txt and trail.txt\x20, which first differ at index 9, a
        // backslash.
        ASSERT_LT(differs, shownDisguised.size()) << shownDisguised;
        EXPECT_EQ(shownDisguised[differs], '\\') << shownDisguised;
    }
}

// Every name of up to four characters from an alphabet of the characters that meet at an escape
// comes back from its printed form, so no two of them print alike.
TEST(NameTextTest, EveryShortNameComesBackFromItsPrintedForm)
{
    // Sixteen pieces: the backslash, the letters, braces and digit used inside escapes, a newline,
    // a control byte, single bytes that may join their neighbours into a valid character or stay
    // invalid, and multi-byte characters that are escaped or kept.
    const std::vector<std::string> alphabet = {"\\", "n", "x", "u", "{", "}", "0", "E", "\n", "\x01",
                                               "\xE9", "\xC3", "\xA9", "\xE2\x80\xAE", " ", "\xC2\xA0"};
    std::vector<std::string> names = {""};
    // Each length is built from the one before, so the four rounds check 16 + 256 + 4096 + 65536 =
    // 69904 names.
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& name : names)
            for (const std::string& character : alphabet)
                longer.push_back(name + character);
        // ASSERT_EQ ends the test at the first name that fails, instead of going on through
        // thousands of others.
        for (const std::string& name : longer)
            ASSERT_EQ(NameFromPrintable(PrintableName(name)), name) << PrintableName(name);
        names = std::move(longer);
    }
}

// Both escape forms of zero, with any number of digits, and a raw NUL are refused with an error
// naming NUL and an empty Name. An escaped 0x01 still parses to its byte.
TEST(NameTextTest, NoPrintedTextStandsForANul)
{
    for (const std::string& text : {"a\\x00b"s, "a\\u{0}"s, "a\\u{000000}"s, "a\0b"s}) {
        const TParsedName parsed = ParsedPrintableName(text);
        EXPECT_NE(parsed.Error.find("NUL"), std::string::npos) << text;
        EXPECT_EQ(parsed.Name, "") << text;
        EXPECT_EQ(NameFromPrintable(text), std::nullopt) << text;
    }
    EXPECT_EQ(ParsedPrintableName("a\\x01b").Name, "a\x01" "b");
}

TEST(NameTextTest, NameFromPrintableRefusesEscapesItNeverWrites)
{
    for (const std::string text : {"\\x4", "\\xZZ", "\\u{}", "\\u{D800}", "\\u{110000}", "\\u0041",
                                   "\\u{1234567}"})
        EXPECT_EQ(NameFromPrintable(text), std::nullopt) << text;
}

// Each %XX gives one byte, in either letter case, so %E9 gives a lone byte that is not UTF-8 and
// %2F gives a slash. A % at the end, with one digit, or with a non-hex digit makes the whole
// result nullopt.
TEST(NameTextTest, PercentDecodingGivesTheBytes)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/tmp/plain", "/tmp/plain"},
        {"/tmp/doc-%E9t%e9.txt", "/tmp/doc-\xE9t\xE9.txt"},
        {"/tmp/%EF%BF%BD", "/tmp/\xEF\xBF\xBD"},
        {"/tmp/a%0Ab", "/tmp/a\nb"},
        {"/tmp/100%25", "/tmp/100%"},
        {"/tmp/%2F", "/tmp//"},
        {"/tmp/bad%", std::nullopt},
        {"/tmp/bad%4", std::nullopt},
        {"/tmp/bad%G1", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(PercentDecoded(text), bytes) << text;
}

// Lines may end in CRLF or LF, and comment and blank lines give no path. The host may be empty,
// localhost or the name passed as the second argument, and FILE: with no host is also accepted.
// Percent escapes become raw bytes, and literal UTF-8 passes through unchanged.
TEST(NameTextTest, UriListGivesEveryLocalPathAsBytes)
{
    const TDroppedFiles dropped = LocalFilesFromUriList("# from a file manager\r\n"
                                                        "file:///tmp/doc-%E9t%E9.txt\r\n"
                                                        "file://localhost/tmp/a%0Ab\r\n"
                                                        "\r\n"
                                                        "file://box/tmp/%20%20%20\n"
                                                        "FILE:/tmp/%EF%BF%BD\n"
                                                        "file:///tmp/Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC",
                                                        "box");
    EXPECT_EQ(dropped.Error, "");
    EXPECT_EQ(dropped.Paths, (std::vector<std::string>{"/tmp/doc-\xE9t\xE9.txt", "/tmp/a\nb", "/tmp/   ",
                                                       "/tmp/\xEF\xBF\xBD", "/tmp/Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"}));
}

// One bad entry empties Paths, and the result carries Reason, the Entry that caused it, and Error
// as Reason, a colon and Entry. A raw NUL or tab counts as not UTF-8 text, while %00 is reported
// as a NUL byte.
TEST(NameTextTest, UriListIsRefusedWholeWhenOneEntryCannotBeCarried)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///tmp/a\r\nhttps://example.org/x\r\n", "not a local file"},
        {"file:///tmp/a\r\nfile://elsewhere/tmp/b\r\n", "another computer"},
        {"file:///tmp/a\r\nfile:///tmp/b%E\r\n", "broken %-escape"},
        {"file:///tmp/a%00b\r\n", "NUL byte"},
        {"file:///tmp/a\0b\r\n"s, "not UTF-8 text"},
        {"file://localhost\r\n", "not an absolute file name"},
        {"file:relative\r\n", "not an absolute file name"},
        {"file:///tmp/a?b\r\n", "not a plain file address"},
        {"file:///tmp/a#b\r\n", "not a plain file address"},
        {"file:///tmp/\xE0\x80\xAF\r\n", "not UTF-8 text"},
        {"file:///tmp/a\xE0\x9F\xBF" "b\r\n", "not UTF-8 text"},
        {"file:///tmp/a\xE9\r\n", "not UTF-8 text"},
        {"file:///tmp/a\tb\r\n", "not UTF-8 text"},
    };
    for (const auto& [list, reason] : cases) {
        const TDroppedFiles dropped = LocalFilesFromUriList(list, "box");
        EXPECT_TRUE(dropped.Paths.empty()) << list;
        EXPECT_NE(dropped.Reason.find(reason), std::string::npos) << list << " gave " << dropped.Reason;
        EXPECT_FALSE(dropped.Entry.empty()) << list;
        EXPECT_EQ(dropped.Error, dropped.Reason + ": " + dropped.Entry) << list;
    }
}

} // namespace
