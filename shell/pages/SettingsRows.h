#pragma once

// The settings rows shared by the maker's programs: proxy, connections, language, dark mode,
// notifications, debug information and the accessibility switches; their display texts and what
// Apply does besides writing the value.

#include "shell/pages/SettingsPage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// ---- pure tables --------------------------------------------------------------------------------

// The text an enumeration identifier is shown with and whether the value menu offers it. An
// unknown identifier is shown as itself and offered.
struct TSettingsEnumDisplay {
    std::string_view Identifier;
    const char* Text;
    bool Offered;
};
std::string EnumDisplayText(std::string_view identifier);
bool EnumValueOffered(std::string_view identifier);

// The locale name a language code is looked up with: "sr-yu" (any case, "_" or "-") is Serbian in
// Cyrillic, "sr-rs" Serbian in Latin script; any other code is passed on unchanged.
std::string MapLanguageCode(std::string_view code);

// How the language row shows CODE: "System default language" for "", else the native name and the
// name in the user's language ("Deutsch - German"), or the native name alone, or the mapped code
// when the locale data does not know it.
using LocaleNameLookup = std::function<std::string(const std::string& code)>;
std::string LanguageDisplayText(const std::string& code, const LocaleNameLookup& nativeDisplayName,
                                const LocaleNameLookup& localizedDisplayName);

// ---- what Apply does on the window --------------------------------------------------------------

// Installed by the frames form; empty members do nothing (no frames form).
struct TSettingsFormHooks {
    std::function<void(bool)> SetConnectionsVisible;
    std::function<void(bool)> SetDebugLogVisible;
    std::function<void()> ApplyStyle;
};
void SetSettingsFormHooks(TSettingsFormHooks hooks);

// The language code last chosen in the language row's menu and applied, handed once to the
// window's settings follow-up, which restarts into it when it is not the language shown; nothing
// when no language was chosen since the last call. A choice counts even when it equals the stored
// setting: the language shown may have come from the command line or the system menu.
[[nodiscard]] std::optional<std::string> TakeAppliedLanguageChoice();

// ---- the rows -----------------------------------------------------------------------------------

class TKorvexPravelTableDataRowSettingsProxyMode
    : public TKorvexPravelTableDataRowSettingsWithDropDown<TKorvexPravelProxyMode> {
public:
    using TKorvexPravelTableDataRowSettingsWithDropDown::TKorvexPravelTableDataRowSettingsWithDropDown;
    static std::int32_t GetCategory() { return kSettingsCategoryNetwork; }
    std::string GetCaption() const override;
    TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode>& GetSetting() const override;
    std::string GetDisplayText(const std::string& AValue) const override { return EnumDisplayText(AValue); }
    bool IncludeValue(const std::string& AValue) const override { return EnumValueOffered(AValue); }
};

class TKorvexPravelTableDataRowSettingsAlwaysShowConnections : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryPrivacy; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
    void ApplyPending() override;
};

class TKorvexPravelTableDataRowSettingsLanguage : public TKorvexPravelTableDataRowSettingsWithDropDownFromList {
public:
    using TKorvexPravelTableDataRowSettingsWithDropDownFromList::TKorvexPravelTableDataRowSettingsWithDropDownFromList;
    static std::int32_t GetCategory() { return kSettingsCategoryUserInterface; }
    std::string GetCaption() const override;
    TKorvexPravelSettingStringListValue& GetSetting() const override;
    std::string GetDisplayText(const std::string& AValue) const override;
    void LoadPending() override;
    void ApplyPending() override;

protected:
    void TakeValue(std::int32_t ATag, const std::string& AValue) override;

private:
    bool Chosen_ = false;
};

class TKorvexPravelTableDataRowSettingsDarkMode
    : public TKorvexPravelTableDataRowSettingsWithDropDown<TKorvexPravelDarkMode> {
public:
    using TKorvexPravelTableDataRowSettingsWithDropDown::TKorvexPravelTableDataRowSettingsWithDropDown;
    static std::int32_t GetCategory() { return kSettingsCategoryUserInterface; }
    std::string GetCaption() const override;
    TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode>& GetSetting() const override;
    std::string GetDisplayText(const std::string& AValue) const override { return EnumDisplayText(AValue); }
    bool IncludeValue(const std::string& AValue) const override { return EnumValueOffered(AValue); }
    void MenuItemClick(QAction* ASender) override;
    void ApplyPending() override;
};

class TKorvexPravelTableDataRowSettingsShowNotifications : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryUserInterface; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
};

class TKorvexPravelTableDataRowSettingsShowDebugLog : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryUserInterface; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
    void ApplyPending() override;
};

class TKorvexPravelTableDataRowSettingsUseDyslexicFont : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryAccessibility; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
};

class TKorvexPravelTableDataRowSettingsUseSpeechAPI : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryAccessibility; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
};

class TKorvexPravelTableDataRowSettingsShowMainMenu : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryAccessibility; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
};
