#include "foundation/NameText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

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
    {"   ", "   "},
    {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
};

TEST(NameTextTest, PrintableNameEscapesWhatCouldForgeOrHideALine)
{
    for (const PrintableCase& c : kPrintableCases) {
        const std::string shown = PrintableName(c.name);
        EXPECT_EQ(shown, c.shown) << "name " << testing::PrintToString(c.name);
        for (const char byte : shown)
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) << shown;
        EXPECT_EQ(NameFromPrintable(shown), c.name) << shown;
    }
}

TEST(NameTextTest, PrintableNamesOfDifferentNamesDiffer)
{
    // A bad byte and the replacement character it would become elsewhere must not look alike.
    EXPECT_NE(PrintableName("a\xE9"), PrintableName("a\xEF\xBF\xBD"));
    EXPECT_NE(PrintableName("a\\x41"), PrintableName("aA"));
    EXPECT_NE(PrintableName("a\n"), PrintableName("a\\n"));
}

TEST(NameTextTest, NameFromPrintableRefusesEscapesItNeverWrites)
{
    for (const std::string text : {"\\x4", "\\xZZ", "\\u{}", "\\u{D800}", "\\u{110000}", "\\u0041",
                                   "\\u{1234567}"})
        EXPECT_EQ(NameFromPrintable(text), std::nullopt) << text;
}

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

TEST(NameTextTest, UriListGivesEveryLocalPathAsBytes)
{
    const TDroppedFiles dropped = LocalFilesFromUriList("# from a file manager\r\n"
                                                        "file:///tmp/doc-%E9t%E9.txt\r\n"
                                                        "file://localhost/tmp/a%0Ab\r\n"
                                                        "\r\n"
                                                        "file://box/tmp/%20%20%20\n"
                                                        "FILE:/tmp/%EF%BF%BD",
                                                        "box");
    EXPECT_EQ(dropped.Error, "");
    EXPECT_EQ(dropped.Paths, (std::vector<std::string>{"/tmp/doc-\xE9t\xE9.txt", "/tmp/a\nb", "/tmp/   ",
                                                       "/tmp/\xEF\xBF\xBD"}));
}

TEST(NameTextTest, UriListIsRefusedWholeWhenOneEntryCannotBeCarried)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///tmp/a\r\nhttps://example.org/x\r\n", "not a local file"},
        {"file:///tmp/a\r\nfile://elsewhere/tmp/b\r\n", "another computer"},
        {"file:///tmp/a\r\nfile:///tmp/b%E\r\n", "broken %-escape"},
        {"file:///tmp/a%00b\r\n", "not an absolute file name"},
        {"file://localhost\r\n", "not an absolute file name"},
        {"file:relative\r\n", "not an absolute file name"},
        {"file:///tmp/a?b\r\n", "not a plain file address"},
    };
    for (const auto& [list, reason] : cases) {
        const TDroppedFiles dropped = LocalFilesFromUriList(list, "box");
        EXPECT_TRUE(dropped.Paths.empty()) << list;
        EXPECT_NE(dropped.Error.find(reason), std::string::npos) << list << " gave " << dropped.Error;
    }
}

} // namespace
