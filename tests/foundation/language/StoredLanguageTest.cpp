/*
 * Checks how the chosen language is stored in and read from the registry, keyed by the program's
 * folder. Before each test the fixture puts an in-memory registry and a program path in place.
 * Afterwards it runs the language teardown and removes both, so each test starts from an empty
 * store. Startup, StoreLanguage and ReadStoredLanguage read and write a string value named after
 * the folder under one key, and storedFor reads that value back directly.
 */
#include "foundation/language/StoredLanguage.h"

#include "foundation/language/CaptionReplacers.h"
#include "platform/AppPaths.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The key that holds the language values. Each value's name is the program's folder with its
// trailing separator, such as /opt/first/ for /opt/first/Korvex3Shredder.
constexpr const char* kKey = "\\Software\\Pellmarsh Limited\\Localization\\";

class LanguageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture keeps the shared pointer so tests can read and write the same registry the
        // code under test uses.
        registry_ = std::shared_ptr<platform::IRegistry>(platform::MakeMemoryRegistry());
        platform::SetRegistryForTesting(registry_);
        platform::SetProgramFileNameForTesting("/opt/first/Korvex3Shredder");
    }
    void TearDown() override
    {
        GlimmetI18nTeardown();
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }

    // Gives nullopt when the value does not exist, so a test can tell a missing value from an
    // empty string.
    std::optional<std::string> storedFor(platform::RegRoot root, const char* key, const std::string& folder)
    {
        const auto value = registry_->readValue(root, key, folder);
        if (!value)
            return std::nullopt;
        return value->asString();
    }

    std::shared_ptr<platform::IRegistry> registry_;
};

TEST_F(LanguageStoreTest, FirstStartWithoutKeyAppliesAndWritesDefault)
{
    GlimmetI18nStartup();
    // With no key at all, startup falls back to en_IE and writes it for the current user and also
    // under the Users root.
    EXPECT_EQ(StoredLanguage(), "en_IE");
    EXPECT_EQ(storedFor(platform::RegRoot::CurrentUser, kKey, "/opt/first/"), "en_IE");
    EXPECT_EQ(storedFor(platform::RegRoot::Users, "\\S-1-5-18\\Software\\Pellmarsh Limited\\Localization\\",
                        "/opt/first/"),
              "en_IE");
}

TEST_F(LanguageStoreTest, KeyWithoutValueForThisFolderGivesEmptyLanguage)
{
    // A value for another folder makes the key exist, so startup leaves the language empty and
    // writes an empty value for this folder. The other folder's value is kept.
    ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser, kKey, "/opt/other/",
                                      platform::RegValue::String("de_DE")));
    GlimmetI18nStartup();
    EXPECT_EQ(StoredLanguage(), "");
    EXPECT_EQ(storedFor(platform::RegRoot::CurrentUser, kKey, "/opt/first/"), "");
    EXPECT_EQ(storedFor(platform::RegRoot::CurrentUser, kKey, "/opt/other/"), "de_DE");
}

TEST_F(LanguageStoreTest, FoldersKeepSeparateValuesAndNonTextReadsAsDefault)
{
    // Changing the program path changes the value name, so each folder keeps its own language.
    StoreLanguage("fr_FR");
    platform::SetProgramFileNameForTesting("/opt/second/Korvex3Shredder");
    StoreLanguage("pt_BR");
    EXPECT_EQ(ReadStoredLanguage(), "pt_BR");
    platform::SetProgramFileNameForTesting("/opt/first/Korvex3Shredder");
    EXPECT_EQ(ReadStoredLanguage(), "fr_FR");

    // A DWORD value where a string is expected reads as the default, en_IE.
    ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser, kKey, "/opt/first/",
                                      platform::RegValue::DWord(7)));
    EXPECT_EQ(ReadStoredLanguage(), "en_IE");
}

TEST_F(LanguageStoreTest, ReplacersLeaveTextUnchangedWithoutPairs)
{
    GlimmetI18nStartup();
    // With no replacement pairs loaded, the text comes back unchanged, including the <$x> marker.
    EXPECT_EQ(ApplyReplacers("Shred <$x> now"), "Shred <$x> now");
}

} // namespace
