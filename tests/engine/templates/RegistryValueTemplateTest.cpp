#include "engine/templates/RegistryValueTemplate.h"
#include "platform/Registry.h"
#include "support/ForwardingRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::RegDeleteResult;
using platform::RegRoot;
using platform::RegValue;

// The in-memory store, except that deleting a value can be made to fail.
class FailingDeleteRegistry : public testsupport::ForwardingRegistry {
public:
    RegDeleteResult deleteValue(RegRoot r, std::string_view k, std::string_view n) override
    {
        // While failDeletes is set, the store is left untouched and Failed is returned. Otherwise
        // the call goes through to the in-memory store.
        return failDeletes ? RegDeleteResult::Failed : ForwardingRegistry::deleteValue(r, k, n);
    }

    bool failDeletes = false;
};

class RegistryTemplateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The override is installed before any value is written, so the fixture's writes, the
        // templates' lookups and the deletes all reach this one store.
        platform::SetRegistryForTesting(registry);
        for (const char* name : {"File/MostRecent/Path0", "File/MostRecent/Path1", "File/MostRecent/Thumbnail0",
                                 "File/DialogDirectory", "Other"})
            ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\paint.net", name, RegValue::String("x")));
        // The empty name is the key's unnamed value.
        ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\paint.net", "", RegValue::String("default")));
    }
    // Clearing the override keeps later tests from seeing this store.
    void TearDown() override { platform::SetRegistryForTesting(nullptr); }

    bool HasValue(std::string_view name) const
    {
        return registry->readValue(RegRoot::CurrentUser, "Software\\paint.net", name).has_value();
    }

    std::shared_ptr<FailingDeleteRegistry> registry = std::make_shared<FailingDeleteRegistry>();
};

TEST_F(RegistryTemplateTest, ListsMatchingValuesAsItems)
{
    TFerroxRegistryDeleteValueTemplate paint("Paint", "Paint-Id", "User", false);
    // "<wc>" marks a wildcard pattern. It matches Path0 and Path1 but not Thumbnail0.
    paint.AddEntry(kHKeyCurrentUser, "\\Software\\paint.net\\", "<wc>File/MostRecent/Path*");
    // A plain name matches whatever its case: the lowercase entry lists the stored
    // "File/DialogDirectory".
    paint.AddEntry(kHKeyCurrentUser, "\\Software\\paint.net\\", "file/dialogdirectory");
    // A missing key, the DynData root and root 0 add no items, so the total stays 3.
    paint.AddEntry(kHKeyCurrentUser, "\\Software\\Missing\\", "<wc>*");
    paint.AddEntry(kHKeyDynData, "\\Software\\paint.net\\", "<wc>*");
    paint.AddEntry(0, "\\Software\\paint.net\\", "<wc>*");
    paint.Populate();

    // The order of the two wildcard matches is not fixed, so they are sorted first. Entry order
    // still holds: the dialog-directory value comes third.
    auto firstTwo = std::vector<std::string>(paint.Items.begin(), paint.Items.begin() + std::min<std::size_t>(2, paint.Items.size()));
    std::sort(firstTwo.begin(), firstTwo.end());
    ASSERT_EQ(paint.Items.size(), 3u);
    EXPECT_EQ(firstTwo, (std::vector<std::string>{"regdeletevalue://HKEY_CURRENT_USER\\Software\\paint.net\\File/MostRecent/Path0",
                                                  "regdeletevalue://HKEY_CURRENT_USER\\Software\\paint.net\\File/MostRecent/Path1"}));
    EXPECT_EQ(paint.Items[2], "regdeletevalue://HKEY_CURRENT_USER\\Software\\paint.net\\File/DialogDirectory");
    EXPECT_EQ(paint.GetCount(), 3);
}

TEST_F(RegistryTemplateTest, UnnamedValueIsWrittenAsAtAndDeleted)
{
    TFerroxRegistryDeleteValueTemplate paint("Paint", "Paint-Id", "User", false);
    // A key with no surrounding backslashes is accepted too.
    paint.AddEntry(kHKeyCurrentUser, "Software\\paint.net", "");
    paint.Populate();
    ASSERT_EQ(paint.Items, std::vector<std::string>{"regdeletevalue://HKEY_CURRENT_USER\\Software\\paint.net\\@"});

    EXPECT_TRUE(DeleteRegistryValueItem(paint.Items[0]));
    EXPECT_FALSE(HasValue(""));
    EXPECT_TRUE(HasValue("Other"));
}

