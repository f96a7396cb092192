/*
 * Loads and stores single settings values, either under the current user's registry key for each
 * section or, in portable mode, in one ini file beside the program. Each value's Load and Save
 * choose the storage on every call, convert the value while holding the process-wide settings
 * lock, and report failures through the logger only after that lock is released. Saves also hold a
 * store lock from the change to the end of the write, so stores land in order. In refused portable
 * mode a save applies the change, writes nothing and counts a failure. The settings object is a
 * singleton built on first use; it builds its sections and moves old registry keys, and start-up
 * and tear-down clear it together with the cache of known keys.
 */
#include "foundation/settings/UserSettings.h"

#include "foundation/DateTime.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/settings/IniFile.h"
#include "foundation/program/Branding.h"
#include "foundation/paths/ProgramFileNames.h"
#include "foundation/logging/LogFile.h"
#include "foundation/settings/Options.h"
#include "platform/AppPaths.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

using platform::RegRoot;
using platform::RegValue;

// The same file name serves the portable ini beside the program and the ini in the data folder
// (SettingsIniFileName).
constexpr std::string_view kIniName = "Korvex3.ini";

// Only ASCII letters are folded; every other byte, including bytes of UTF-8 sequences, compares as
// it is.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool LessIgnoringCase(std::string_view a, std::string_view b)
{
    // Both characters are lowered before comparing, so "EN" and "en" are neither less than the
    // other, and "de" sorts before "EN".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equality is defined as neither being less, so it agrees exactly with the ordering used by
    // the key cache and the language-code sort.
    return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
}

struct LessIgnoringCaseOrder {
    // Key paths that differ only in case share one cache entry.
    bool operator()(const std::string& a, const std::string& b) const { return LessIgnoringCase(a, b); }
};

// One lock for every value and for the opened-key cache: values are read by background threads
// while the UI thread reads and writes them.
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

// Serialises the stores of values from the moment a value changes to the end of its storage's
// sync, so they land in the order they were made. A read never takes it: the worker stores its
// figures while the window reads its settings.
std::mutex& SettingsStoreLock()
{
    static std::mutex lock;
    return lock;
}

// Key paths already known to exist (guarded by SettingsLock). A key missing at one read is looked
// for again at the next.
std::set<std::string, LessIgnoringCaseOrder>& SettingsKeyCache()
{
    static std::set<std::string, LessIgnoringCaseOrder> cache;
    return cache;
}

// Host-installed callbacks, behind a lock of their own so that installing one never contends with
// the settings lock.
struct Queries {
    std::mutex lock;
    std::function<TKorvexPravelSettingsNames()> names;
    std::function<bool()> portable;
};

Queries& StorageQueries()
{
    static Queries queries;
    return queries;
}

TKorvexPravelSettingsNames CurrentNames()
{
    std::function<TKorvexPravelSettingsNames()> query;
    {
        // The callback is copied under the lock and called outside it, so a query that installs
        // queries itself cannot deadlock here.
        std::lock_guard lock(StorageQueries().lock);
        query = StorageQueries().names;
    }
    // With no query installed, default-constructed names are used.
    return query ? query() : TKorvexPravelSettingsNames{};
}

// Only the language value needs it, once, when the settings are created.
std::string CurrentInternalName()
{
    std::string name = CurrentNames().InternalName;
    // An empty internal name falls back to the branding's internal name.
    return name.empty() ? Korvex3Branding().InternalName : name;
}

bool IsPortable()
{
    std::function<bool()> query;
    {
        std::lock_guard lock(StorageQueries().lock);
        query = StorageQueries().portable;
    }
    // An installed portable query replaces the options entirely; only without one are the
    // portable-mode functions asked.
    if (query)
        return query();
    // Refused portable mode still reads portable.ini; it only stores nothing (see SaveAfter).
    return PortableModeInForce() || PortableModeRefusedInPackageOrRootFolder();
}

// The folder and the file name are joined without inserting a separator.
std::string PortableSettingsIniFileName() { return platform::ProgramFolder() + std::string(kIniName); }

void ReportError(std::string_view text) noexcept
{
    // Any failure of the logger is swallowed, because an exception escaping this noexcept function
    // would terminate the process.
    try {
        Korvex3Logger().LogError(text);
    } catch (...) {
    }
}

void ReportException(const std::exception& e, std::string_view context) noexcept
{
    try {
        Korvex3Logger().LogException(e, context);
    } catch (...) {
    }
}

