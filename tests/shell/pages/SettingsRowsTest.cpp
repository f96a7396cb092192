/*
 * Table-driven checks of the text helpers behind settings rows. They cover what an enumeration
 * identifier shows and whether its menu offers it, how Serbian codes map to a script-specific
 * code, how a language's display text falls back, and what the locale data yields for known and
 * unknown codes. None of them needs a table or a registry.
 */
#include "shell/pages/SettingsRows.h"
#include "shell/LocaleNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingsRowTextsTest, EnumerationIdentifiersShowAndOfferAsListed)
{
    struct Case {
        const char* identifier;
        const char* text;
        bool offered;
    };
    const Case cases[] = {
        {"k3DarkModeThreatLevel", "Based on threat level", false},
        {"k3DarkModeSystemSetting", "Based on global system setting", true},
        {"k3DarkModeAlwaysOff", "Always off", true},
        {"k3DarkModeNightTime", "On during night time", false},
        {"k3DarkModeAlwaysOn", "Always on", true},
        {"k3ProxyModeSystemProxy", "Use system proxy", true},
        {"k3ProxyModeNoProxy", "Do not use a proxy", true},
        {"k3ProxyModeCustomProxy", "Use custom proxy", false},
        {"k3Unknown", "k3Unknown", true},
    };
    // An identifier with no text of its own, such as k3Unknown, shows itself and counts as
    // offered.
    for (const Case& c : cases) {
        EXPECT_EQ(EnumDisplayText(c.identifier), c.text);
        EXPECT_EQ(EnumValueOffered(c.identifier), c.offered) << c.identifier;
    }
}

TEST(SettingsRowTextsTest, SerbianCodesMapToTheirScript)
{
    // Case is ignored and - or _ both separate the parts: yu maps to Cyrillic, rs to Latin, and a
    // plain sr or a code with an extra part comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"SR_YU", "sr_cyrl_rs"}, {"sr-yu", "sr_cyrl_rs"}, {"sr-RS", "sr_latn_rs"}, {"sr_rs", "sr_latn_rs"},
        {"de", "de"},            {"pt_BR", "pt_BR"},      {"sr", "sr"},           {"sr-yu-x", "sr-yu-x"},
    };
    for (const auto& [code, mapped] : cases)
        EXPECT_EQ(MapLanguageCode(code), mapped) << code;
}

TEST(SettingsRowTextsTest, LanguageDisplayTextFallsBackStepByStep)
{
    // Stub lookups: native knows every code except xx, and localized knows only de.
    const auto native = [](const std::string& code) { return code == "xx" ? std::string() : "N(" + code + ")"; };
    const auto localized = [](const std::string& code) { return code == "de" ? "L(" + code + ")" : std::string(); };
    EXPECT_EQ(LanguageDisplayText("", native, localized), "System default language");
    // An unknown native name falls back to the code itself. A localized name is appended after a
    // dash only when there is one, and codes are mapped before lookup, so SR-YU is looked up as
    // sr_cyrl_rs.
    EXPECT_EQ(LanguageDisplayText("xx", native, localized), "xx");
    EXPECT_EQ(LanguageDisplayText("fr", native, localized), "N(fr)");
    EXPECT_EQ(LanguageDisplayText("de", native, localized), "N(de) - L(de)");
    EXPECT_EQ(LanguageDisplayText("SR-YU", native, localized), "N(sr_cyrl_rs)");
}

TEST(LocaleNamesTest, NamesComeFromTheLocaleData)
{
    // Normalizing lowercases the language, title-cases the script and uppercases the region,
    // joined by underscores.
    EXPECT_EQ(NormalizeLocaleCode("sr_cyrl_rs"), "sr_Cyrl_RS");
    EXPECT_EQ(NormalizeLocaleCode("PT-br"), "pt_BR");
    EXPECT_EQ(NativeLanguageName("de"), "Deutsch");
    EXPECT_EQ(NativeLanguageName("de_AT"), "Deutsch");
    EXPECT_EQ(NativeDisplayName("de_DE"), "Deutsch (Deutschland)");
    EXPECT_EQ(LocalizedDisplayName("de", "en"), "German");
    EXPECT_EQ(LocalizedDisplayName("pt-BR", "de"), "Portugiesisch (Brasilien)");
    EXPECT_EQ(NativeDisplayName("sr_latn_rs"), "srpski (latinica, Srbija)");
    // Empty, unknown and numeric codes are not known locales and give empty names rather than a
    // guess.
    for (const char* unknown : {"", "xx", "zz_ZZ", "1234"}) {
        EXPECT_FALSE(IsKnownLocale(unknown)) << unknown;
        EXPECT_EQ(NativeLanguageName(unknown), "") << unknown;
        EXPECT_EQ(NativeDisplayName(unknown), "") << unknown;
    }
}

} // namespace