TEST_F(RegistryTemplateTest, ValueCountsAsDoneOnlyWhenDeletedOrAlreadyGone)
{
    const std::string item = "HKEY_CURRENT_USER\\Software\\paint.net\\Other";
    registry->failDeletes = true;
    // A failed delete is not done, and the value stays.
    EXPECT_FALSE(DeleteRegistryValueItem(item));
    EXPECT_TRUE(HasValue("Other"));

    registry->failDeletes = false;
    EXPECT_TRUE(DeleteRegistryValueItem(item));
    EXPECT_FALSE(HasValue("Other"));
    EXPECT_TRUE(DeleteRegistryValueItem("regdeletevalue://" + item)) << "already gone";

    // A missing key fails, unlike a missing value. An unknown root name, an empty value name after
    // a trailing backslash, and an item without any backslash fail as well.
    EXPECT_FALSE(DeleteRegistryValueItem("HKEY_CURRENT_USER\\Software\\Missing\\Other"));
    EXPECT_FALSE(DeleteRegistryValueItem("HKEY_NOWHERE\\Software\\paint.net\\Other"));
    EXPECT_TRUE(HasValue("File/DialogDirectory"));
    EXPECT_TRUE(DeleteRegistryValueItem("HKCU\\Software\\paint.net\\File/DialogDirectory")) << "short root name";
    EXPECT_FALSE(HasValue("File/DialogDirectory"));
    EXPECT_FALSE(DeleteRegistryValueItem("HKEY_CURRENT_USER\\Software\\paint.net\\"));
    EXPECT_FALSE(DeleteRegistryValueItem("no backslash"));
}

TEST_F(RegistryTemplateTest, ValueAtTheTopOfAHiveIsTheOneDeleted)
{
    // A key named like the value must keep its own unnamed value.
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "", "Recent", RegValue::String("top")));
    // "HKEY_CURRENT_USER\Recent" must be read as the value Recent at the top of the hive, never as
    // the unnamed value of the key Recent.
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Recent", "", RegValue::String("kept")));
    TFerroxRegistryDeleteValueTemplate top("Top", "Top-Id", "User", false);
    // The key "\" is the hive itself.
    top.AddEntry(kHKeyCurrentUser, "\\", "Recent");
    top.Populate();
    ASSERT_EQ(top.Items.size(), 1u);

    EXPECT_TRUE(DeleteRegistryValueItem(top.Items[0]));
    EXPECT_FALSE(registry->readValue(RegRoot::CurrentUser, "", "Recent").has_value());
    EXPECT_TRUE(registry->readValue(RegRoot::CurrentUser, "Recent", "").has_value());
}

// A value whose name contains a backslash, or is the literal "@", is left out of the list, so
// deleting the listed items touches only the unnamed value.
TEST_F(RegistryTemplateTest, ValueNamesTheItemCannotSayAreNotListed)
{
    // Read back, "X\a\b" would name the value "b" of the key X\a, and "X\@" the unnamed value.
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\X", "a\\b", RegValue::String("listed?")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\X", "@", RegValue::String("listed?")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\X", "", RegValue::String("default")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, "Software\\X\\a", "b", RegValue::String("other key")));
    TFerroxRegistryDeleteValueTemplate all("All", "All-Id", "User", false);
    all.AddEntry(kHKeyCurrentUser, "\\Software\\X\\", "<wc>*");
    all.Populate();
    EXPECT_EQ(all.Items, std::vector<std::string>{"regdeletevalue://HKEY_CURRENT_USER\\Software\\X\\@"});

    for (const std::string& item : all.Items)
        EXPECT_TRUE(DeleteRegistryValueItem(item));
    EXPECT_FALSE(registry->readValue(RegRoot::CurrentUser, "Software\\X", "").has_value());
    EXPECT_TRUE(registry->readValue(RegRoot::CurrentUser, "Software\\X\\a", "b").has_value());
    EXPECT_TRUE(registry->readValue(RegRoot::CurrentUser, "Software\\X", "@").has_value());
}

TEST(RegistryValueItemTest, KeyPathIsEnclosedInBackslashes)
{
    // Backslashes around the key are neither doubled nor required: one always separates root, key
    // and name.
    EXPECT_EQ(FormatRegistryValueItem(kHKeyUsers, "S-1\\Software\\X", "Name"),
              "regdeletevalue://HKEY_USERS\\S-1\\Software\\X\\Name");
    EXPECT_EQ(FormatRegistryValueItem(kHKeyLocalMachine, "\\Software\\X\\", ""),
              "regdeletevalue://HKEY_LOCAL_MACHINE\\Software\\X\\@");
}

} // namespace
