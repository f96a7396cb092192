/*
 * Tests how the program picks and applies its interface language. IsValidLanguageCode gates every
 * code. SystemLanguageFromEnvironment reads the locale variables through an injected lookup.
 * ChooseLanguage prefers a valid command-line code, then the setting, then the system language,
 * then en-us, and logs each step. LoadPackageTranslations loads Package.<code>.po catalogues for a
 * language and its fallback into the shared translator. InitializeLanguage joins choice, hooks,
 * branding and catalogue loading. The file fixture resets the logger, translator, hooks,
 * arguments, branding and program file name around each test, because these are process-wide and
 * would otherwise carry from one test to the next.
 */
#include "foundation/language/LanguageChoice.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/Branding.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/program/RuntimeNames.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// Unknown names give an empty string, so to the code under test a missing variable and an empty
// one look alike.
EnvironmentLookup environmentOf(std::map<std::string, std::string> values)
{
    return [values](const char* name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
}

// Accepted codes are two or three letters, then parts after a single _ or -. Refused codes include
// four letters, a separator that is empty, doubled or leading, path characters, spaces, an
// encoding suffix, non-ASCII letters, a trailing newline and a nine-digit part.
TEST(Korvex3LanguageTest, LanguageCodesMustHaveTheSafeShape)
{
    for (const char* good : {"de", "fil", "de_DE", "en-us", "pt_br", "zh_Hant_TW", "sr-Latn-RS", "de_DE_1996"})
        EXPECT_TRUE(IsValidLanguageCode(good)) << good;
    for (const char* bad : {"", "d", "deut", "de_", "de__DE", "_de", "../de", "de/x", "de DE", "de_123456789", "d1",
                            "de.UTF-8", "d\xC3\xA9", "de_DE\n"})
        EXPECT_FALSE(IsValidLanguageCode(bad)) << bad;
}

// LC_ALL beats LC_MESSAGES, which beats LANG. An empty value counts as unset. The encoding and
// @modifier are cut off, and C, C.UTF-8 and POSIX give no language even when a later variable
// names one.
TEST(Korvex3LanguageTest, SystemLanguageComesFromTheLocaleVariables)
{
    struct {
        std::map<std::string, std::string> environment;
        const char* languageCountry;
        const char* language;
    } const cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE", "de"},
        {{{"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "de_DE"}}, "sr_RS", "sr"},
        {{{"LC_ALL", "fr_CA.ISO-8859-1@euro"}, {"LC_MESSAGES", "de_DE"}}, "fr_CA", "fr"},
        {{{"LC_ALL", ""}, {"LANG", "it"}}, "it", "it"},
        {{{"LANG", "C"}}, "", ""},
        {{{"LANG", "C.UTF-8"}}, "", ""},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, "", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        const TSystemLanguage system = SystemLanguageFromEnvironment(environmentOf(c.environment));
        EXPECT_EQ(system.LanguageCountry, c.languageCountry);
        EXPECT_EQ(system.Language, c.language);
    }
}

// Command-line codes come after /lang, -l, --lang or --LANG, and the last valid one wins. A - in a
// chosen code becomes _, so fr-ca gives fr_ca, while the en-us default keeps its hyphen. An option
// with no value after it is ignored, so -l fr --lang still gives fr.
TEST(Korvex3LanguageTest, ChoiceFollowsSettingSystemCommandLineAndDefault)
{
    const TSystemLanguage german{"de_DE", "de"};
    const TSystemLanguage none{};
    struct {
        const char* setting;
        TSystemLanguage system;
        Strings parameters;
        const char* language;
        std::int32_t source;
    } const cases[] = {
        {"", german, {}, "de_DE", kLanguageSourceSystem},
        {"", german, {"/lang", "fr-ca"}, "fr_ca", kLanguageSourceCommandLine},
        {"", german, {"-l", "de", "--lang", "it"}, "it", kLanguageSourceCommandLine},
        {"", german, {"--LANG", "pl", "x"}, "pl", kLanguageSourceCommandLine},
        {"", german, {"--LANG"}, "de_DE", kLanguageSourceSystem},
        {"", german, {"-l", "fr", "--lang"}, "fr", kLanguageSourceCommandLine},
        {"", german, {"-LANG", "fr"}, "de_DE", kLanguageSourceSystem},
        {"", german, {"--Lang", "fr"}, "de_DE", kLanguageSourceSystem},
        {"", none, {}, "en-us", kLanguageSourceDefault},
        {"pt-br", german, {}, "pt_br", kLanguageSourceSettings},
        {"pt-br", german, {"-l", "nl"}, "nl", kLanguageSourceCommandLine},
        // Codes that are not valid count as not given.
        {"../../etc/x", german, {}, "de_DE", kLanguageSourceSystem},
        {"", TSystemLanguage{"x/y", "x"}, {}, "en-us", kLanguageSourceDefault},
        {"pt-br", german, {"--lang", "../../x"}, "pt_br", kLanguageSourceSettings},
        {"", german, {"-l", "fr", "-l", "de DE"}, "fr", kLanguageSourceCommandLine},
        {"", none, {"--lang", ""}, "en-us", kLanguageSourceDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting '" << c.setting << "', system '" << c.system.LanguageCountry
                                        << "', " << testing::PrintToString(c.parameters));
        const TLanguageChoice choice = ChooseLanguage(c.setting, c.system, c.parameters);
        EXPECT_EQ(choice.Language, c.language);
        EXPECT_EQ(choice.Source, c.source);
    }
}

// Marks error lines with "! " and others with "i ", the same markers the captured debug output
// uses.
std::vector<std::string> logTexts(const TLanguageChoice& choice)
{
    std::vector<std::string> texts;
    for (const auto& line : choice.Log)
        texts.push_back((line.IsError ? "! " : "i ") + line.Text);
    return texts;
}

// Each choice first logs the setting and the detected language, even when empty. It then adds a
// line when the command line or the default decides. An invalid code is logged as an error in
// place of its usual line. When the system language wins, as in the third case, nothing follows
// the detected line.
TEST(Korvex3LanguageTest, ChoiceWritesItsDebugLines)
{
    EXPECT_EQ(logTexts(ChooseLanguage("", TSystemLanguage{"de_DE", "de"}, {"/lang", "fr-ca"})),
              (Strings{"i Language from settings: ", "i Detected language: de_DE",
                       "i Language from command lin parmaeter: fr_ca"}));
    EXPECT_EQ(logTexts(ChooseLanguage("", TSystemLanguage{}, {})),
              (Strings{"i Language from settings: ", "i Detected language: ",
                       "i Falling back to default language: en-us"}));
    EXPECT_EQ(logTexts(ChooseLanguage("x/../y", TSystemLanguage{"de_DE", "de"}, {"-l", "a b"})),
              (Strings{"! Ignoring language code from settings that is not valid: x/../y",
                       "i Detected language: de_DE",
                       "! Ignoring language code from the command line that is not valid: a b"}));
}

// Drops the region after _ or -, so fil_PH gives fil, and gives an empty string when there is no
// region.
TEST(Korvex3LanguageTest, FallbackIsTheLanguageWithoutItsRegion)
{
    EXPECT_EQ(FallbackLanguageFor("de_DE"), "de");
    EXPECT_EQ(FallbackLanguageFor("en-us"), "en");
    EXPECT_EQ(FallbackLanguageFor("fil_PH"), "fil");
    EXPECT_EQ(FallbackLanguageFor("de"), "");
}

// Captures debug lines without their time prefix.
class Korvex3LanguageFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDebugLogger();
        Korvex3Translator().Clear();
        // Keeps only what follows the first "] ", so expected lines need no time stamp.
        sink_ = TDebugLogHandlerRegistration::Text(
            [this](const std::string& line) { lines_.push_back(line.substr(line.find("] ") + 2)); });
    }

    void TearDown() override
    {
        // Undoes every process-wide change a test can make, so the next test starts from the
        // defaults.
        sink_.Reset();
        Korvex3Translator().Clear();
        SetLanguageHooks({});
        SetProcessArguments({});
        ResetKorvex3Branding();
        Korvex3LanguageTeardown();
        platform::SetProgramFileNameForTesting("");
    }

    std::string localeFolder() const { return dir_.path().string() + "/locale/"; }
    void writeCatalogue(const std::string& name, const std::string& context, const std::string& text)
    {
        // Writes a one-entry catalogue that translates English under context as text, so a lookup
        // shows which file served it.
        dir_.writeFile("locale/" + name, "msgctxt \"" + context + "\"\nmsgid \"English\"\nmsgstr \"" + text + "\"\n");
    }

    testsupport::TempDir dir_;
    Strings lines_;
    TDebugLogHandlerRegistration sink_;
};

// Expected results: both catalogues give turOK, and the language's catalogue alone gives
// turNoFBLang. The fallback's catalogue alone, no catalogue, or one that fails to parse gives
// turNoLang, and an empty package name gives turEmptyParam.
TEST_F(Korvex3LanguageFilesTest, PackageOutcomesFollowWhichCataloguesExist)
{
    writeCatalogue("Both.de_DE.po", "both", "de_DE");
    writeCatalogue("Both.de.po", "both", "de");
    writeCatalogue("LangOnly.de_DE.po", "langonly", "de_DE");
    writeCatalogue("FallbackOnly.de.po", "fallbackonly", "de");
    // A msgid without msgstr fails to parse. The failure is logged with the file and line before
    // the package's own result line.
    dir_.writeFile("locale/Broken.de_DE.po", "msgid \"x\"\n");

    const auto results = LoadPackageTranslations({"Both", "LangOnly", "FallbackOnly", "None", "", "Broken"},
                                                 localeFolder(), "de_DE", "de");

    EXPECT_EQ(results, (std::vector<TTranslateUnitResult>{
                           TTranslateUnitResult::turOK, TTranslateUnitResult::turNoFBLang,
                           TTranslateUnitResult::turNoLang, TTranslateUnitResult::turNoLang,
                           TTranslateUnitResult::turEmptyParam, TTranslateUnitResult::turNoLang}));
    const std::string f = localeFolder();
    EXPECT_EQ(lines_, (Strings{
                          "i Loaded package translation for " + f + "Both.%s.po (de_DE): turOK",
                          "i Loaded package translation for " + f + "LangOnly.%s.po (de_DE): turNoFBLang",
                          "! Unable to load package translation for " + f + "FallbackOnly.%s.po (de_DE): turNoLang",
                          "! Unable to load package translation for " + f + "None.%s.po (de_DE): turNoLang",
                          "! Unable to load package translation for " + f + ".%s.po (de_DE): turEmptyParam",
                          "! Unable to read translation catalogue " + f + "Broken.de_DE.po: line 1: msgid without msgstr",
                          "! Unable to load package translation for " + f + "Broken.%s.po (de_DE): turNoLang",
                      }));
    // The language's catalogue wins over the fallback; a fallback-only catalogue still translates.
    EXPECT_EQ(Korvex3Translator().Translate("both", "English"), "de_DE");
    EXPECT_EQ(Korvex3Translator().Translate("langonly", "English"), "de_DE");
    EXPECT_EQ(Korvex3Translator().Translate("fallbackonly", "English"), "de");
}

// English is the language the texts are written in: a missing catalogue is no fault there, in any
// territory, while a broken one still is.
TEST_F(Korvex3LanguageFilesTest, EnglishNeedsNoCatalogue)
{
    dir_.writeFile("locale/Broken.en.po", "msgid \"x\"\n");
    // English counts in any letter case and region: en, en_IE and EN-us all do. The result is
    // still turNoLang, but it is logged as information rather than as an error.
    for (const char* language : {"en", "en_IE", "EN-us"}) {
        lines_.clear();
        const auto results = LoadPackageTranslations({"None"}, localeFolder(), language, "en");
        EXPECT_EQ(results, std::vector<TTranslateUnitResult>{TTranslateUnitResult::turNoLang});
        EXPECT_EQ(lines_, Strings{"i No package translation needed for " + localeFolder() + "None.%s.po (" +
                                  std::string(language) + ")"});
    }
    lines_.clear();
    (void)LoadPackageTranslations({"Broken"}, localeFolder(), "en", "");
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front().substr(0, 2), "! ");
    // Only English codes count; a three-letter eng does not.
    EXPECT_FALSE(IsProgramsOwnLanguage("de"));
    EXPECT_FALSE(IsProgramsOwnLanguage("eng"));
}

