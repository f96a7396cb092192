/*
 * Checks how the dark-mode setting and the system theme pick the window style. The first test runs
 * a table of modes through ChooseStyle with a probe lambda that counts how often it is asked, then
 * checks that each choice maps to the matching style object. The fixture installs an in-memory
 * registry for SystemUsesDarkTheme, and TearDown clears both the registry and the portal query so
 * no later test sees them.
 */
#include "controls/style/StyleRecord.h"
#include "platform/Registry.h"
#include "shell/window/StyleChoice.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

TEST(StyleChoiceTest, DarkModeSettingPicksTheStyle)
{
    struct Case {
        TKorvexPravelDarkMode mode;
        bool systemDark;
        TStyleChoice expected;
    };
    // Only k3DarkModeSystemSetting follows the probe, with true giving Dark and false Light.
    // NightTime and the value cast from 9 both expect Default.
    const Case cases[] = {
        {k3DarkModeThreatLevel, true, TStyleChoice::Light},   {k3DarkModeSystemSetting, true, TStyleChoice::Dark},
        {k3DarkModeSystemSetting, false, TStyleChoice::Light}, {k3DarkModeAlwaysOff, true, TStyleChoice::Light},
        {k3DarkModeNightTime, true, TStyleChoice::Default},    {k3DarkModeAlwaysOn, false, TStyleChoice::Dark},
        {static_cast<TKorvexPravelDarkMode>(9), true, TStyleChoice::Default},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const auto probe = [&] {
            ++asked;
            return c.systemDark;
        };
        EXPECT_EQ(ChooseStyle(c.mode, probe), c.expected) << static_cast<int>(c.mode);
        EXPECT_EQ(asked, c.mode == k3DarkModeSystemSetting ? 1 : 0) << "the system is asked only when it decides";
    }
    // The styles are compared by address, so the choice must return the very style objects and not
    // copies.
    EXPECT_EQ(&StyleOfChoice(TStyleChoice::Dark), &DarkStyle());
    EXPECT_EQ(&StyleOfChoice(TStyleChoice::Light), &DefaultStyle());
}

class SystemThemeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryForTesting(registry_); }
    void TearDown() override
    {
        platform::SetRegistryForTesting(nullptr);
        SetPortalColorSchemeQueryForTesting({});
    }
    void store(const platform::RegValue& value)
    {
        ASSERT_TRUE(registry_->writeValue(platform::RegRoot::CurrentUser,
                                          "\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\",
                                          "AppsUseLightTheme", value));
    }
    std::shared_ptr<platform::IRegistry> registry_ = platform::MakeMemoryRegistry();
};

TEST_F(SystemThemeTest, PortalDecidesThenTheRegistryValue)
{
    struct Case {
        std::optional<std::uint32_t> portal;
        std::optional<platform::RegValue> stored;
        bool dark;
    };
    // With no portal answer, only DWord 0 reads as dark; a missing value or the string "0" reads
    // as light. A portal answer of 1 or 2 wins over the stored value either way.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, platform::RegValue::DWord(0), true},
        {std::nullopt, platform::RegValue::DWord(1), false},
        {std::nullopt, platform::RegValue::String("0"), false},
        {0u, platform::RegValue::DWord(0), true}, // no preference: the registry decides
        {1u, platform::RegValue::DWord(1), true},
        {2u, platform::RegValue::DWord(0), false},
    };
    for (const Case& c : cases) {
        // A fresh registry for each case keeps a value stored by an earlier case from deciding
        // this one.
        registry_ = platform::MakeMemoryRegistry();
        platform::SetRegistryForTesting(registry_);
        if (c.stored)
            store(*c.stored);
        SetPortalColorSchemeQueryForTesting([&c] { return c.portal; });
        EXPECT_EQ(SystemUsesDarkTheme(), c.dark)
            << (c.portal ? std::to_string(*c.portal) : "no portal") << " / "
            << (c.stored ? std::to_string(static_cast<int>(c.stored->type)) : "no value");
    }
}

} // namespace
