/*
 * Tests ExportRegValues, which writes .reg text for the named values of one key to a stream. The
 * output is a blank line and a section header, then one line per name in the requested order.
 * Missing, untyped, unknown or unreadable values become comment lines. FailingRegistry forwards to
 * a memory store but can throw from keyExists, or from the nth read of a given value name. The
 * fixture installs it as the process registry, Put writes under kKey, and Export exports from the
 * current-user root.
 */
#include "engine/registry/RegistryAccess.h"
#include "engine/registry/RegistryText.h"
#include "support/ForwardingRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {

// Stored without a leading backslash, while Export asks for the same key with one.
constexpr const char* kKey = "Software\\Export";

// Builds a value of any type, including types that have no factory here, such as big-endian, link,
// resource list, none, or a number outside the enum.
RegValue Typed(RegType type, std::uint64_t number = 0, std::vector<std::uint8_t> bytes = {}, std::string text = {})
{
    RegValue value;
    value.type = type;
    value.number = number;
    value.bytes = std::move(bytes);
    value.text = std::move(text);
    return value;
}

// A memory store that fails on request, standing in for a store whose reads break.
class FailingRegistry : public testsupport::ForwardingRegistry {
public:
    bool failKeyExists = false;
    // For example, {"S", 2} lets the first read of "S" pass, throws on the second, and lets any
    // later reads pass.
    std::map<std::string, int> failOnRead; // value name -> which read of it throws (1 = first)

    bool keyExists(RegRoot root, std::string_view key) const override
    {
        if (failKeyExists)
            throw std::runtime_error("store unreadable");
        return ForwardingRegistry::keyExists(root, key);
    }
    std::optional<RegValue> readValue(RegRoot root, std::string_view key, std::string_view name) const override
    {
        const auto failing = failOnRead.find(std::string(name));
        // Only names listed in failOnRead are counted.
        if (failing != failOnRead.end() && ++reads_[failing->first] == failing->second)
            throw std::runtime_error("read failed");
        return ForwardingRegistry::readValue(root, key, name);
    }

private:
    // Mutable because readValue is const yet must count its calls.
    mutable std::map<std::string, int> reads_;
};

class RegistryExportTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryForTesting(store_); }
    void TearDown() override { platform::SetRegistryForTesting(nullptr); }

    void Put(std::string_view name, const RegValue& value)
    {
        ASSERT_TRUE(store_->writeValue(RegRoot::CurrentUser, kKey, name, value));
    }

    std::string Export(const std::vector<std::string>& names, std::uint32_t flags = 0)
    {
        std::ostringstream out;
        ExportRegValues(kHKeyCurrentUser, "\\Software\\Export", names, out, flags);
        return out.str();
    }

    std::shared_ptr<FailingRegistry> store_ = std::make_shared<FailingRegistry>();
};

} // namespace

// The default value "" is written as @. Strings are escaped. An expand string becomes UTF-16 with
// a terminator, so "%A%" gives 25,00,41,00,25,00,00,00. A DWord is 8 lower-case digits, and a
// big-endian DWord puts 00,00,00,ff in big-endian order. A QWord is written little-endian. In the
// multi-string, each item has its terminator plus a final empty one.
TEST_F(RegistryExportTest, EveryValueTypeGetsItsRegLine)
{
    Put("", RegValue::String("default text"));
    Put("Str", RegValue::String("C:\\Path \"q\""));
    Put("Exp", RegValue::ExpandString("%A%"));
    Put("Num", RegValue::DWord(255));
    Put("Big", Typed(RegType::DWordBigEndian, 255));
    Put("Q", RegValue::QWord(0x0102030405060708ull));
    Put("Multi", RegValue::MultiString({"a", "b"}));
    Put("Bin", RegValue::Binary({0x01, 0xab}));
    Put("Link", Typed(RegType::Link, 0, {}, "x"));
    Put("Res", Typed(RegType::ResourceList, 0, {0x01}));
    Put("Nothing", Typed(RegType::None));
    Put("Weird", Typed(static_cast<RegType>(99)));

    const std::string expected = "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
                                 "@=\"default text\"\r\n"
                                 "\"Str\"=\"C:\\\\Path \\\"q\\\"\"\r\n"
                                 "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                 "\"Num\"=dword:000000ff\r\n"
                                 "\"Big\"=hex(5):00,00,00,ff\r\n"
                                 "\"Q\"=hex(b):08,07,06,05,04,03,02,01\r\n"
                                 "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                                 "\"Bin\"=hex:01,ab\r\n"
                                 "\"Link\"=hex(6):78,00,00,00\r\n"
                                 "\"Res\"=hex(8):01\r\n"
                                 "// the type of value \"Nothing\" is not set\r\n"
                                 "// the type of value \"Weird\" is unknown\r\n";
    EXPECT_EQ(Export({"", "Str", "Exp", "Num", "Big", "Q", "Multi", "Bin", "Link", "Res", "Nothing", "Weird"}),
              expected);
}

// The name part '"Bin"=hex:' takes 10 columns. After 23 pairs the line ends with ",\" and
// continues on a line indented by two spaces.
TEST_F(RegistryExportTest, LongHexListsWrapAfterTheNamePart)
{
    std::vector<std::uint8_t> bytes(30, 0xee);
    Put("Bin", RegValue::Binary(bytes));
    const std::string expected = "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
                                 "\"Bin\"=hex:ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,ee,\\\r\n"
                                 "  ee,ee,ee,ee,ee,ee,ee\r\n";
    EXPECT_EQ(Export({"Bin"}), expected);
}

