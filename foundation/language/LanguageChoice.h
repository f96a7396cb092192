#pragma once

// Choosing the user interface language at start-up and loading every translation for it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where CurrentLanguage came from.
inline constexpr std::int32_t kLanguageSourceSettings = 0;
inline constexpr std::int32_t kLanguageSourceCommandLine = 1;
inline constexpr std::int32_t kLanguageSourceSystem = 2;
inline constexpr std::int32_t kLanguageSourceDefault = 3;

// The language that was set, for example "de_DE" or "en-us", and where it came from. Written only
// by InitializeLanguage (and reset by the module's tear-down).
std::string CurrentLanguage();
std::int32_t CurrentLanguageSource();
void SetCurrentLanguage(std::string language, std::int32_t source);

// The user's language as the system reports it: a language-and-country code ("de_DE") and the
// language alone ("de"). Both are empty when the system names no language.
struct TSystemLanguage {
    std::string LanguageCountry;
    std::string Language;
};
// Answers the value of an environment variable, "" when it is not set.
using EnvironmentLookup = std::function<std::string(const char* name)>;
// The first non-empty of LC_ALL, LC_MESSAGES and LANG, without ".codeset" and "@modifier";
// "C" and "POSIX" name no language.
TSystemLanguage SystemLanguageFromEnvironment(const EnvironmentLookup& lookup);
TSystemLanguage SystemLanguage();

// Language codes name files, so only letters, digits and separators in a fixed shape are accepted:
// two or three letters, then any number of "_" or "-" parts of one to eight letters or digits.
bool IsValidLanguageCode(std::string_view code);
// The language a missing translation falls back to: the part before the first separator, or ""
// when the code has none.
std::string FallbackLanguageFor(std::string_view language);

struct TLanguageLogLine {
    bool IsError = false;
    std::string Text;
};
struct TLanguageChoice {
    std::string Language;
    std::int32_t Source = kLanguageSourceDefault;
    // The debug lines the choice writes, in order.
    std::vector<TLanguageLogLine> Log;
};
// Stored setting, then the system, then the command line (the last language word with a value
// wins), then "en-us". PARAMETERS are the command line without the program name.
TLanguageChoice ChooseLanguage(std::string_view storedSetting, const TSystemLanguage& system,
                               const std::vector<std::string>& parameters);

enum class TTranslateUnitResult : std::uint8_t { turOK, turNoLang, turNoFBLang, turEmptyParam };
std::string_view TranslateUnitResultName(TTranslateUnitResult result);

// True for English in any territory ("en", "en_IE"): the language the texts are written in, which
// needs no catalogue.
[[nodiscard]] bool IsProgramsOwnLanguage(std::string_view language);

// Loads "<localeFolder><package>.<code>.po" for the fallback language, then for the language, into
// Korvex3Translator(), writes one debug line per package and answers the outcomes in list order.
std::vector<TTranslateUnitResult> LoadPackageTranslations(const std::vector<std::string>& packages,
                                                          const std::string& localeFolder,
                                                          const std::string& language,
                                                          const std::string& fallbackLanguage);

// What the language start-up needs from modules that are wired in by the program. An empty member
// answers "" or false, or does nothing.
struct TLanguageHooks {
    // The UI section's Language setting.
    std::function<std::string()> StoredLanguage;
    // The Accessibility section's UseDyslexicFont setting.
    std::function<bool()> UseDyslexicFontSetting;
    // Hands the language to the user-interface toolkit's own translation.
    std::function<void(const std::string& language, const std::string& localeFolder)> SetToolkitLanguage;
    std::function<void(const std::string& language)> LoadLocaleBasedFonts;
    std::function<void()> UseDyslexicFonts;
};
void SetLanguageHooks(TLanguageHooks hooks);
void SetStoredLanguageQuery(std::function<std::string()> query);

// The translation packages, in loading order.
const std::vector<std::string>& TranslationPackages();

// Chooses the language, loads all translations for it and answers its code. Reads the system
// language from the environment and the command line from ProcessArguments().
std::string InitializeLanguage(std::string_view internalName);
// As above with the environment given; tests use it.
std::string InitializeLanguage(std::string_view internalName, const EnvironmentLookup& environment);

// The toolkit's application title, set by the module's start-up step.
std::string ApplicationTitle();

// Start-up step: the vendor name answers "Pellmarsh Ltd.", the application title is "Korvex Ferrox".
void Korvex3LanguageStartup();
// Removes the vendor-name answer and forgets the title, the language and the translations.
void Korvex3LanguageTeardown();