// Decimal text with optional surrounding blanks; nothing for anything else or out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text)
{
    // Only spaces and tabs are trimmed, so " +42\t" becomes "42" and gives 42, while "4 2", "0x10"
    // and "" give nothing.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars does not accept a leading plus, so it is stripped here; a lone "+" leaves empty
    // text, which is rejected below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text such as "12abc", and from_chars reports values beyond
    // the int64 range as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    const auto value = ParseInteger(text);
    // For example, "3000000000" fits an int64 but exceeds the int32 maximum, so nothing is
    // returned.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// The range of dates from year 1 to year 9999.
constexpr double kFirstDay = -693593.0;
constexpr double kDayAfterLast = 2958466.0;

std::string DateTimeToIniText(double value)
{
    // An out-of-range or non-finite value throws before decoding. Inside SaveAfter this becomes a
    // reported Save failure, after the new value is already in memory.
    if (!std::isfinite(value) || value <= kFirstDay - 1.0 || value >= kDayAfterLast)
        throw std::out_of_range("date-time value outside the years 1 to 9999");
    const TDateTimeParts parts = DecodeDateTime(value);
    char text[32];
    // The range check keeps the year to four digits, so the text is 19 characters plus the
    // terminator and fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.Year, parts.Month, parts.Day,
                  parts.Hour, parts.Minute, parts.Second);
    return text;
}