// With kRegExportDeleteMissing, each missing value's comment is followed by a deletion line, which
// is "@=-" for the default value.
TEST_F(RegistryExportTest, MissingValuesAreCommentedAndOptionallyDeleted)
{
    Put("Here", RegValue::DWord(1));
    EXPECT_EQ(Export({"Gone"}),
              "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n// the value \"Gone\" does not exist\r\n");
    EXPECT_EQ(Export({"Gone", ""}, kRegExportDeleteMissing),
              "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
              "// the value \"Gone\" does not exist\r\n\"Gone\"=-\r\n"
              "// the value \"\" does not exist\r\n@=-\r\n");
}

// A key that does not exist gives no line for any of its requested values.
TEST_F(RegistryExportTest, AKeyThatDoesNotExistGivesOnlyItsSectionLine)
{
    std::ostringstream out;
    ExportRegValues(kHKeyLocalMachine, "\\Software\\Absent", {"a"}, out, 0);
    EXPECT_EQ(out.str(), "\r\n[HKEY_LOCAL_MACHINE\\Software\\Absent]\r\n");
}

// In the value line, quotes, backslashes, CR and LF in the name and data are escaped, so the
// injected section header stays inside one quoted name. The comment line escapes only CR and LF,
// which is enough to keep it on one line.
TEST_F(RegistryExportTest, ValueNamesCannotBreakOrInjectLines)
{
    const std::string hostile = "a\"b\\c\r\n[HKEY_LOCAL_MACHINE\\Evil]";
    Put(hostile, RegValue::String("v\r\n\"x\"=\"y\""));
    const std::string text = Export({hostile, hostile + "-missing"}, kRegExportDeleteMissing);
    EXPECT_EQ(text, "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
                    "\"a\\\"b\\\\c\\r\\n[HKEY_LOCAL_MACHINE\\\\Evil]\"=\"v\\r\\n\\\"x\\\"=\\\"y\\\"\"\r\n"
                    "// the value \"a\"b\\c\\r\\n[HKEY_LOCAL_MACHINE\\Evil]-missing\" does not exist\r\n"
                    "\"a\\\"b\\\\c\\r\\n[HKEY_LOCAL_MACHINE\\\\Evil]-missing\"=-\r\n");
}

// UTF-8 output keeps the name's UTF-8 bytes, while the expand-string data is always UTF-16: the
// euro sign gives ac,20 plus a terminator. The UTF-16 flag converts the whole text, CRLF and
// header included.
TEST_F(RegistryExportTest, Utf16OutputIsRealUtf16LittleEndian)
{
    Put("Gr\xc3\xbc\xc3\x9f", RegValue::ExpandString("\xe2\x82\xac"));    // "Grüß" = "€"
    const std::string wide = Export({"Gr\xc3\xbc\xc3\x9f"}, kRegExportUtf16);
    const std::string narrow = Export({"Gr\xc3\xbc\xc3\x9f"});
    EXPECT_EQ(narrow, "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n\"Gr\xc3\xbc\xc3\x9f\"=hex(2):ac,20,00,00\r\n");
    EXPECT_EQ(wide, Utf8ToUtf16Le(narrow));
    EXPECT_EQ(wide.substr(0, 8), std::string("\r\0\n\0[\0H\0", 8));
    EXPECT_NE(wide.find(std::string("G\0r\0\xfc\0\xdf\0", 8)), std::string::npos);
}

// Each failure is reported by the branch of the type it was read as, so the QWord failure is
// reported as a binary value. U fails on the first read, before any type is known, which gives the
// "creating value" message.
TEST_F(RegistryExportTest, ReadFailuresBecomeComments)
{
    Put("S", RegValue::String("s"));
    Put("E", RegValue::ExpandString("e"));
    Put("N", RegValue::DWord(1));
    Put("B", RegValue::Binary({1}));
    Put("Q", RegValue::QWord(1));
    Put("U", RegValue::DWord(2));
    // The first read finds the type, the second reads the data.
    store_->failOnRead = {{"S", 2}, {"E", 2}, {"N", 2}, {"B", 2}, {"Q", 2}, {"U", 1}};
    EXPECT_EQ(Export({"S", "E", "N", "B", "Q", "U"}),
              "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
              "// an exception occured while reading AnsiString value \"S\r\n"
              "// an exception occured while reading expand AnsiString value \"E\r\n"
              "// an exception occured while reading integer value \"N\r\n"
              "// an exception occured while reading binary value \"B\r\n"
              "// an exception occured while reading binary value \"Q\r\n"
              "// an unknown exception occured while creating value \"U\r\n");
}

// An exception from keyExists ends the section with a report of the root, the key and an empty
// value name.
TEST_F(RegistryExportTest, AFailingSectionEndsWithTheErrorReport)
{
    store_->failKeyExists = true;
    EXPECT_EQ(Export({"a"}), "\r\n[HKEY_CURRENT_USER\\Software\\Export]\r\n"
                             "\r\n// an error occured while writing:\r\n"
                             "//   RootKey: HKEY_CURRENT_USER\r\n"
                             "//   Key    : \\Software\\Export\r\n"
                             "//   Value  : \r\n");
}
