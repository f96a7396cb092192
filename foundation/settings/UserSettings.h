#pragma once

// The typed per-user settings of the product family. Each value knows where it is stored and
// reads and writes itself: every read goes to storage, every write is saved at once, so there is
// nothing to save on exit and nothing that can go stale. Storage is the registry below
// HKEY_CURRENT_USER, or in portable mode the ini file beside the program.
//
// Values may be read from any thread (background checks read the proxy mode). A value and its
// storage are seen and changed under one lock, which is never held across a store's sync: a read
// never waits for another thread's store to reach the device. Stores take turns.

#include "platform/Registry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TKorvexPravelDarkMode : std::uint8_t {
    k3DarkModeThreatLevel,
    k3DarkModeSystemSetting,
    k3DarkModeAlwaysOff,
    k3DarkModeNightTime,
    k3DarkModeAlwaysOn
};

enum TKorvexPravelProxyMode : std::uint8_t { k3ProxyModeSystemProxy, k3ProxyModeNoProxy, k3ProxyModeCustomProxy };

template <typename E>
struct TKorvexPravelEnumNames;

template <>
struct TKorvexPravelEnumNames<TKorvexPravelDarkMode> {
    static constexpr std::array<std::string_view, 5> Names{"k3DarkModeThreatLevel", "k3DarkModeSystemSetting",
                                                           "k3DarkModeAlwaysOff", "k3DarkModeNightTime",
                                                           "k3DarkModeAlwaysOn"};
};

template <>
struct TKorvexPravelEnumNames<TKorvexPravelProxyMode> {
    static constexpr std::array<std::string_view, 3> Names{"k3ProxyModeSystemProxy", "k3ProxyModeNoProxy",
                                                           "k3ProxyModeCustomProxy"};
};

// The product names the storage places are built from.
struct TKorvexPravelSettingsNames {
    std::string CompanyName = "Pellmarsh Ltd.";
    std::string ProductRegistryName = "Korvex 3";
    std::string CompanyShortName = "Pellmarsh";
    // Prefix of the translation files; empty means the branding record's InternalName.
    std::string InternalName;
};

class TKorvexPravelSetting {
public:
    TKorvexPravelSetting(std::string section, std::string key);
    virtual ~TKorvexPravelSetting() = default;
    TKorvexPravelSetting(const TKorvexPravelSetting&) = delete;
    TKorvexPravelSetting& operator=(const TKorvexPravelSetting&) = delete;

    // Registry subkey below the product key, or ini section.
    const std::string& Section() const { return section_; }
    // Registry value name, or ini key.
    const std::string& Key() const { return key_; }

    // Reads storage; true when a stored value was found (it is then the current value).
    [[nodiscard]] bool Load();
    // Stores the current value; false when it could not be stored (the failure is logged).
    [[nodiscard]] bool Save();

protected:
    // Both run FN under the settings lock after loading or before saving, so a value and its
    // storage are seen and changed together; the save itself runs after the lock is let go.
    [[nodiscard]] bool LoadThen(const std::function<void()>& onFound);
    [[nodiscard]] bool SaveAfter(const std::function<void()>& update);

    // Decoders return false when the stored data cannot be this value (wrong type, bad size);
    // the ini decoder falls back to the default for unreadable text, as a missing value would.
    virtual bool ReadFromRegistry(const platform::RegValue& stored) = 0;
    virtual platform::RegValue WriteToRegistry() const = 0;
    virtual bool ReadFromIni(const std::string& text) = 0;
    virtual std::string WriteToIni() const = 0;

private:
    struct Failure;
    [[nodiscard]] bool LoadFromRegistry(const std::string& keyPath, std::vector<Failure>& failures);
    [[nodiscard]] bool LoadFromIni(const std::string& fileName, std::vector<Failure>& failures);
    [[nodiscard]] bool SaveToRegistry(const std::string& keyPath, const platform::RegValue& value,
                                      std::vector<Failure>& failures);
    [[nodiscard]] bool SaveToIni(const std::string& fileName, const std::string& text, std::vector<Failure>& failures);
    std::string Context(std::string_view routine) const;

    std::string section_;
    std::string key_;
};

template <typename T>
class TKorvexPravelSettingTypedValue : public TKorvexPravelSetting {
public:
    TKorvexPravelSettingTypedValue(std::string section, std::string key, T defaultValue)
        : TKorvexPravelSetting(std::move(section), std::move(key)), value_(defaultValue), default_(defaultValue)
    {
    }

