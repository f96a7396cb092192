/*
 * Decides the interface language and loads its translation catalogues. ChooseLanguage only weighs
 * the stored setting, the environment's locale and the command line, and returns the result with
 * the debug lines to write. InitializeLanguage gathers those inputs through the installed hooks,
 * hands the result to the toolkit, loads package and program catalogues (fallback language first)
 * into the shared translator, and only then records the current language. The module's state sits
 * in one static struct behind one mutex, and no hook is ever called while it is held.
 */
#include "foundation/language/LanguageChoice.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "foundation/logging/DebugLog.h"
#include "foundation/program/Branding.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/program/RuntimeNames.h"
#include "platform/AppPaths.h"

namespace {

// Used only when no source yields a valid code; unlike every other source it is not rewritten by
// withUnderscores, so it keeps its hyphen.
constexpr std::string_view kDefaultLanguage = "en-us";

struct LanguageState {
    std::mutex lock;
    std::string language;
    std::int32_t source = kLanguageSourceDefault;
    std::string applicationTitle;
    TLanguageHooks hooks;
};

LanguageState& state()
{
    static LanguageState current;
    return current;
}

TLanguageHooks hooks()
{
    // Returns a copy so callers run the hooks after the lock is released; a hook that called back
    // into this module would otherwise block on the non-recursive mutex.
    std::lock_guard lock(state().lock);
    return state().hooks;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '_' || c == '-'; }

std::string withUnderscores(std::string_view code)
{
    std::string out(code);
    for (char& c : out) {
        if (c == '-')
            c = '_';
    }
    return out;
}

std::string stripCodesetAndModifier(std::string_view locale)
{
    // Cuts at the first "." or "@": "de_DE.UTF-8" and "de_DE@euro" both give "de_DE"; with
    // neither, the whole string stays.
    return std::string(locale.substr(0, locale.find_first_of(".@")));
}

// Appends the information line, or an error line when a non-empty code is not acceptable; answers
// the code when it may be used.
bool acceptCode(TLanguageChoice& choice, std::string_view origin, const std::string& code, std::string_view lineFormat)
{
    // An empty code counts as acceptable and still writes its information line; the caller then
    // assigns "", which leaves the choice to the next source.
    if (!code.empty() && !IsValidLanguageCode(code)) {
        choice.Log.push_back({true, fmt::format("Ignoring language code from {} that is not valid: {}", origin, code)});
        return false;
    }
    choice.Log.push_back({false, fmt::format(fmt::runtime(lineFormat), code)});
    return true;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Adds the catalogue to the translations; answers whether it could be used.
bool translateFrom(const std::string& path)
{
    // A missing catalogue answers false without a log line; only one that exists but fails to read
    // is logged.
    if (!fileExists(path))
        return false;
    std::string error;
    const auto catalogue = PoCatalogue::LoadFromFile(path, &error);
    if (!catalogue) {
        DebugLogger().LogError(fmt::format("Unable to read translation catalogue {}: {}", path, error), kDebugLevelError);
        return false;
    }
    Korvex3Translator().Add(*catalogue);
    return true;
}

std::string catalogueName(const std::string& localeFolder, std::string_view package, std::string_view code)
{
    return fmt::format("{}{}.{}.po", localeFolder, package, code);
}

TTranslateUnitResult translatePackage(const std::string& localeFolder, const std::string& package,
                                      const std::string& language, const std::string& fallbackLanguage)
{
    if (package.empty() || localeFolder.empty())
        return TTranslateUnitResult::turEmptyParam;
    // The fallback catalogue is added before the language's own one, so the specific language
    // reaches the translator last.
    const bool fallbackUsed =
        !fallbackLanguage.empty() && translateFrom(catalogueName(localeFolder, package, fallbackLanguage));
    const bool languageUsed = !language.empty() && translateFrom(catalogueName(localeFolder, package, language));
    // Without the language's own catalogue the result is turNoLang even if the fallback loaded;
    // with it, a missing or absent fallback gives turNoFBLang, so "de" (no fallback) yields at
    // best turNoFBLang.
    if (!languageUsed)
        return TTranslateUnitResult::turNoLang;
    return fallbackUsed ? TTranslateUnitResult::turOK : TTranslateUnitResult::turNoFBLang;
}

} // namespace

std::string CurrentLanguage()
{
    std::lock_guard lock(state().lock);
    return state().language;
}

std::int32_t CurrentLanguageSource()
{
    std::lock_guard lock(state().lock);
    return state().source;
}

void SetCurrentLanguage(std::string language, std::int32_t source)
{
    std::lock_guard lock(state().lock);
    state().language = std::move(language);
    state().source = source;
}

TSystemLanguage SystemLanguageFromEnvironment(const EnvironmentLookup& lookup)
{
    // The first variable that is set decides, even when it names no language: LC_ALL=C hides a
    // LANG of "de_DE".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = lookup(name);
        if (value.empty())
            continue;
        const std::string locale = stripCodesetAndModifier(value);
        if (locale.empty() || locale == "C" || locale == "POSIX")
            return {};
        return {locale, locale.substr(0, locale.find_first_of("_-"))};
    }
    return {};
}