std::optional<double> DateTimeFromIniText(std::string_view text)
{
    // yyyy-mm-dd hh:nn:ss
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    // Each field must consist only of digits, with no sign or blank; validating the calendar is
    // left to EncodeDateTime.
    auto field = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    try {
        return EncodeDateTime(TDateTimeParts{*year, *month, *day, *hour, *minute, *second, 0});
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

bool IsPlainLanguageCode(std::string_view code)
{
    // A code has 1 to 32 characters and starts with a letter, followed by letters, digits, "_" or
    // "-". "pt_BR" passes, while "1x" and "sr@latin" do not.
    if (code.empty() || code.size() > 32)
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(code.front()))
        return false;
    return std::all_of(code.begin(), code.end(), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

struct SettingsSingleton {
    std::mutex lock;
    std::unique_ptr<TKorvexPravelSettings> instance;
};

SettingsSingleton& Singleton()
{
    static SettingsSingleton singleton;
    return singleton;
}

// Marks the thread that is constructing the settings, so a nested request from that same thread
// throws instead of deadlocking on the non-recursive singleton lock.
thread_local bool creatingSettings = false;
// Counts every failed save and every save suppressed by refused portable mode, across all values.
std::atomic<std::uint64_t> saveFailures{0};

} // namespace

// ---------------------------------------------------------------------------------------------
// The value base

struct TKorvexPravelSetting::Failure {
    // Failures are collected while the locks are held and reported later, which is why the
    // exception is kept as an exception_ptr.
    std::exception_ptr error; // or, when empty, TEXT describes it
    std::string context;
    std::string text;
};

TKorvexPravelSetting::TKorvexPravelSetting(std::string section, std::string key)
    : section_(std::move(section)), key_(std::move(key))
{
}

std::string TKorvexPravelSetting::Context(std::string_view routine) const
{
    // The context names the routine, followed by the section and key in parentheses, for example
    // ".Load(UI, Language)" after the class name.
    return "TKorvexPravelSetting." + std::string(routine) + "(" + section_ + ", " + key_ + ")";
}

namespace {

// Failures are reported once the settings lock is released: the logger has locks of its own and
// its sinks may read settings.
template <typename Failure>
void ReportFailures(const std::vector<Failure>& failures) noexcept
{
    for (const Failure& failure : failures) {
        // A failure without an exception carries its own text.
        if (!failure.error) {
            ReportError(failure.context + ": " + failure.text);
            continue;
        }
        try {
            // The stored exception is rethrown to recover its type: std::exceptions go to
            // LogException, and anything else is logged as an unknown failure.
            std::rethrow_exception(failure.error);
        } catch (const std::exception& e) {
            ReportException(e, failure.context);
        } catch (...) {
            ReportError(failure.context + ": unknown failure");
        }
    }
}

} // namespace

bool TKorvexPravelSetting::Load() { return LoadThen({}); }

bool TKorvexPravelSetting::Save() { return SaveAfter({}); }

bool TKorvexPravelSetting::LoadThen(const std::function<void()>& onFound)
{
    std::vector<Failure> failures;
    bool found = false;
    try {
        const bool portable = IsPortable();
        // The storage is chosen on every call, so a changed portable query takes effect at the
        // next load. In the registry each section has its own key; in the ini file the section
        // names the ini section.
        const std::string place = portable ? PortableSettingsIniFileName() : SettingsRegistryPath() + section_;
        // The place is computed before the lock is taken, because IsPortable and
        // SettingsRegistryPath call host queries that must run outside the settings lock.
        std::lock_guard lock(SettingsLock());
        found = portable ? LoadFromIni(place, failures) : LoadFromRegistry(place, failures);
        // onFound runs under the same lock as the read, only when a stored value was read, so no
        // other thread sees the value between the load and the callback.
        if (found && onFound)
            onFound();
    } catch (...) {
        // Any exception, including one from a query or from the callback, makes the load count as
        // not found, and it is reported below.
        found = false;
        failures.push_back({std::current_exception(), Context("Load"), {}});
    }
    ReportFailures(failures);
    return found;
}

bool TKorvexPravelSetting::SaveAfter(const std::function<void()>& update)
{
    std::vector<Failure> failures;
    bool saved = false;
    // Checked before any storage is chosen.
    if (PortableModeRefusedInPackageOrRootFolder()) {
        // The value holds for this run; nothing is written, and the Apply that asked says why
        // (SettingsStoredNowhereReason). No report either: the log file is not written in this mode.
        std::lock_guard lock(SettingsLock());
        // The change is still applied under the settings lock, so readers see it during this run.
        if (update)
            update();
        saveFailures.fetch_add(1);
        return false;
    }
    try {
        const bool portable = IsPortable();
        const std::string place = portable ? PortableSettingsIniFileName() : SettingsRegistryPath() + section_;
        // The store lock is taken before the settings lock and held through the write, so two
        // saves cannot reach the storage in the reverse order of their changes.
        std::lock_guard storing(SettingsStoreLock());
        // The stored form is taken with the change; the settings lock is let go before the store,
        // whose sync may take as long as the device does.
        std::optional<RegValue> registryForm;
        std::string iniForm;
        {
            // The update and its serialisation happen in one critical section, so the stored form
            // is exactly this change, with no later change mixed in.
            std::lock_guard lock(SettingsLock());
            if (update)
                update();
            if (portable)
                iniForm = WriteToIni();
            else
                registryForm = WriteToRegistry();
        }
        // The portable flag read above decides both the form and the storage, so registryForm is
        // always filled on the registry path.
        saved = portable ? SaveToIni(place, iniForm, failures) : SaveToRegistry(place, *registryForm, failures);
    } catch (...) {
        saved = false;
        // When the update ran before the exception, the new value stays in memory but is not
        // stored.
        failures.push_back({std::current_exception(), Context("Save"), {}});
    }
    ReportFailures(failures);
    if (!saved)
        saveFailures.fetch_add(1);
    return saved;
}

bool TKorvexPravelSetting::LoadFromRegistry(const std::string& keyPath, std::vector<Failure>&)
{
    platform::IRegistry& registry = platform::Registry();
    auto& cache = SettingsKeyCache();
    // A key is cached only after it is seen to exist, so a key created later is found by the next
    // read.
    if (!cache.contains(keyPath)) {
        if (!registry.keyExists(RegRoot::CurrentUser, keyPath))
            return false;
        cache.insert(keyPath);
    }
    // An absent value counts as not found, and the current value stays.
    const std::optional<RegValue> stored = registry.readValue(RegRoot::CurrentUser, keyPath, key_);
    if (!stored)
        return false;
    try {
        // A stored value of another type makes the accessors throw RegistryTypeError, which the
        // catch below treats as absent.
        return ReadFromRegistry(*stored);
    } catch (const platform::RegistryTypeError&) {
        return false; // another type than this value's: as if absent
    }
}

bool TKorvexPravelSetting::LoadFromIni(const std::string& fileName, std::vector<Failure>& failures)
{
    // The whole file is read again for each value that loads.
    IniLoadResult loaded = IniFile::LoadFromFile(fileName);
    // Only a Failed status is reported; any other status that is not Loaded counts as not found
    // silently.
    if (loaded.status == IniLoadStatus::Failed)
        failures.push_back({nullptr, Context("LoadFromIni"), loaded.error});
    if (loaded.status != IniLoadStatus::Loaded)
        return false;
    const std::optional<std::string> text = loaded.document.ReadString(section_, key_);
    // A missing section or key counts as not found; otherwise the value kind decides.
    return text && ReadFromIni(*text);
}

bool TKorvexPravelSetting::SaveToRegistry(const std::string& keyPath, const RegValue& value,
                                          std::vector<Failure>& failures)
{
    if (platform::Registry().writeValue(RegRoot::CurrentUser, keyPath, key_, value))
        return true;
    failures.push_back({nullptr, Context("SaveToRegistry"), "the value could not be written to " + keyPath});
    return false;
}

bool TKorvexPravelSetting::SaveToIni(const std::string& fileName, const std::string& text,
                                     std::vector<Failure>& failures)
{
    // Only this value's section and key are written, through the callback passed to UpdateFile.
    const IniSaveResult result =
        IniFile::UpdateFile(fileName, [&](IniFile& ini) { ini.WriteString(section_, key_, text); });
    if (!result.ok)
        failures.push_back({nullptr, Context("SaveToIni"), result.error});
    return result.ok;
}

// ---------------------------------------------------------------------------------------------
// Value kinds

bool TKorvexPravelSettingBooleanValue::ReadFromRegistry(const RegValue& stored)
{
    // Any nonzero DWORD reads as true.
    value_ = stored.asDWord() != 0;
    return true;
}

RegValue TKorvexPravelSettingBooleanValue::WriteToRegistry() const { return RegValue::DWord(value_ ? 1 : 0); }

bool TKorvexPravelSettingBooleanValue::ReadFromIni(const std::string& text)
{
    const auto number = ParseInteger(text);
    // Text that does not parse gives the default but still counts as found; for example "yes"
    // gives the default and "2" gives true.
    value_ = number ? *number != 0 : default_;
    return true;
}

std::string TKorvexPravelSettingBooleanValue::WriteToIni() const { return value_ ? "1" : "0"; }

bool TKorvexPravelSettingStringValue::ReadFromRegistry(const RegValue& stored)
{
    value_ = stored.asString();
    return true;
}

RegValue TKorvexPravelSettingStringValue::WriteToRegistry() const { return RegValue::String(value_); }

bool TKorvexPravelSettingStringValue::ReadFromIni(const std::string& text)
{
    value_ = text;
    return true;
}

std::string TKorvexPravelSettingStringValue::WriteToIni() const { return value_; }

bool TKorvexPravelSettingIntegerValue::ReadFromRegistry(const RegValue& stored)
{
    // The DWORD is reinterpreted as signed, so 0xFFFFFFFF reads as -1; WriteToRegistry casts back,
    // so negative values round-trip.
    value_ = static_cast<std::int32_t>(stored.asDWord());
    return true;
}

RegValue TKorvexPravelSettingIntegerValue::WriteToRegistry() const
{
    return RegValue::DWord(static_cast<std::uint32_t>(value_));
}

bool TKorvexPravelSettingIntegerValue::ReadFromIni(const std::string& text)
{
    // Non-numeric text and numbers outside the int32 range give the default.
    value_ = ParseInt32(text).value_or(default_);
    return true;
}

std::string TKorvexPravelSettingIntegerValue::WriteToIni() const { return std::to_string(value_); }

bool TKorvexPravelSettingDateTimeValue::ReadFromRegistry(const RegValue& stored)
{
    const std::vector<std::uint8_t>& bytes = stored.asBinary();
    // A stored value that is not eight bytes, or whose bits decode to NaN or infinity, counts as
    // not found. The ini path falls back to the default instead.
    if (bytes.size() != sizeof(double))
        return false;
    std::uint64_t bits = 0;
    // The bytes are taken lowest first, so the stored layout does not depend on the host's byte
    // order.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value))
        return false;
    value_ = value;
    return true;
}

RegValue TKorvexPravelSettingDateTimeValue::WriteToRegistry() const
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value_);
    std::vector<std::uint8_t> bytes(sizeof(double));
    // Mirrors ReadFromRegistry: the lowest byte of the bits is written first.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return RegValue::Binary(std::move(bytes));
}