    // The stored value, or the default when there is none or it cannot be read.
    T GetValue()
    {
        T result = default_;
        // Nothing stored or unreadable: the default (the failure is logged by LoadThen).
        (void)LoadThen([&] { result = value_; });
        return result;
    }
    // Stores VALUE at once; false when it could not be stored (the failure is logged).
    [[nodiscard]] bool SetValue(T value)
    {
        return SaveAfter([&] { value_ = std::move(value); });
    }
    const T& Default() const { return default_; }

protected:
    T value_;
    const T default_;
};

// Registry: DWORD (non-zero is true). Ini: "1" or "0".
class TKorvexPravelSettingBooleanValue : public TKorvexPravelSettingTypedValue<bool> {
public:
    using TKorvexPravelSettingTypedValue::TKorvexPravelSettingTypedValue;

protected:
    bool ReadFromRegistry(const platform::RegValue& stored) override;
    platform::RegValue WriteToRegistry() const override;
    bool ReadFromIni(const std::string& text) override;
    std::string WriteToIni() const override;
};

// Registry: string value. Ini: the text.
class TKorvexPravelSettingStringValue : public TKorvexPravelSettingTypedValue<std::string> {
public:
    using TKorvexPravelSettingTypedValue::TKorvexPravelSettingTypedValue;

protected:
    bool ReadFromRegistry(const platform::RegValue& stored) override;
    platform::RegValue WriteToRegistry() const override;
    bool ReadFromIni(const std::string& text) override;
    std::string WriteToIni() const override;
};

// A string value with the list of values a user may choose from.
class TKorvexPravelSettingStringListValue : public TKorvexPravelSettingStringValue {
public:
    using TKorvexPravelSettingStringValue::TKorvexPravelSettingStringValue;

    const std::vector<std::string>& AllowedValues() const { return allowedValues_; }
    // Replaces LIST's content with the allowed values.
    void AssignValuesTo(std::vector<std::string>& list) const { list = allowedValues_; }

protected:
    std::vector<std::string> allowedValues_;
};

// The allowed values are "" (no choice) followed by the sorted language codes of the program's
// translation files, "en" always among them.
class TKorvexPravelSettingLanguageValue : public TKorvexPravelSettingStringListValue {
public:
    TKorvexPravelSettingLanguageValue(std::string section, std::string key, std::string defaultValue);
};

// Language codes offered by the translation files INTERNALNAME.<code>.po and .mo in LOCALEFOLDER,
// plus "en": sorted and without duplicates, both ignoring case. Codes that are not plain language
// tags (letters, digits, '_' and '-', starting with a letter) are left out.
std::vector<std::string> SettingsLanguageCodes(const std::string& localeFolder, std::string_view internalName);

// Registry: DWORD. Ini: decimal text.
class TKorvexPravelSettingIntegerValue : public TKorvexPravelSettingTypedValue<std::int32_t> {
public:
    using TKorvexPravelSettingTypedValue::TKorvexPravelSettingTypedValue;

protected:
    bool ReadFromRegistry(const platform::RegValue& stored) override;
    platform::RegValue WriteToRegistry() const override;
    bool ReadFromIni(const std::string& text) override;
    std::string WriteToIni() const override;
};

// Days since 30 December 1899. Registry: the 8-byte little-endian double as binary data.
// Ini: "yyyy-mm-dd hh:nn:ss" (whole seconds).
class TKorvexPravelSettingDateTimeValue : public TKorvexPravelSettingTypedValue<double> {
public:
    using TKorvexPravelSettingTypedValue::TKorvexPravelSettingTypedValue;

protected:
    bool ReadFromRegistry(const platform::RegValue& stored) override;
    platform::RegValue WriteToRegistry() const override;
    bool ReadFromIni(const std::string& text) override;
    std::string WriteToIni() const override;
};

// Registry: DWORD holding the ordinal. Ini: the ordinal in decimal. A stored number outside the
// enumeration reads as the default.
template <typename E>
class TKorvexPravelSettingEnumValue : public TKorvexPravelSettingTypedValue<E> {
public:
    using TKorvexPravelSettingTypedValue<E>::TKorvexPravelSettingTypedValue;
    static constexpr auto& Names = TKorvexPravelEnumNames<E>::Names;