TSystemLanguage SystemLanguage() { return SystemLanguageFromEnvironment(platform::EnvironmentVariable); }

bool IsValidLanguageCode(std::string_view code)
{
    std::size_t i = 0;
    // Trace: "de_DE" reads "de" (two letters), then "_" and the part "DE" (two), and passes;
    // "german", "de_" and "de.UTF-8" fail.
    while (i < code.size() && isAsciiLetter(code[i]))
        ++i;
    if (i < 2 || i > 3)
        return false;
    while (i < code.size()) {
        if (!isSeparator(code[i]))
            return false;
        // PARTSTART lies past the separator, so two separators in a row leave an empty part and
        // fail.
        const std::size_t partStart = ++i;
        while (i < code.size() && (isAsciiLetter(code[i]) || isAsciiDigit(code[i])))
            ++i;
        const std::size_t partLength = i - partStart;
        if (partLength < 1 || partLength > 8)
            return false;
    }
    return true;
}

std::string FallbackLanguageFor(std::string_view language)
{
    // Cut at the first "_" or "-": "pt_BR" falls back to "pt", "zh-Hant-TW" to "zh".
    const auto separator = language.find_first_of("_-");
    if (separator == std::string_view::npos)
        return {};
    return std::string(language.substr(0, separator));
}

TLanguageChoice ChooseLanguage(std::string_view storedSetting, const TSystemLanguage& system,
                               const std::vector<std::string>& parameters)
{
    TLanguageChoice choice;
    const std::string fromSettings = withUnderscores(storedSetting);
    if (acceptCode(choice, "settings", fromSettings, "Language from settings: {}"))
        choice.Language = fromSettings;
    // Marked Settings even when the setting was empty or refused; the later steps overwrite the
    // mark whenever they run.
    choice.Source = kLanguageSourceSettings;

    // The system is asked only when the setting gave nothing usable; its mark stays even if the
    // system also gives nothing, until the default step replaces it.
    if (choice.Language.empty()) {
        const std::string detected = withUnderscores(system.LanguageCountry);
        if (acceptCode(choice, "the system", detected, "Detected language: {}"))
            choice.Language = detected;
        choice.Source = kLanguageSourceSystem;
    }

    // I + 1 < size keeps the value in range, so a language word in last place is ignored; each
    // later valid pair overwrites the earlier one, and a refused value keeps the earlier choice.
    for (std::size_t i = 0; i + 1 < parameters.size(); ++i) {
        const std::string& word = parameters[i];
        if (word != "--LANG" && word != "-l" && word != "--lang" && word != "/lang")
            continue;
        const std::string given = withUnderscores(parameters[i + 1]);
        if (given.empty() || !acceptCode(choice, "the command line", given, "Language from command lin parmaeter: {}"))
            continue;
        choice.Language = given;
        choice.Source = kLanguageSourceCommandLine;
    }

    // Example: setting "", LANG "de_DE", command line {"-l", "fr-CA"} gives "fr_CA" from the
    // command line; without the command line it is "de_DE" from the system.
    if (choice.Language.empty()) {
        choice.Language = std::string(kDefaultLanguage);
        choice.Source = kLanguageSourceDefault;
        choice.Log.push_back({false, fmt::format("Falling back to default language: {}", choice.Language)});
    }
    return choice;
}

std::string_view TranslateUnitResultName(TTranslateUnitResult result)
{
    switch (result) {
    case TTranslateUnitResult::turOK:
        return "turOK";
    case TTranslateUnitResult::turNoLang:
        return "turNoLang";
    case TTranslateUnitResult::turNoFBLang:
        return "turNoFBLang";
    case TTranslateUnitResult::turEmptyParam:
        return "turEmptyParam";
    }
    return "?";
}

bool IsProgramsOwnLanguage(std::string_view language)
{
    const std::string_view bare = language.substr(0, language.find_first_of("_-"));
    // Only the part before the first separator counts, and it must be "en" in either case: "en_IE"
    // and "EN" pass, "eng" does not.
    return bare.size() == 2 && (bare[0] == 'e' || bare[0] == 'E') && (bare[1] == 'n' || bare[1] == 'N');
}

