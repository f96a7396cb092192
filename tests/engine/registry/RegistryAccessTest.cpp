/*
 * Tests TMyRegistry against an in-memory store that the fixture installs as the process registry.
 * The tests cover how bitness sets the access flags and view, and how keys open from the root or
 * relative to the open key. They also cover the type, size and display text of each value type,
 * and how typed reads throw on a wrong type or a missing value. A last test converts UTF-8 to
 * UTF-16LE.
 */
#include "engine/registry/RegistryAccess.h"

#include <gtest/gtest.h>

#include <memory>

using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

// SetUp installs a fresh memory store and TearDown removes it, so the global hook does not carry
// values from one test into the next.
class RegistryBaseTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryForTesting(store_); }
    void TearDown() override { platform::SetRegistryForTesting(nullptr); }

    std::shared_ptr<platform::IRegistry> store_ = platform::MakeMemoryRegistry();
};

TEST_F(RegistryBaseTest, BitnessSelectsTheViewFlags)
{
    TMyRegistry registry;
    // The default is 32 bits. Switching to 64 adds the 0x100 bit to the access mask and changes
    // View from 1 to 2.
    EXPECT_EQ(registry.Bitness(), 32);
    EXPECT_EQ(registry.Access(), 0xF003Fu);
    registry.SetBitness(64);
    EXPECT_EQ(registry.Access(), 0xF013Fu);
    EXPECT_EQ(registry.View(), 2);
    registry.SetBitness(32);
    EXPECT_EQ(registry.Access(), 0xF003Fu);
    EXPECT_EQ(registry.View(), 1);
    try {
        registry.SetBitness(16);
        ADD_FAILURE() << "16 bits accepted";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Windows Registry only supported with 32 or 64 bits!");
    }
    // A rejected bitness throws and keeps the previous setting.
    EXPECT_EQ(registry.Bitness(), 32);
}

// A path with a leading backslash opens from the root, and one without it opens below the current
// key. A failed open leaves no current key. OpenKey creates a missing key only when its second
// argument is true.
TEST_F(RegistryBaseTest, KeysOpenFromTheRootOrFromTheOpenKey)
{
    ASSERT_TRUE(store_->createKey(RegRoot::CurrentUser, "Software\\Vendor\\Sub"));
    TMyRegistry registry(kHKeyCurrentUser);
    EXPECT_FALSE(registry.OpenKeyQuery("\\Software\\Missing"));
    EXPECT_FALSE(registry.HasCurrentKey());
    ASSERT_TRUE(registry.OpenKeyQuery("\\Software\\Vendor"));
    ASSERT_TRUE(registry.OpenKeyQuery("Sub"));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Vendor\\Sub");
    ASSERT_TRUE(registry.OpenKeyQuery("\\Software"));
    EXPECT_EQ(registry.CurrentPath(), "Software");

    EXPECT_FALSE(registry.OpenKey("\\Software\\New", false));
    EXPECT_TRUE(registry.OpenKey("\\Software\\New", true));
    EXPECT_TRUE(store_->keyExists(RegRoot::CurrentUser, "Software\\New"));

    // With the performance data root, no key opens, not even the root itself and not even when
    // creation is asked for.
    TMyRegistry notKept(kHKeyPerformanceData);
    EXPECT_FALSE(notKept.OpenKeyQuery("\\"));
    EXPECT_FALSE(notKept.OpenKey("\\Software", true));
}

