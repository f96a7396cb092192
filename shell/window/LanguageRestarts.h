#pragma once

// The window's language restarts, apart from the window: the language entries of the system menu
// (one per translation catalogue beside the program), the restart a chosen entry asks for, and the
// settings follow-up that restarts the program when the language or the dyslexic font no longer
// matches what the running process loaded. Restarts are plain re-executions of the program with
// an argument vector; only the elevation page asks for administrator rights.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The system-menu command of the language at index i is kLanguageCommandBase + i.
inline constexpr int kLanguageCommandBase = 111;

// The codes of the catalogues APPSHORTNAME.<code>.po and .mo in LOCALEFOLDER: sorted, each once
// (ignoring case), only plain language tags.
std::vector<std::string> SystemMenuLanguageCodes(const std::string& localeFolder, const std::string& appShortName);

struct TLanguageMenuEntry {
    int Command = 0;
    std::string Caption;
};
// One entry per code whose native name is known (NATIVENAME answers "" otherwise); codes without
// a name keep their command number but get no entry.
std::vector<TLanguageMenuEntry> LanguageMenuEntries(const std::vector<std::string>& codes,
                                                    const std::function<std::string(const std::string&)>& nativeName);

struct TRestartRequest {
    std::vector<std::string> Parameters;
    std::string Reason;
    bool operator==(const TRestartRequest&) const = default;
};

// The restart of system command COMMAND, or nothing when it is not a language entry.
std::optional<TRestartRequest> SystemMenuLanguageRestart(int command, const std::vector<std::string>& codes);

// What the settings follow-up compares.
struct TSettingsFollowUpState {
    std::int32_t CurrentLanguageSource = 0; // 0: the language came from the settings
    std::string CurrentLanguage;
    std::string LanguageSetting;
    // The language a start loads for the code chosen in the settings' language row and applied
    // (its own code, or the system's for "System default language"); nothing when none was chosen.
    std::optional<std::string> ChosenLanguage;
    bool DyslexicSwitch = false; // `dyslexic` on the command line
    bool UseDyslexicFontSetting = false;
    bool DyslexicFontActive = false;
};
// The restart leaving the settings asks for, or nothing. Codes compare ignoring case with "-"
// and "_" alike. A chosen language restarts the program whatever the shown one came from, unless it
// is the shown one or its language without the country ("de" while "de_DE" is shown).
std::optional<TRestartRequest> SettingsFollowUpRestart(const TSettingsFollowUpState& state);

// The state of the running program (settings, command line, loaded language, style fonts). It takes
// the language choice the settings page handed over, so a choice counts for one follow-up only.
TSettingsFollowUpState CurrentSettingsFollowUpState();
