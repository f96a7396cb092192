// Behaviour every registry store shares, run against the in-memory store and the file-backed one.

#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::IRegistry;
using platform::RegDeleteResult;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

namespace {

// The name becomes the suffix of each generated test name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, and fileBacked picks which factory open() calls.
struct StoreKind {
    const char* name;
    bool fileBacked;
};

class RegistryTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // Each test gets its own fixture object, so every test starts from a new store and, for the
    // file store, from files in its own temporary folder.
    void SetUp() override { store = open(); }

    // Each call to the memory factory gives a separate, empty store, so a second memory object
    // would not see earlier writes. Each file store instead opens the same two files in dir, so a
    // later object reads what an earlier one wrote.
    std::unique_ptr<IRegistry> open() const
    {
        if (!GetParam().fileBacked)
            return platform::MakeMemoryRegistry();
        return platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
    }

    // The store as a fresh reader sees it: for the file store a new object reading the files.
    IRegistry& reader()
    {
        // For the file store, a second object is opened and replaces any earlier one in second. A
        // reference from an earlier call therefore dangles once reader() is called again, so each
        // reference must be used before the next call.
        if (GetParam().fileBacked) {
            second = open();
            return *second;
        }
        // The memory store can only be checked through the object that wrote it.
        return *store;
    }

    // Declared before store and second, so it is destroyed after them and the files outlive the
    // stores that use them.
    testsupport::TempDir dir;
    std::unique_ptr<IRegistry> store;
    std::unique_ptr<IRegistry> second;
};

// Sets only the type and the byte payload and leaves the other fields at their defaults. This lets
// the tests build types such as None or ResourceList, which they make without a named factory.
RegValue rawValue(RegType type, std::vector<std::uint8_t> bytes)
{
    RegValue value;
    value.type = type;
    value.bytes = std::move(bytes);
    return value;
}

// Like rawValue but fills the text field, which is used here for ExpandString and Link.
RegValue textValue(RegType type, std::string text)
{
    RegValue value;
    value.type = type;
    value.text = std::move(text);
    return value;
}

// Like rawValue but fills the number field, which is used here for DWordBigEndian.
RegValue numberValue(RegType type, std::uint64_t number)
{
    RegValue value;
    value.type = type;
    value.number = number;
    return value;
}

} // namespace

// Every value is written through store and read back through reader(). For the file store this
// checks that each type and payload survives a save and a fresh load; for the memory store it
// checks storage alone.
TEST_P(RegistryTest, EveryValueTypeRoundTrips)
{
    // The cases cover awkward content: quotes, backslashes and a tab in text, an empty string, an
    // all-ones DWord, a QWord above 32 bits, bytes at both ends of the byte range, an empty binary
    // value and a multi-string with an empty middle entry.
    const std::vector<std::pair<std::string, RegValue>> cases = {
        {"String", RegValue::String("Grüße \"quoted\" \\ back\tslash")},
        {"Empty", RegValue::String("")},
        {"Expand", RegValue::ExpandString("%ProgramFiles%\\Korvex")},
        {"DWord", RegValue::DWord(0xffffffffu)},
        {"QWord", RegValue::QWord(0xfedcba9876543210ULL)},
        {"Binary", RegValue::Binary({0x00, 0x7f, 0x80, 0xff})},
        {"EmptyBinary", RegValue::Binary({})},
        {"Multi", RegValue::MultiString({"one", "", "three"})},
        {"BigEndian", numberValue(RegType::DWordBigEndian, 0x01020304u)},
        {"Link", textValue(RegType::Link, "\\Registry\\Machine\\Other")},
        {"None", rawValue(RegType::None, {1, 2})},
        {"Resources", rawValue(RegType::ResourceList, {9, 8, 7})},
    };
    // ASSERT stops the test at the first refused write, and the streamed name shows which case
    // failed.
    for (const auto& [name, value] : cases)
        ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\Types", name, value)) << name;
    // The unnamed default value is a value like any other.
    ASSERT_TRUE(store->writeValue(RegRoot::LocalMachine, "Software\\Types", "", RegValue::DWord(7)));

    IRegistry& fresh = reader();
    for (const auto& [name, value] : cases)
        EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "Software\\Types", name), value) << name;
    EXPECT_EQ(fresh.readValue(RegRoot::LocalMachine, "Software\\Types", ""), RegValue::DWord(7));
    // The default value was written only under LocalMachine, so the same key under CurrentUser
    // must have none. This shows the two hives do not share values.
    EXPECT_FALSE(fresh.readValue(RegRoot::CurrentUser, "Software\\Types", ""));
}