// Sizes are counted in UTF-16 with terminators. "h\xc3\xa9" is two characters plus a terminator,
// so 6 bytes, and "%X%" gives 8. The multi-string {"", "b", "c"} takes 1 + 2 + 2 characters plus a
// final terminator, which is 12 bytes. Its text joins the items with blanks, so the empty first
// item gives a leading blank. 0x01020304 is 16909060.
TEST_F(RegistryBaseTest, DataInfoAndTextsPerValueType)
{
    RegValue big;
    big.type = RegType::DWordBigEndian;
    big.number = 0x01020304;
    struct Case {
        const char* name;
        RegValue value;
        TMyRegDataType type;
        std::uint32_t size;
        const char* text;
    };
    const Case cases[] = {
        {"s", RegValue::String("h\xc3\xa9"), TMyRegDataType::rdString, 6, "h\xc3\xa9"},
        {"e", RegValue::ExpandString("%X%"), TMyRegDataType::rdExpandString, 8, "%X%"},
        {"d", RegValue::DWord(255), TMyRegDataType::rdInteger, 4, "0x000000FF (255)"},
        {"be", big, TMyRegDataType::rdBigEndianInteger, 4, "0x01020304 (16909060)"},
        {"q", RegValue::QWord(1), TMyRegDataType::rdInt64, 8, "0x0000000000000001 (1)"},
        {"m", RegValue::MultiString({"", "b", "c"}), TMyRegDataType::rdMultiString, 12, " b c"},
        {"b", RegValue::Binary({0x01, 0xab, 0x00}), TMyRegDataType::rdBinary, 3, "01 AB"},
        {"empty", RegValue::Binary({}), TMyRegDataType::rdBinary, 0, ""},
    };
    TMyRegistry registry(kHKeyCurrentUser);
    for (const auto& c : cases)
        ASSERT_TRUE(store_->writeValue(RegRoot::CurrentUser, "Software\\T", c.name, c.value));
    ASSERT_TRUE(registry.OpenKeyQuery("\\Software\\T"));
    for (const auto& c : cases) {
        const auto info = registry.GetDataInfo(c.name);
        ASSERT_TRUE(info.has_value()) << c.name;
        EXPECT_EQ(info->RegData, c.type) << c.name;
        EXPECT_EQ(info->DataType, static_cast<std::uint32_t>(c.value.type)) << c.name;
        EXPECT_EQ(info->DataSize, c.size) << c.name;
        EXPECT_EQ(registry.ReadValueAsText(c.name), c.text) << c.name;
    }
    EXPECT_FALSE(registry.GetDataInfo("absent").has_value());
    EXPECT_EQ(registry.ReadValueAsText("absent"), "");
    EXPECT_EQ(MyRegDataTypeName(TMyRegDataType::rdString), "rdString");
    // A Windows type number with no mapping gives rdUnknown.
    EXPECT_EQ(MyRegDataTypeFromWindowsType(12), TMyRegDataType::rdUnknown);
}

TEST_F(RegistryBaseTest, TypedReadsRefuseOtherTypesAndMissingValues)
{
    ASSERT_TRUE(store_->writeValue(RegRoot::CurrentUser, "K", "n", RegValue::DWord(7)));
    ASSERT_TRUE(store_->writeValue(RegRoot::CurrentUser, "K", "s", RegValue::String("x")));
    TMyRegistry registry(kHKeyCurrentUser);
    ASSERT_TRUE(registry.OpenKeyQuery("\\K"));
    EXPECT_EQ(registry.ReadInteger("n"), 7u);
    EXPECT_EQ(registry.ReadString("s"), "x");
    // Raw data is the stored UTF-16 form with its terminator, so "x" reads back as 4 bytes.
    EXPECT_EQ(registry.ReadRawData("s"), std::string("x\0\0\0", 4));
    EXPECT_THROW(registry.ReadString("n"), platform::RegistryTypeError);
    EXPECT_THROW(registry.ReadInteger("s"), platform::RegistryTypeError);
    EXPECT_THROW(registry.ReadBigEndianInteger("n"), platform::RegistryTypeError);
    EXPECT_THROW(registry.ReadInt64("n"), platform::RegistryTypeError);
    EXPECT_THROW(registry.ReadBinaryData("s"), platform::RegistryTypeError);
    // A wrong type throws RegistryTypeError, while a missing value throws ERegistryException.
    EXPECT_THROW(registry.ReadInteger("absent"), ERegistryException);
    EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"n", "s"}));
}

// Bad input never throws: each invalid or truncated byte becomes U+FFFD, written as fd,ff. The
// overlong "\xc0\x80" gives two of them. No terminator is added, and U+1F600 becomes the surrogate
// pair D83D DE00.
TEST(RegistryTypesTest, Utf8BecomesUtf16LittleEndian)
{
    EXPECT_EQ(Utf8ToUtf16Le("A"), std::string("A\0", 2));
    EXPECT_EQ(Utf8ToUtf16Le("\xc3\xa9"), std::string("\xe9\0", 2));
    EXPECT_EQ(Utf8ToUtf16Le("\xe2\x82\xac"), std::string("\xac\x20", 2));
    EXPECT_EQ(Utf8ToUtf16Le("\xf0\x9f\x98\x80"), std::string("\x3d\xd8\x00\xde", 4)); // surrogate pair
    EXPECT_EQ(Utf8ToUtf16Le("\xff"), std::string("\xfd\xff", 2));
    EXPECT_EQ(Utf8ToUtf16Le("\xc3"), std::string("\xfd\xff", 2));
    EXPECT_EQ(Utf8ToUtf16Le("\xc0\x80"), std::string("\xfd\xff\xfd\xff", 4)); // overlong
}