TEST_F(Korvex3LanguageFilesTest, InitializeLanguageSetsTheLanguageAndLoadsTheProgramCatalogue)
{
    // The program file name gives the program catalogue's name and the locale folder beside it
    // that the toolkit hook receives.
    platform::SetProgramFileNameForTesting(dir_.file("Korvex3Shredder"));
    writeCatalogue("Korvex3Shredder.fr.po", "program", "fr");
    writeCatalogue("Korvex3FramesStrings.fr_CA.po", "frames", "fr_CA");
    SetProcessArguments({"-dyslexic"});

    Strings calls;
    TLanguageHooks hooks;
    // The stored setting fr-CA beats LANG de_DE and is normalised to fr_CA.
    hooks.StoredLanguage = [] { return std::string("fr-CA"); };
    hooks.SetToolkitLanguage = [&](const std::string& language, const std::string& folder) {
        calls.push_back("toolkit " + language + " " + folder);
    };
    hooks.LoadLocaleBasedFonts = [&](const std::string& language) { calls.push_back("fonts " + language); };
    hooks.UseDyslexicFonts = [&] { calls.push_back("dyslexic"); };
    SetLanguageHooks(hooks);
    Korvex3Branding().OnLanguageSet = [&](const std::string& language) {
        calls.push_back("branding " + language + " source " + std::to_string(CurrentLanguageSource()));
    };

    EXPECT_EQ(InitializeLanguage("Korvex3Shredder", environmentOf({{"LANG", "de_DE.UTF-8"}})), "fr_CA");

    EXPECT_EQ(CurrentLanguage(), "fr_CA");
    EXPECT_EQ(CurrentLanguageSource(), kLanguageSourceSettings);
    // The hooks run in this order: toolkit with the locale folder, fonts, then branding, which
    // already sees the new source. The dyslexic hook, triggered by -dyslexic, runs last.
    EXPECT_EQ(calls, (Strings{"toolkit fr_CA " + localeFolder(), "fonts fr_CA", "branding fr_CA source 0", "dyslexic"}));
    // The program catalogue exists only for fr and is found as the fallback of fr_CA. The frames
    // catalogue exists only for fr_CA.
    EXPECT_EQ(Korvex3Translator().Translate("program", "English"), "fr");
    EXPECT_EQ(Korvex3Translator().Translate("frames", "English"), "fr_CA");
    ASSERT_GE(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], "i Language from settings: fr_CA");
    EXPECT_EQ(lines_[1], "i Language set: fr_CA");
    // Three packages, loaded twice around the program's own catalogue.
    EXPECT_EQ(lines_.size(), 2u + 6u);
    // Entries 2 to 4 are the first pass over the packages and 5 to 7 the second, so entry 7
    // repeats entry 4; the count shows the program catalogue adds no line.
    EXPECT_EQ(lines_[2], "! Unable to load package translation for " + localeFolder() + "lclstrconsts.%s.po (fr_CA): turNoLang");
    EXPECT_EQ(lines_[4], "i Loaded package translation for " + localeFolder() +
                             "Korvex3FramesStrings.%s.po (fr_CA): turNoFBLang");
    EXPECT_EQ(lines_[7], lines_[4]);
}

TEST_F(Korvex3LanguageFilesTest, StartupAnswersTheVendorNameAndTeardownForgetsIt)
{
    // Startup makes the vendor name and title answer. Teardown clears them and the current
    // language too.
    Korvex3LanguageStartup();
    EXPECT_EQ(RuntimeVendorName(), "Pellmarsh Ltd.");
    EXPECT_EQ(ApplicationTitle(), "Korvex Ferrox");
    SetCurrentLanguage("de", kLanguageSourceCommandLine);
    Korvex3LanguageTeardown();
    EXPECT_EQ(RuntimeVendorName(), "");
    EXPECT_EQ(ApplicationTitle(), "");
    EXPECT_EQ(CurrentLanguage(), "");
}

} // namespace