// A leading and trailing separator plus different letter case still name the same key. The second
// write replaces the data but not the spelling chosen by the first write.
TEST_P(RegistryTest, NamesMatchIgnoringCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "\\Software\\Pellmarsh Ltd.\\", "LogFile",
                                  RegValue::String("a")));
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "SOFTWARE\\PELLMARSH LTD.", "LOGFILE",
                                  RegValue::String("b")));

    IRegistry& fresh = reader();
    EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "software\\pellmarsh ltd.", "logfile"),
              RegValue::String("b"));
    // An empty path lists the top-level keys of the hive, and the leading separator from the first
    // write created no empty-named key.
    EXPECT_EQ(fresh.subKeyNames(RegRoot::CurrentUser, ""), std::vector<std::string>{"Software"});
    EXPECT_EQ(fresh.subKeyNames(RegRoot::CurrentUser, "software"), std::vector<std::string>{"Pellmarsh Ltd."});
    EXPECT_EQ(fresh.valueNames(RegRoot::CurrentUser, "Software\\Pellmarsh Ltd."),
              std::vector<std::string>{"LogFile"});
    // Hives are separate.
    EXPECT_FALSE(fresh.keyExists(RegRoot::LocalMachine, "Software"));
}

TEST_P(RegistryTest, ValuesListInWriteOrderAndKeysSortedIgnoringCase)
{
    // Each name is written both as a value and as a subkey of K. The expectations then fix value
    // listing to write order and subkey listing to alphabetical order.
    for (const char* name : {"zeta", "Alpha", "mid"}) {
        ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "K", name, RegValue::DWord(1)));
        ASSERT_TRUE(store->createKey(RegRoot::CurrentUser, std::string("K\\") + name));
    }
    IRegistry& fresh = reader();
    EXPECT_EQ(fresh.valueNames(RegRoot::CurrentUser, "K"), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    EXPECT_EQ(fresh.subKeyNames(RegRoot::CurrentUser, "K"), (std::vector<std::string>{"Alpha", "mid", "zeta"}));
    // A key that does not exist lists as empty rather than failing.
    EXPECT_TRUE(fresh.valueNames(RegRoot::CurrentUser, "Missing").empty());
}

TEST_P(RegistryTest, DeleteValueAndKeyReportWhatHappened)
{
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "A\\B\\C", "v", RegValue::DWord(1)));
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "A", "keep", RegValue::DWord(2)));

    // Matching ignores case. Deleting the same value again, or a value under a missing key,
    // reports NotFound, not Failed.
    EXPECT_EQ(store->deleteValue(RegRoot::CurrentUser, "a\\b\\c", "V"), RegDeleteResult::Deleted);
    EXPECT_EQ(store->deleteValue(RegRoot::CurrentUser, "A\\B\\C", "v"), RegDeleteResult::NotFound);
    EXPECT_EQ(store->deleteValue(RegRoot::CurrentUser, "No\\Such", "v"), RegDeleteResult::NotFound);
    // Removing a key's last value leaves the key itself in place.
    EXPECT_TRUE(store->keyExists(RegRoot::CurrentUser, "A\\B\\C"));

    // Deleting B removes its whole subtree, C included. The hive root cannot be deleted, and that
    // refusal is reported as Failed, not NotFound.
    EXPECT_EQ(store->deleteKey(RegRoot::CurrentUser, "a\\B"), RegDeleteResult::Deleted);
    EXPECT_EQ(store->deleteKey(RegRoot::CurrentUser, "A\\B"), RegDeleteResult::NotFound);
    EXPECT_EQ(store->deleteKey(RegRoot::CurrentUser, ""), RegDeleteResult::Failed);

    IRegistry& fresh = reader();
    EXPECT_FALSE(fresh.keyExists(RegRoot::CurrentUser, "A\\B\\C"));
    EXPECT_FALSE(fresh.keyExists(RegRoot::CurrentUser, "A\\B"));
    // A value on the parent of the deleted subtree is kept.
    EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "A", "keep"), RegValue::DWord(2));
    EXPECT_TRUE(fresh.keyExists(RegRoot::CurrentUser, ""));
}

// createKey, given a different letter case, reuses the existing S-1\Software and adds New and Deep
// below it without touching the value already stored there.
TEST_P(RegistryTest, CreateKeyMakesParentsAndKeepsExistingValues)
{
    ASSERT_TRUE(store->writeValue(RegRoot::Users, "S-1\\Software", "v", RegValue::String("x")));
    ASSERT_TRUE(store->createKey(RegRoot::Users, "s-1\\software\\New\\Deep"));
    IRegistry& fresh = reader();
    EXPECT_TRUE(fresh.keyExists(RegRoot::Users, "S-1\\Software\\New"));
    EXPECT_TRUE(fresh.keyExists(RegRoot::Users, "S-1\\Software\\New\\Deep"));
    EXPECT_EQ(fresh.readValue(RegRoot::Users, "S-1\\Software", "v"), RegValue::String("x"));
}