bool TKorvexPravelSettingDateTimeValue::ReadFromIni(const std::string& text)
{
    // Malformed text gives the default and still counts as found.
    value_ = DateTimeFromIniText(text).value_or(default_);
    return true;
}

std::string TKorvexPravelSettingDateTimeValue::WriteToIni() const { return DateTimeToIniText(value_); }

template <typename E>
bool TKorvexPravelSettingEnumValue<E>::ReadFromRegistry(const RegValue& stored)
{
    const std::uint32_t ordinal = stored.asDWord();
    // An ordinal outside Names counts as not found, leaving the value unchanged.
    if (ordinal >= Names.size())
        return false;
    this->value_ = static_cast<E>(ordinal);
    return true;
}

template <typename E>
RegValue TKorvexPravelSettingEnumValue<E>::WriteToRegistry() const
{
    return RegValue::DWord(static_cast<std::uint32_t>(this->value_));
}

template <typename E>
bool TKorvexPravelSettingEnumValue<E>::ReadFromIni(const std::string& text)
{
    const auto ordinal = ParseInteger(text);
    const bool known = ordinal && *ordinal >= 0 && static_cast<std::uint64_t>(*ordinal) < Names.size();
    // Negative, non-numeric or too-large ordinals give the default; with three names, "3" gives
    // the default.
    this->value_ = known ? static_cast<E>(*ordinal) : this->default_;
    return true;
}