    // Identifier of the stored value (reads storage).
    std::string GetValueName() { return NameOfValue(static_cast<int>(this->GetValue())); }
    // Identifier of ORDINAL without reading storage; "" outside the enumeration.
    static std::string NameOfValue(int ordinal)
    {
        if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= Names.size())
            return {};
        return std::string(Names[static_cast<std::size_t>(ordinal)]);
    }
    // Appends every identifier in ordinal order.
    static void ListValueNames(std::vector<std::string>& list)
    {
        for (std::string_view name : Names)
            list.emplace_back(name);
    }

protected:
    bool ReadFromRegistry(const platform::RegValue& stored) override;
    platform::RegValue WriteToRegistry() const override;
    bool ReadFromIni(const std::string& text) override;
    std::string WriteToIni() const override;
};

extern template class TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode>;
extern template class TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode>;

class TKorvexPravelAccessibilitySettings {
public:
    TKorvexPravelSettingBooleanValue ShowMainMenu{"Accessibility", "ShowMainMenu", false};
    TKorvexPravelSettingBooleanValue UseDyslexicFont{"Accessibility", "UseDyslexicFont", false};
    TKorvexPravelSettingBooleanValue UseSpeechAPI{"Accessibility", "UseSpeechAPI", false};
};

class TKorvexPravelQuietlampSettings {
public:
    TKorvexPravelSettingBooleanValue AutoCheck{"Quiet-lamp\\Updates", "AutoCheck", false};
    TKorvexPravelSettingStringValue NewsletterEmailAddress{"Quiet-lamp", "NewsletterEmailAddress", ""};
};

class TKorvexPravelNamewardenSettings {
public:
    // Moves the sibling's values from its old keys first (see MigrateNamewardenKeys).
    explicit TKorvexPravelNamewardenSettings(const TKorvexPravelSettingsNames& names);

    TKorvexPravelSettingStringValue AccountsEmailAddresses{"Name warden", "AccountsEmailAddresses", ""};
    TKorvexPravelSettingStringValue AccountsUsernames{"Name warden", "AccountsUsernames", ""};
    TKorvexPravelSettingStringValue AcknowledgedAccounts{"Name warden", "AcknowledgedAccounts", ""};
    TKorvexPravelSettingBooleanValue AlwaysShowConnections{"Name warden", "AlwaysShowConnections", false};
    TKorvexPravelSettingBooleanValue AutoCheck{"Name warden\\Updates", "AutoCheck", false};
    TKorvexPravelSettingDateTimeValue LastModifiedDate{"Name warden", "LastModifiedDate", 0.0};
    TKorvexPravelSettingBooleanValue ShowAckBreachNotifications{"Name warden", "ShowAckBreachNotifications", false};
    TKorvexPravelSettingBooleanValue ShowNewBreachNotifications{"Name warden", "ShowNewBreachNotifications", true};
    TKorvexPravelSettingDateTimeValue ThisModifiedDate{"Name warden", "ThisModifiedDate", 0.0};
};

class TKorvexPravelImmunizationSettings {
public:
    TKorvexPravelSettingBooleanValue AutoCheck{"Immunization\\Updates", "AutoCheck", false};
};

class TKorvexPravelNetworkSettings {
public:
    TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode> ProxyMode{"Network", "ProxyMode", k3ProxyModeNoProxy};
    TKorvexPravelSettingBooleanValue AlwaysShowConnections{"Network", "AlwaysShowConnections", false};
};

class TKorvexPravelLockfenceSettings {
public:
    TKorvexPravelSettingBooleanValue AutoCheck{"Lockfence\\Updates", "AutoCheck", false};
};

class TKorvexPravelFerroxSettings {
public:
    TKorvexPravelSettingBooleanValue AutoCheck{"Ferrox\\Updates", "AutoCheck", false};
    // The items this user has had shredded with the program over all runs; it grows when a run
    // finishes or is stopped, so a crash mid-run loses at most that run's share.
    TKorvexPravelSettingIntegerValue TotalShredded{"Ferrox", "TotalShredded", 0};
    // How many files the last stop of the shredder left partly overwritten under their own names;
    // the next start tells the user once and clears it.
    TKorvexPravelSettingIntegerValue PartlyOverwrittenAtStop{"Ferrox", "PartlyOverwrittenAtStop", 0};
    // Those files by name (each as a person reads it, tab-separated), kept until the results page
    // has shown them.
    TKorvexPravelSettingStringValue PartlyOverwrittenFiles{"Ferrox", "PartlyOverwrittenFiles", ""};
    // The folder the user last chose files from; the next file dialog opens there.
    TKorvexPravelSettingStringValue LastFileFolder{"Ferrox", "LastFileFolder", ""};
    // The folders files were last chosen from, newest first, one escaped name a line.
    TKorvexPravelSettingStringValue RecentFileFolders{"Ferrox", "RecentFileFolders", ""};
    // Whether the file dialog lists hidden files.
    TKorvexPravelSettingBooleanValue ShowHiddenFiles{"Ferrox", "ShowHiddenFiles", false};
};

