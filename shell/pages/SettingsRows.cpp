/*
 * Supplies the concrete setting rows: each gives its caption and the stored setting it edits, and
 * some add a side effect after writing through hooks the form installs with SetSettingsFormHooks.
 * Enumeration identifiers get a translated display text and an offered flag from one table.
 * Languages are shown by their native and localized names. A language chosen and applied is kept
 * until TakeAppliedLanguageChoice collects it once. The hooks and the language choice are global,
 * and each is guarded by its own mutex.
 */
#include "shell/pages/SettingsRows.h"

#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/LocaleNames.h"

#include <QAction>

#include <array>
#include <cctype>
#include <mutex>
#include <utility>

namespace {

// Each entry holds an identifier, its untranslated text and whether it is offered. Identifiers not
// listed show as themselves and are offered.
constexpr std::array<TSettingsEnumDisplay, 8> kEnumDisplay{{
    {"k3DarkModeThreatLevel", "Based on threat level", false},
    {"k3DarkModeSystemSetting", "Based on global system setting", true},
    {"k3DarkModeAlwaysOff", "Always off", true},
    {"k3DarkModeNightTime", "On during night time", false},
    {"k3DarkModeAlwaysOn", "Always on", true},
    {"k3ProxyModeSystemProxy", "Use system proxy", true},
    {"k3ProxyModeNoProxy", "Do not use a proxy", true},
    {"k3ProxyModeCustomProxy", "Use custom proxy", false},
}};

std::string translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("korvex3.settings.ui", AOriginal);
}

const TSettingsEnumDisplay* findDisplay(std::string_view identifier)
{
    // A linear search in which the first matching entry wins.
    for (const TSettingsEnumDisplay& entry : kEnumDisplay)
        if (entry.Identifier == identifier)
            return &entry;
    return nullptr;
}

std::mutex hooksLock;
TSettingsFormHooks installedHooks;

// Returns a copy so the hooks are called outside the lock; a SetSettingsFormHooks call made
// meanwhile does not change the copy.
TSettingsFormHooks formHooks()
{
    std::lock_guard lock(hooksLock);
    return installedHooks;
}

std::mutex languageChoiceLock;
// Set only when a language row applies a value chosen from its menu; TakeAppliedLanguageChoice
// clears it again.
std::optional<std::string> appliedLanguageChoice;

// The language the system's own texts are in, for the second half of a language's name.
std::string userInterfaceLanguage()
{
    const TSystemLanguage system = SystemLanguage();
    // Falls back to "en" when the system reports no language.
    return system.LanguageCountry.empty() ? std::string("en") : system.LanguageCountry;
}

} // namespace

std::string EnumDisplayText(std::string_view identifier)
{
    const TSettingsEnumDisplay* entry = findDisplay(identifier);
    return entry ? translated(entry->Text) : std::string(identifier);
}

bool EnumValueOffered(std::string_view identifier)
{
    const TSettingsEnumDisplay* entry = findDisplay(identifier);
    return entry ? entry->Offered : true;
}

std::string MapLanguageCode(std::string_view code)
{
    std::string folded;
    // Folding is only used for the comparison: underscores become hyphens and letters become lower
    // case, so sr_YU, SR-yu and sr-Yu all match. Any other code is returned as given, not folded.
    for (const char c : code)
        folded += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded == "sr-yu")
        return "sr_cyrl_rs";
    if (folded == "sr-rs")
        return "sr_latn_rs";
    return std::string(code);
}

std::string LanguageDisplayText(const std::string& code, const LocaleNameLookup& nativeDisplayName,
                                const LocaleNameLookup& localizedDisplayName)
{
    // An empty code gets the translated system-default caption instead of a name lookup.
    if (code.empty())
        return translated("System default language");
    const std::string mapped = MapLanguageCode(code);
    const std::string native = nativeDisplayName(mapped);
    // A code with no native name shows as the mapped code, and one without a localized name shows
    // only the native name. Otherwise the native name, " - " and the localized name are joined.
    if (native.empty())
        return mapped;
    const std::string localized = localizedDisplayName(mapped);
    if (localized.empty())
        return native;
    return native + " - " + localized;
}

void SetSettingsFormHooks(TSettingsFormHooks hooks)
{
    std::lock_guard lock(hooksLock);
    installedHooks = std::move(hooks);
}

// ---- rows ----------------------------------------------------------------------------------------

std::string TKorvexPravelTableDataRowSettingsProxyMode::GetCaption() const { return translated("Proxy"); }

TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode>& TKorvexPravelTableDataRowSettingsProxyMode::GetSetting() const
{
    return KorvexPravelSettings().Network->ProxyMode;
}