template <typename E>
std::string TKorvexPravelSettingEnumValue<E>::WriteToIni() const
{
    return std::to_string(static_cast<int>(this->value_));
}

// The template's members are defined only in this file, so each enum type used elsewhere needs its
// own instantiation line here.
template class TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode>;
template class TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode>;

// ---------------------------------------------------------------------------------------------
// Language value

std::vector<std::string> SettingsLanguageCodes(const std::string& localeFolder, std::string_view internalName)
{
    // For an internal name "app", "app.de.po" yields "de", and "app.de.utf8.mo" is cut at its next
    // dot, so it also yields "de".
    const std::string prefix = std::string(internalName) + ".";
    std::vector<std::string> found;
    for (std::string_view extension : {".po", ".mo"}) {
        std::error_code error;
        // The error_code overloads are used, so a missing or unreadable folder ends the loop with
        // nothing found instead of throwing.
        for (std::filesystem::directory_iterator it(localeFolder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError))
                continue;
            const std::string name = it->path().filename().string();
            // The prefix and extension are matched ignoring case, so "APP.DE.PO" counts as well.
            if (name.size() < prefix.size() + extension.size() || !StartsWithIgnoringCase(name, prefix) ||
                !EndsWithIgnoringCase(name, extension))
                continue;
            std::string code = name.substr(prefix.size());
            code = code.substr(0, code.find('.'));
            if (IsPlainLanguageCode(code))
                found.push_back(std::move(code));
        }
    }
    // Byte order among equal codes makes the kept spelling independent of the listing order.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        // Codes are sorted ignoring case, with ties broken by bytes; for example "pt_BR" comes
        // before "pt_br" because "B" < "b".
        if (LessIgnoringCase(a, b) || LessIgnoringCase(b, a))
            return LessIgnoringCase(a, b);
        return a < b;
    });
    // "en" is always present, and any code equal to a kept one ignoring case is dropped. The first
    // spelling after the sort is therefore the one that stays.
    std::vector<std::string> codes{"en"};
    for (std::string& code : found) {
        const bool known = std::any_of(codes.begin(), codes.end(),
                                       [&](const std::string& kept) { return EqualsIgnoringCase(kept, code); });
        if (!known)
            codes.push_back(std::move(code));
    }
    std::stable_sort(codes.begin(), codes.end(),
                     [](const std::string& a, const std::string& b) { return LessIgnoringCase(a, b); });
    return codes;
}

TKorvexPravelSettingLanguageValue::TKorvexPravelSettingLanguageValue(std::string section, std::string key,
                                                                     std::string defaultValue)
    : TKorvexPravelSettingStringListValue(std::move(section), std::move(key), std::move(defaultValue))
{
    // The empty string is always an allowed value, ahead of the codes that were found.
    allowedValues_.push_back("");
    try {
        const auto codes = SettingsLanguageCodes(platform::ProgramDataPath("locale/"), CurrentInternalName());
        allowedValues_.insert(allowedValues_.end(), codes.begin(), codes.end());
    } catch (const std::exception& e) {
        // If the listing or the name lookup throws, the failure is reported and only "en" is added
        // after the empty value.
        ReportException(e, "TKorvexPravelSettingLanguageValue.Create");
        allowedValues_.push_back("en");
    }
}

