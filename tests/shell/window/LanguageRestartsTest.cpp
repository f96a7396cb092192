/*
 * Tests the pure helpers behind language switching: finding language codes among a locale folder's
 * catalogue file names, turning codes into system-menu entries with command numbers, mapping a
 * menu command to a restart request, and deciding whether applied settings call for a restart.
 * Each test builds its own input in a temporary folder or in memory and compares the result with
 * expected values, so the tests share no state.
 */
#include "shell/window/LanguageRestarts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::string>;

TEST(SystemMenuTest, LanguageCodesComeFromTheProgramsCatalogueNames)
{
    testsupport::TempDir folder;
    // Only names with the program's prefix, a plain code and a .po or .mo ending are expected to
    // count: the other program's catalogue, the .bak copy, the odd code and README add nothing,
    // and "de" appears once though both of its files exist.
    for (const char* name : {"Korvex3Shredder.de.po", "Korvex3Shredder.de.mo", "Korvex3Shredder.pt-BR.po",
                             "Korvex3Shredder.fr.mo", "Korvex3ControlsStrings.it.po",
                             "Korvex3Shredder.de.po.bak", "Korvex3Shredder.$(x).po", "README"})
        folder.writeFile(name, "");
    // The result comes back sorted, so "pt-BR" follows "fr" whatever order the files were written
    // in.
    const std::string locale = folder.path().string() + "/";
    EXPECT_EQ(SystemMenuLanguageCodes(locale, "Korvex3Shredder"), (Codes{"de", "fr", "pt-BR"}));

    folder.writeFile("Korvex3Shredder.en.po", "");
    EXPECT_EQ(SystemMenuLanguageCodes(locale, "Korvex3Shredder"), (Codes{"de", "en", "fr", "pt-BR"}));
    // A folder that does not exist gives an empty list instead of failing.
    EXPECT_EQ(SystemMenuLanguageCodes(folder.file("missing/"), "Korvex3Shredder"), Codes{});
}

TEST(SystemMenuTest, EntriesKeepTheirIndexWhenANameIsUnknown)
{
    // An empty display name stands for a language the menu cannot name, so its entry is dropped.
    const auto names = [](const std::string& code) { return code == "xx" ? std::string() : "name of " + code; };
    const std::vector<TLanguageMenuEntry> entries = LanguageMenuEntries({"de", "xx", "fr"}, names);
    ASSERT_EQ(entries.size(), 2u);
    // The command is 111 plus the code's position: "fr" sits at position 2 and gets 113, even
    // though position 1 made no entry.
    EXPECT_EQ(entries[0].Command, 111);
    EXPECT_EQ(entries[0].Caption, "name of de");
    EXPECT_EQ(entries[1].Command, 113);
    EXPECT_EQ(entries[1].Caption, "name of fr");
}

TEST(SystemMenuTest, OnlyLanguageCommandsRestartWithTheCodeAsOneArgument)
{
    const Codes codes{"de", "fr"};
    struct Case {
        int command;
        std::optional<TRestartRequest> expected;
    };
    // With two codes only 111 and 112 map to a language; 110 and 113 fall outside the list and
    // restart nothing.
    const Case cases[] = {
        {110, std::nullopt},
        {111, TRestartRequest{{"--lang", "de", "/sysmenulangchange"}, "locale switch from sys menu"}},
        {112, TRestartRequest{{"--lang", "fr", "/sysmenulangchange"}, "locale switch from sys menu"}},
        {113, std::nullopt},
        {0xF060, std::nullopt}, // close
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemMenuLanguageRestart(c.command, codes), c.expected) << c.command;
}

TEST(SystemMenuTest, SettingsFollowUpRestartsOnlyForARealChange)
{
    const TRestartRequest language{{"/langchange"}, "language change after applying settings"};
    const TRestartRequest dyslexic{{"/dyslexicchange"}, "dyslexic change after applying settings"};
    struct Case {
        const char* name;
        TSettingsFollowUpState state;
        std::optional<TRestartRequest> expected;
    };
    // No language chosen in the settings row.
    const std::optional<std::string> none;
    // Case and the '-' or '_' separator are ignored, a language restart wins over a font one, and
    // a dyslexic switch already given suppresses the font restart.
    const Case cases[] = {
        {"unchanged", {0, "de", "de", none, false, false, false}, std::nullopt},
        {"separator and case do not count", {0, "pt_BR", "PT-br", none, false, false, false}, std::nullopt},
        {"language changed", {0, "de", "fr", none, false, false, false}, language},
        {"language wins over the font", {0, "de", "fr", none, false, true, false}, language},
        {"language from the command line", {1, "de", "fr", none, false, false, false}, std::nullopt},
        // A language chosen in the row that the window does not show restarts into it, wherever
        // the shown one came from (command line, system menu, the system); the shown one does not.
        {"chosen under --lang", {1, "de", "en", "en", false, false, false}, language},
        {"chosen under the system's language", {2, "de_DE", "en", "en", false, false, false}, language},
        {"chosen from settings", {0, "de", "en", "en", false, false, false}, language},
        {"chosen is the shown one", {1, "de", "de", "de", false, false, false}, std::nullopt},
        {"chosen without the country", {2, "de_DE", "de", "de", false, false, false}, std::nullopt},
        {"chosen in another country", {2, "de_DE", "de_AT", "de_AT", false, false, false}, language},
        {"chosen English while the default shows", {3, "en-us", "en", "en", false, false, false}, std::nullopt},
        {"font switched on", {0, "de", "de", none, false, true, false}, dyslexic},
        {"font switched off", {2, "en", "de", none, false, false, true}, dyslexic},
        {"dyslexic switch given", {0, "de", "de", none, true, false, true}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFollowUpRestart(c.state), c.expected) << c.name;
}

} // namespace