std::string TKorvexPravelTableDataRowSettingsAlwaysShowConnections::GetCaption() const
{
    return translated("Always show connections");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsAlwaysShowConnections::GetSetting() const
{
    return KorvexPravelSettings().Network->AlwaysShowConnections;
}

void TKorvexPravelTableDataRowSettingsAlwaysShowConnections::ApplyPending()
{
    TKorvexPravelTableDataRowSettingsBoolean::ApplyPending();
    // The write comes first, and the hook gets the value read back from storage after it.
    if (const auto hooks = formHooks(); hooks.SetConnectionsVisible)
        hooks.SetConnectionsVisible(GetSetting().GetValue());
}

std::string TKorvexPravelTableDataRowSettingsLanguage::GetCaption() const { return translated("User interface language"); }

TKorvexPravelSettingStringListValue& TKorvexPravelTableDataRowSettingsLanguage::GetSetting() const
{
    return KorvexPravelSettings().UI->Language;
}

std::string TKorvexPravelTableDataRowSettingsLanguage::GetDisplayText(const std::string& AValue) const
{
    return LanguageDisplayText(
        AValue, [](const std::string& code) { return NativeDisplayName(code); },
        [](const std::string& code) { return LocalizedDisplayName(code, userInterfaceLanguage()); });
}

void TKorvexPravelTableDataRowSettingsLanguage::LoadPending()
{
    TKorvexPravelTableDataRowSettingsWithDropDownFromList::LoadPending();
    // Reloading clears the chosen mark, so only a menu choice made since the last load is
    // reported.
    Chosen_ = false;
}

void TKorvexPravelTableDataRowSettingsLanguage::TakeValue(std::int32_t ATag, const std::string& AValue)
{
    TKorvexPravelTableDataRowSettingsWithDropDownFromList::TakeValue(ATag, AValue);
    Chosen_ = true;
}

void TKorvexPravelTableDataRowSettingsLanguage::ApplyPending()
{
    TKorvexPravelTableDataRowSettingsWithDropDownFromList::ApplyPending();
    // The value is written even when nothing was chosen; only a chosen value is recorded for
    // TakeAppliedLanguageChoice.
    if (!Chosen_)
        return;
    Chosen_ = false;
    std::lock_guard lock(languageChoiceLock);
    appliedLanguageChoice = Pending;
}

std::optional<std::string> TakeAppliedLanguageChoice()
{
    std::lock_guard lock(languageChoiceLock);
    // exchange returns the value and clears it in one locked step, so each applied choice is
    // collected once.
    return std::exchange(appliedLanguageChoice, std::nullopt);
}

std::string TKorvexPravelTableDataRowSettingsDarkMode::GetCaption() const { return translated("Dark Mode"); }

TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode>& TKorvexPravelTableDataRowSettingsDarkMode::GetSetting() const
{
    return KorvexPravelSettings().UI->DarkMode;
}

void TKorvexPravelTableDataRowSettingsDarkMode::MenuItemClick(QAction* ASender)
{
    // The base stores or writes the value and refreshes the row first, so in immediate mode the
    // hook sees the new setting.
    TKorvexPravelTableDataRowSettingsWithDropDown::MenuItemClick(ASender);
    if (Deferred)
        return; // the style follows on Apply
    if (const auto hooks = formHooks(); hooks.ApplyStyle)
        hooks.ApplyStyle();
}

void TKorvexPravelTableDataRowSettingsDarkMode::ApplyPending()
{
    TKorvexPravelTableDataRowSettingsWithDropDown::ApplyPending();
    // The style is applied each time the row is applied, even when the value did not change.
    if (const auto hooks = formHooks(); hooks.ApplyStyle)
        hooks.ApplyStyle();
}

std::string TKorvexPravelTableDataRowSettingsShowNotifications::GetCaption() const
{
    return translated("Show notifications");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsShowNotifications::GetSetting() const
{
    return KorvexPravelSettings().UI->ShowNotifications;
}

std::string TKorvexPravelTableDataRowSettingsShowDebugLog::GetCaption() const { return translated("Show debug information"); }

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsShowDebugLog::GetSetting() const
{
    return KorvexPravelSettings().UI->ShowDebugLog;
}

void TKorvexPravelTableDataRowSettingsShowDebugLog::ApplyPending()
{
    TKorvexPravelTableDataRowSettingsBoolean::ApplyPending();
    // As with the connections row, the hook gets the value read back after writing.
    if (const auto hooks = formHooks(); hooks.SetDebugLogVisible)
        hooks.SetDebugLogVisible(GetSetting().GetValue());
}

std::string TKorvexPravelTableDataRowSettingsUseDyslexicFont::GetCaption() const
{
    return translated("Improve text for dyslexic users");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsUseDyslexicFont::GetSetting() const
{
    return KorvexPravelSettings().Accessibility->UseDyslexicFont;
}

std::string TKorvexPravelTableDataRowSettingsUseSpeechAPI::GetCaption() const
{
    return translated("Speak user interface elements");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsUseSpeechAPI::GetSetting() const
{
    return KorvexPravelSettings().Accessibility->UseSpeechAPI;
}

std::string TKorvexPravelTableDataRowSettingsShowMainMenu::GetCaption() const
{
    return translated("Show assistive menu on Ctrl+M");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsShowMainMenu::GetSetting() const
{
    return KorvexPravelSettings().Accessibility->ShowMainMenu;
}