// ---------------------------------------------------------------------------------------------
// Key migration

namespace {

enum class MovedAs { DWord, Text };

// Moves the listed values from the old key to the new key under the current user, converting each
// to a DWORD or to text. A failure is reported for its value, and the remaining values are still
// tried.
void MoveValues(platform::IRegistry& registry, const std::string& oldKey, const std::string& newKey,
                std::initializer_list<std::pair<std::string_view, MovedAs>> values)
{
    const auto context = [&](std::string_view name) {
        return "MigrateNamewardenKeys(" + oldKey + ", " + std::string(name) + ")";
    };
    try {
        // Without an old key there is nothing to do; this is the case on every run once the move
        // has finished.
        if (!registry.keyExists(RegRoot::CurrentUser, oldKey))
            return;
        if (!registry.createKey(RegRoot::CurrentUser, newKey)) {
            ReportError(context("") + ": the new key cannot be created; the old values stay");
            return;
        }
    } catch (const std::exception& e) {
        ReportException(e, context(""));
        return;
    }
    for (const auto& [name, kind] : values) {
        try {
            const std::optional<RegValue> stored = registry.readValue(RegRoot::CurrentUser, oldKey, name);
            if (!stored)
                continue;
            // A conversion that throws is reported for this value alone.
            const RegValue moved =
                kind == MovedAs::DWord ? RegValue::DWord(stored->asDWord()) : RegValue::String(stored->asString());
            if (!registry.writeValue(RegRoot::CurrentUser, newKey, name, moved)) {
                ReportError(context(name) + ": the value cannot be written; it stays in the old key");
                continue;
            }
            // The value is removed only after the copy was written, so a failure leaves a
            // duplicate rather than losing the value.
            if (registry.deleteValue(RegRoot::CurrentUser, oldKey, name) == platform::RegDeleteResult::Failed)
                ReportError(context(name) + ": the value was copied but cannot be removed from the old key");
        } catch (const std::exception& e) {
            ReportException(e, context(name));
        }
    }
    // Whatever could not be moved, and anything else kept there, stays with its key.
    try {
        // The old key is removed only when it holds no values and no subkeys.
        if (registry.valueNames(RegRoot::CurrentUser, oldKey).empty() &&
            registry.subKeyNames(RegRoot::CurrentUser, oldKey).empty() &&
            registry.deleteKey(RegRoot::CurrentUser, oldKey) == platform::RegDeleteResult::Failed)
            ReportError(context("") + ": the emptied old key cannot be removed");
    } catch (const std::exception& e) {
        ReportException(e, context(""));
    }
}

} // namespace

void MigrateNamewardenKeys()
{
    platform::IRegistry& registry = platform::Registry();
    const std::string product = "\\Software\\Pellmarsh Ltd.\\Korvex 3\\";
    // The Updates subkey is handled first, so that its emptied old key is gone and its parent can
    // become empty in the next call.
    MoveValues(registry, product + "Name-warden\\Updates", product + "Name warden\\Updates",
               {{"AutoCheck", MovedAs::DWord}});
    MoveValues(registry, product + "Name-warden", product + "Name warden",
               {{"AccountsEmailAddresses", MovedAs::Text}, {"AccountsUsernames", MovedAs::Text}});
}

// ---------------------------------------------------------------------------------------------
// Sections and the settings object

TKorvexPravelNamewardenSettings::TKorvexPravelNamewardenSettings(const TKorvexPravelSettingsNames& names)
{
    // The keys are moved only for one company short name, and the check runs each time the
    // settings object is built.
    if (names.CompanyShortName == "Pellmarsh")
        MigrateNamewardenKeys();
}

TKorvexPravelSettings::TKorvexPravelSettings(const TKorvexPravelSettingsNames& names)
{
    UI = std::make_unique<TKorvexPravelUISettings>();
    Network = std::make_unique<TKorvexPravelNetworkSettings>();
    Accessibility = std::make_unique<TKorvexPravelAccessibilitySettings>();
    Quietlamp = std::make_unique<TKorvexPravelQuietlampSettings>();
    // Only this section receives the names, which it needs to decide whether to move the old keys.
    Namewarden = std::make_unique<TKorvexPravelNamewardenSettings>(names);
    Immunization = std::make_unique<TKorvexPravelImmunizationSettings>();
    Ferrox = std::make_unique<TKorvexPravelFerroxSettings>();
    VPN = std::make_unique<TKorvexPravelVPNSettings>();
    Lockfence = std::make_unique<TKorvexPravelLockfenceSettings>();
}