std::vector<TTranslateUnitResult> LoadPackageTranslations(const std::vector<std::string>& packages,
                                                          const std::string& localeFolder,
                                                          const std::string& language,
                                                          const std::string& fallbackLanguage)
{
    std::vector<TTranslateUnitResult> results;
    for (const auto& package : packages) {
        const std::string pattern = localeFolder + package + ".%s.po";
        const TTranslateUnitResult result = translatePackage(localeFolder, package, language, fallbackLanguage);
        results.push_back(result);
        // turNoFBLang still means the language's own catalogue loaded, so it is reported with the
        // successes.
        if (result == TTranslateUnitResult::turOK || result == TTranslateUnitResult::turNoFBLang) {
            DebugLogger().LogMessage(fmt::format("Loaded package translation for {} ({}): {}", pattern, language,
                                                 TranslateUnitResultName(result)),
                                     kDebugLevelError);
        } else if (result == TTranslateUnitResult::turNoLang && IsProgramsOwnLanguage(language)) {
            // The texts are written in English: no catalogue is missing.
            DebugLogger().LogMessage(fmt::format("No package translation needed for {} ({})", pattern, language),
                                     kDebugLevelInfo);
        } else {
            DebugLogger().LogError(fmt::format("Unable to load package translation for {} ({}): {}", pattern,
                                               language, TranslateUnitResultName(result)),
                                   kDebugLevelError);
        }
    }
    return results;
}

void SetLanguageHooks(TLanguageHooks replacement)
{
    std::lock_guard lock(state().lock);
    state().hooks = std::move(replacement);
}

void SetStoredLanguageQuery(std::function<std::string()> query)
{
    std::lock_guard lock(state().lock);
    state().hooks.StoredLanguage = std::move(query);
}

const std::vector<std::string>& TranslationPackages()
{
    static const std::vector<std::string> packages{"lclstrconsts", "Korvex3ControlsStrings", "Korvex3FramesStrings"};
    return packages;
}

std::string InitializeLanguage(std::string_view internalName) { return InitializeLanguage(internalName, platform::EnvironmentVariable); }

std::string InitializeLanguage(std::string_view internalName, const EnvironmentLookup& environment)
{
    // The hooks are copied once, so a SetLanguageHooks call made during start-up does not change
    // the hooks this run uses.
    const TLanguageHooks hook = hooks();
    const std::string localeFolder = platform::ProgramDataPath("locale/");
    const TSystemLanguage system = SystemLanguageFromEnvironment(environment);
    const std::string stored = hook.StoredLanguage ? hook.StoredLanguage() : std::string();

    // The command line comes from the process arguments through SwitchParameters; the lines
    // ChooseLanguage collected are written only here, errors and information at their own levels.
    const TLanguageChoice choice = ChooseLanguage(stored, system, SwitchParameters(ProcessArguments()));
    for (const auto& line : choice.Log) {
        if (line.IsError)
            DebugLogger().LogError(line.Text, kDebugLevelError);
        else
            DebugLogger().LogMessage(line.Text, kDebugLevelInfo);
    }
    const std::string& language = choice.Language;
    const std::string fallbackLanguage = FallbackLanguageFor(language);

    if (hook.SetToolkitLanguage)
        hook.SetToolkitLanguage(language, localeFolder);
    DebugLogger().LogMessage(fmt::format("Language set: {}", language), kDebugLevelInfo);

    LoadPackageTranslations(TranslationPackages(), localeFolder, language, fallbackLanguage);
    // The program's own catalogue, named after INTERNALNAME, follows the same
    // fallback-then-language order as the packages.
    if (!fallbackLanguage.empty())
        translateFrom(catalogueName(localeFolder, internalName, fallbackLanguage));
    translateFrom(catalogueName(localeFolder, internalName, language));
    LoadPackageTranslations(TranslationPackages(), localeFolder, language, fallbackLanguage);

    if (hook.LoadLocaleBasedFonts)
        hook.LoadLocaleBasedFonts(language);
    // Recorded only after every catalogue and the fonts are loaded, so whoever reads
    // CurrentLanguage finds the translations in place; the branding callback runs after that.
    SetCurrentLanguage(language, choice.Source);
    if (const auto& onLanguageSet = Korvex3Branding().OnLanguageSet)
        onLanguageSet(language);

    // The command-line switch decides first, and the stored setting is queried only when the
    // switch is absent; either way nothing happens without the UseDyslexicFonts hook.
    const bool dyslexic = HasSwitch("dyslexic") || (hook.UseDyslexicFontSetting && hook.UseDyslexicFontSetting());
    if (dyslexic && hook.UseDyslexicFonts)
        hook.UseDyslexicFonts();
    return language;
}

std::string ApplicationTitle()
{
    std::lock_guard lock(state().lock);
    return state().applicationTitle;
}

void Korvex3LanguageStartup()
{
    // The vendor-name answer goes to the runtime-names module outside this module's lock; only the
    // title is stored here.
    SetRuntimeVendorNameQuery([] { return std::string("Pellmarsh Ltd."); });
    std::lock_guard lock(state().lock);
    state().applicationTitle = "Korvex Ferrox";
}

void Korvex3LanguageTeardown()
{
    // Undoes the start-up step and also clears the translator and the chosen language; the hooks
    // stay as they were.
    SetRuntimeVendorNameQuery({});
    Korvex3Translator().Clear();
    std::lock_guard lock(state().lock);
    state().applicationTitle.clear();
    state().language.clear();
    state().source = kLanguageSourceDefault;
}
