/*
 * Tests the registry rollback handlers over an in-memory registry. The tests cover registration
 * under exact, case-sensitive names, and the XML attributes SaveToXML records for a value's
 * current state. They also cover the .reg text WriteRegFile produces for a present or missing
 * value. TearDown runs the base teardown before removing the registry, so no handler stays
 * registered for the next test.
 */
#include "engine/registry/RegistryRollbackHandlers.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

class RollbackHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry_ = std::shared_ptr<platform::IRegistry>(platform::MakeMemoryRegistry());
        platform::SetRegistryForTesting(registry_);
    }
    void TearDown() override
    {
        Korvex3RollbackHandlerBaseTeardown();
        platform::SetRegistryForTesting(nullptr);
    }

    // Returns the "<absent>" marker for a missing attribute, so a case can expect the absence of
    // an attribute just as it expects a value.
    static std::string attribute(pugi::xml_node node, const char* name)
    {
        const auto found = node.attribute(name);
        return found ? found.value() : "<absent>";
    }

    // The handler writes UTF-16LE; for ASCII text dropping the zero bytes gives the plain text.
    static std::string asciiOf(const std::string& utf16)
    {
        // The text must have an even length, and every high byte must be zero, or the test fails.
        EXPECT_EQ(utf16.size() % 2, 0U);
        std::string text;
        for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
            EXPECT_EQ(utf16[i + 1], '\0');
            text += utf16[i];
        }
        return text;
    }

    std::shared_ptr<platform::IRegistry> registry_;
};

TEST_F(RollbackHandlerTest, RegistryHandlersRegisterUnderTheirNames)
{
    // The base startup runs before the registry handlers register.
    Korvex3RollbackHandlerBaseStartup();
    Korvex3RollbackHandlerRegistryStartup();
    EXPECT_EQ(RegisteredRollbackHandlerNames(), (std::vector<std::string>{"registryKey", "registryValue"}));
    EXPECT_NE(FindRollbackHandler("registryValue"), nullptr);
    EXPECT_EQ(FindRollbackHandler("RegistryValue"), nullptr);
}

// Bitness 1 is saved as "32" and 2 as "64". A key given without a leading backslash is saved with
// one. A missing key has no data attribute. "abc" has size 8, three UTF-16 characters plus a
// terminator. The DWord 255 is saved as its raw little-endian bytes "FF000000", while dataHuman
// shows it as hex and decimal.
TEST_F(RollbackHandlerTest, SavedStateOfValues)
{
    ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser, "Software\\Tool", "Name",
                                      platform::RegValue::String("abc")));
    ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser, "Software\\Tool", "Count",
                                      platform::RegValue::DWord(255)));

    struct Case {
        const char* key;
        const char* value;
        int bitness;
        std::vector<std::pair<const char*, const char*>> expected;
    };
    const Case cases[] = {
        {"Software\\Missing", "Name", 1,
         {{"keypath", "\\Software\\Missing"}, {"bitness", "32"}, {"keyExists", "0"}, {"valueExists", "0"},
          {"data", "<absent>"}}},
        {"\\Software\\Tool", "Gone", 2, {{"bitness", "64"}, {"keyExists", "1"}, {"valueExists", "0"}}},
        {"Software\\Tool", "Name", 1,
         {{"rootkey", "HKEY_CURRENT_USER"}, {"valuename", "Name"}, {"keyExists", "1"}, {"valueExists", "1"},
          {"type", "rdString"}, {"size", "8"}, {"dataHuman", "abc"}, {"data", "abc"}}},
        {"Software\\Tool", "Count", 1,
         {{"type", "rdInteger"}, {"size", "4"}, {"data", "FF000000"}, {"dataHuman", "0x000000FF (255)"}}},
    };
    for (const auto& c : cases) {
        TKorvexRollbackHandlerRegistryValue handler(c.bitness, kHKeyCurrentUser, c.key, c.value);
        pugi::xml_document document;
        const auto element = handler.SaveToXML(document.append_child("rollback"));
        EXPECT_STREQ(element.name(), "registryValue");
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(attribute(element, name), value) << c.key << " " << c.value << " " << name;
    }
}

// A present value gives a section line and a name="data" line, each ending in CRLF. A missing
// value is written as a deletion with "=-".
TEST_F(RollbackHandlerTest, RegFileHoldsTheValueOrItsDeletion)
{
    ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser, "Software\\Tool", "Name",
                                      platform::RegValue::String("abc")));

    std::ostringstream present;
    TKorvexRollbackHandlerRegistryValue(1, kHKeyCurrentUser, "Software\\Tool", "Name").WriteRegFile(present);
    const std::string presentText = asciiOf(present.str());
    EXPECT_NE(presentText.find("[HKEY_CURRENT_USER\\Software\\Tool]\r\n"), std::string::npos) << presentText;
    EXPECT_NE(presentText.find("\"Name\"=\"abc\"\r\n"), std::string::npos) << presentText;

    std::ostringstream missing;
    TKorvexRollbackHandlerRegistryValue(2, kHKeyCurrentUser, "Software\\Tool", "Gone").WriteRegFile(missing);
    const std::string missingText = asciiOf(missing.str());
    EXPECT_NE(missingText.find("\"Gone\"=-\r\n"), std::string::npos) << missingText;
}

} // namespace