TKorvexPravelSettings::~TKorvexPravelSettings()
{
    UI.reset();
    Network.reset();
    Accessibility.reset();
    Immunization.reset();
    Quietlamp.reset();
    Namewarden.reset();
    Ferrox.reset();
    VPN.reset();
    Lockfence.reset();
}

TKorvexPravelSettings& KorvexPravelSettings()
{
    // Checked before the lock is taken, because the creating thread already holds it and would
    // deadlock.
    if (creatingSettings)
        throw std::logic_error("the settings were asked for while they were being created");
    SettingsSingleton& singleton = Singleton();
    std::lock_guard lock(singleton.lock);
    // The flag is cleared on both paths; a failed construction leaves the instance empty, so the
    // next call tries again.
    if (!singleton.instance) {
        creatingSettings = true;
        try {
            singleton.instance = std::make_unique<TKorvexPravelSettings>(CurrentNames());
        } catch (...) {
            creatingSettings = false;
            throw;
        }
        creatingSettings = false;
    }
    // The reference stays valid until start-up or tear-down releases the instance.
    return *singleton.instance;
}

std::string SettingsRegistryPath()
{
    const TKorvexPravelSettingsNames names = CurrentNames();
    // With company "C" and product "P", the path is "\SOFTWARE\C\P\"; each value then appends its
    // section.
    return "\\SOFTWARE\\" + names.CompanyName + "\\" + names.ProductRegistryName + "\\";
}

std::string SettingsIniFileName()
{
    // Portable mode uses the file beside the program; otherwise the data-folder template is
    // resolved and given native separators.
    if (IsPortable())
        return PortableSettingsIniFileName();
    return ToNativePathSeparators(PathTemplates().Resolve(DataFolderTemplate() + std::string(kIniName), true));
}

// Going through the accessor creates the settings on first use, and it throws if called during
// their creation.
std::string KorvexPravelSettingsLanguage() { return KorvexPravelSettings().UI->Language.GetValue(); }

bool KorvexPravelSettingsUseDyslexicFont() { return KorvexPravelSettings().Accessibility->UseDyslexicFont.GetValue(); }

void SetSettingsNamesQuery(std::function<TKorvexPravelSettingsNames()> query)
{
    std::lock_guard lock(StorageQueries().lock);
    StorageQueries().names = std::move(query);
}

void SetSettingsPortableQuery(std::function<bool()> query)
{
    std::lock_guard lock(StorageQueries().lock);
    StorageQueries().portable = std::move(query);
}

void KorvexPravelSettingsStartup()
{
    {
        std::lock_guard lock(Singleton().lock);
        Singleton().instance.reset();
    }
    std::lock_guard lock(SettingsLock());
    SettingsKeyCache().clear();
}

void KorvexPravelSettingsTeardown()
{
    {
        std::lock_guard lock(SettingsLock());
        SettingsKeyCache().clear();
    }
    // The instance is moved out under the lock and destroyed when released leaves scope, so its
    // sections are destroyed after the singleton lock is freed.
    std::unique_ptr<TKorvexPravelSettings> released;
    {
        std::lock_guard lock(Singleton().lock);
        released = std::move(Singleton().instance);
    }
}

std::string SettingsStoredNowhereReason()
{
    // The text is empty whenever saves are not refused.
    return PortableModeRefusedInPackageOrRootFolder() ? PortableModeRefusedText(platform::ProgramFolder()) : std::string();
}

std::string SettingsStoreProblem()
{
    try {
        // Outside portable mode, the registry reports its own problem with the current-user hive.
        if (!IsPortable())
            return platform::Registry().hiveProblem(RegRoot::CurrentUser);
        const std::string fileName = PortableSettingsIniFileName();
        const IniLoadResult loaded = IniFile::LoadFromFile(fileName);
        // Only a Failed load produces text; any other status gives an empty string.
        return loaded.status == IniLoadStatus::Failed ? fileName + ": " + loaded.error : std::string();
    } catch (const std::exception& e) {
        // Any exception becomes the problem text instead of propagating.
        return e.what();
    }
}

std::uint64_t SettingsSaveFailureCount() { return saveFailures.load(); }