class TKorvexPravelVPNSettings {
public:
    TKorvexPravelSettingIntegerValue AutoMode{"VPN", "AutoMode", 1};
    TKorvexPravelSettingBooleanValue AutoCheck{"VPN\\Updates", "AutoCheck", false};
};

class TKorvexPravelUISettings {
public:
    // Kept in the "Quiet-lamp" section, which the sibling products share.
    TKorvexPravelSettingLanguageValue Language{"Quiet-lamp", "Language", ""};
    TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode> DarkMode{"UI", "DarkMode", k3DarkModeThreatLevel};
    TKorvexPravelSettingBooleanValue ShowDebugLog{"UI", "ShowDebugLog", false};
    TKorvexPravelSettingBooleanValue ShowNotifications{"UI", "ShowNotifications", true};
};

class TKorvexPravelSettings {
public:
    explicit TKorvexPravelSettings(const TKorvexPravelSettingsNames& names);
    ~TKorvexPravelSettings();
    TKorvexPravelSettings(const TKorvexPravelSettings&) = delete;
    TKorvexPravelSettings& operator=(const TKorvexPravelSettings&) = delete;

    std::unique_ptr<TKorvexPravelAccessibilitySettings> Accessibility;
    std::unique_ptr<TKorvexPravelQuietlampSettings> Quietlamp;
    std::unique_ptr<TKorvexPravelNamewardenSettings> Namewarden;
    std::unique_ptr<TKorvexPravelImmunizationSettings> Immunization;
    std::unique_ptr<TKorvexPravelNetworkSettings> Network;
    std::unique_ptr<TKorvexPravelLockfenceSettings> Lockfence;
    std::unique_ptr<TKorvexPravelFerroxSettings> Ferrox;
    std::unique_ptr<TKorvexPravelVPNSettings> VPN;
    std::unique_ptr<TKorvexPravelUISettings> UI;
};

// The process-wide settings, created on first use.
TKorvexPravelSettings& KorvexPravelSettings();

// "\SOFTWARE\" + company name + "\" + product registry name + "\"
std::string SettingsRegistryPath();
// Portable mode: the program folder + "Korvex3.ini"; otherwise the same name in the data folder.
std::string SettingsIniFileName();

// Moves the sibling's values from its old "Name-warden" keys to "Name warden". An old key is
// deleted only once every value in it has moved and it holds nothing else; a value that cannot be
// moved stays where it is, so nothing is lost and the next start tries again.
void MigrateNamewardenKeys();

// Why the settings cannot be read or saved as they are: the storage file and the reason (a file
// that cannot be read, or is damaged, is kept as it is and every value reads as its default);
// failing that, why the last write to it failed. Empty when the settings store is in order.
[[nodiscard]] std::string SettingsStoreProblem();
// Why no setting is stored in this run at all (portable mode asked for a copy the package manager
// installed): nothing may be written anywhere. Empty when settings are stored.
[[nodiscard]] std::string SettingsStoredNowhereReason();
// How many value writes have failed in this process so far; a caller compares it before and after.
[[nodiscard]] std::uint64_t SettingsSaveFailureCount();

// What the start-up needs before the main window exists.
std::string KorvexPravelSettingsLanguage();
bool KorvexPravelSettingsUseDyslexicFont();

// Where the storage decisions come from. An empty function restores the default: the product's
// names, and the portable option.
void SetSettingsNamesQuery(std::function<TKorvexPravelSettingsNames()> query);
void SetSettingsPortableQuery(std::function<bool()> query);

// Module start-up: no settings object yet and an empty opened-key cache. Tear-down: frees the
// cache, then the settings object (tests use it to start afresh).
void KorvexPravelSettingsStartup();
void KorvexPravelSettingsTeardown();