// Every TEST_P in RegistryTest runs twice, once per store, with names ending in /Memory and
// /Files.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryTest,
                         ::testing::Values(StoreKind {"Memory", false}, StoreKind {"Files", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// No store is involved. Each typed read succeeds only for its own type: asString takes String and
// ExpandString but not MultiString, and DWord and QWord are not read as each other in either
// direction.
TEST(RegValueTest, TypedReadsAcceptOnlyTheirOwnTypes)
{
    const RegValue text = RegValue::String("1");
    const RegValue expand = RegValue::ExpandString("%x%");
    const RegValue dword = RegValue::DWord(1);
    const RegValue qword = RegValue::QWord(1);
    const RegValue binary = RegValue::Binary({1});
    const RegValue multi = RegValue::MultiString({"1"});

    EXPECT_EQ(text.asString(), "1");
    EXPECT_EQ(expand.asString(), "%x%");
    EXPECT_EQ(dword.asDWord(), 1u);
    EXPECT_EQ(qword.asQWord(), 1u);
    EXPECT_EQ(binary.asBinary(), std::vector<std::uint8_t>{1});

    EXPECT_THROW(text.asDWord(), platform::RegistryTypeError);
    EXPECT_THROW(qword.asDWord(), platform::RegistryTypeError);
    EXPECT_THROW(dword.asQWord(), platform::RegistryTypeError);
    EXPECT_THROW(dword.asString(), platform::RegistryTypeError);
    EXPECT_THROW(multi.asString(), platform::RegistryTypeError);
    EXPECT_THROW(text.asBinary(), platform::RegistryTypeError);
}

// Key names, value names and data all carry these bytes, so the check covers names as well as
// payloads.
TEST_P(RegistryTest, TextThatIsNotUtf8IsKeptByteForByte)
{
    // File names on Linux may hold any bytes; a value holding one must come back unchanged.
    const std::string latin1 = "/home/u/caf\xe9.txt";
    const std::string cut = "half \xc3";
    const std::string overlong = "\xc0\xaf and \xed\xa0\x80";
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\K\xe9y", "n\xff", RegValue::String(latin1)));
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\K\xe9y", "lines",
                                  RegValue::MultiString({cut, overlong, "plain \xc3\xa9"})));
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\K\xe9y", "expand",
                                  textValue(RegType::ExpandString, overlong)));

    IRegistry& fresh = reader();
    // Names come back with the same bytes they were written with, and values list in write order.
    EXPECT_EQ(fresh.subKeyNames(RegRoot::CurrentUser, "Software"), std::vector<std::string> {"K\xe9y"});
    EXPECT_EQ(fresh.valueNames(RegRoot::CurrentUser, "Software\\K\xe9y"),
              (std::vector<std::string> {"n\xff", "lines", "expand"}));
    EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "Software\\K\xe9y", "n\xff"), RegValue::String(latin1));
    EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "Software\\K\xe9y", "lines"),
              RegValue::MultiString({cut, overlong, "plain \xc3\xa9"}));
    EXPECT_EQ(fresh.readValue(RegRoot::CurrentUser, "Software\\K\xe9y", "expand"),
              textValue(RegType::ExpandString, overlong));
}

TEST_P(RegistryTest, KeysNestAsDeepAsTheLimitAndNoDeeper)
{
    // Builds a path of the given number of segments, each named k; for example, pathOf(3) starts
    // from "k" and appends "\k" twice, giving "k\k\k".
    const auto pathOf = [](std::size_t parts) {
        std::string path = "k";
        for (std::size_t i = 1; i < parts; ++i)
            path += "\\k";
        return path;
    };
    // A path of exactly kMaxRegistryKeyDepth segments is the deepest the test expects to be
    // accepted.
    const std::string deepest = pathOf(platform::kMaxRegistryKeyDepth);
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, deepest, "v", RegValue::DWord(1)));
    EXPECT_EQ(reader().readValue(RegRoot::CurrentUser, deepest, "v"), RegValue::DWord(1));

    // Both one segment past the limit and a far deeper path must be refused by createKey and
    // writeValue, and must not appear to exist afterwards.
    for (const std::size_t parts : {platform::kMaxRegistryKeyDepth + 1, std::size_t {100000}}) {
        const std::string tooDeep = pathOf(parts);
        EXPECT_FALSE(store->createKey(RegRoot::CurrentUser, tooDeep)) << parts;
        EXPECT_FALSE(store->writeValue(RegRoot::CurrentUser, tooDeep, "v", RegValue::DWord(2))) << parts;
        EXPECT_FALSE(store->keyExists(RegRoot::CurrentUser, tooDeep)) << parts;
    }
    // The refused writes left the hive as it was.
    EXPECT_EQ(reader().readValue(RegRoot::CurrentUser, deepest, "v"), RegValue::DWord(1));
}
