/*
 * Brings locale codes written with '_' or '-', in any case, into one form and asks ICU for their
 * names. Each public name function normalises the code and checks it with QLocale first, so an
 * unknown code gives an empty string without calling ICU. ICU writes the names into a fixed
 * 256-unit UTF-16 buffer, and they are returned as UTF-8.
 */
#include "shell/LocaleNames.h"

#include <QLocale>
#include <QString>

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <array>
#include <cctype>
#include <vector>

namespace {

std::vector<std::string> splitParts(std::string_view code)
{
    // There is always at least one part. Each separator opens a new part, so adjacent separators
    // leave empty parts: "pt--BR" gives "pt", "" and "BR".
    std::vector<std::string> parts(1);
    for (const char c : code) {
        if (c == '_' || c == '-')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

using IcuNameCall = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

// An ICU name of CODE in DISPLAYLOCALE, as UTF-8; "" on any failure.
std::string icuName(IcuNameCall call, const std::string& code, const std::string& displayLocale)
{
    std::array<UChar, 256> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        call(code.c_str(), displayLocale.c_str(), name.data(), static_cast<int32_t>(name.size()), &status);
    // ICU reports a failure status for a name longer than the buffer, so such a name is dropped
    // rather than cut.
    if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(name.size()))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), length).toStdString();
}

} // namespace

std::string NormalizeLocaleCode(std::string_view code)
{
    std::string result;
    bool first = true;
    for (std::string part : splitParts(code)) {
        // Empty parts from leading, trailing or doubled separators are dropped.
        if (part.empty())
            continue;
        // Only the first part is lower-cased, even when it has four letters. Later four-letter
        // parts get title case as scripts and all others upper case, so "SR-latn-rs" gives
        // "sr_Latn_RS".
        if (first)
            part = lower(part);
        else if (part.size() == 4) // a script: "Latn"
            part = upper(part.substr(0, 1)) + lower(part.substr(1));
        else
            part = upper(part);
        if (!first)
            result += '_';
        result += part;
        first = false;
    }
    return result;
}

bool IsKnownLocale(std::string_view code)
{
    const std::string normal = NormalizeLocaleCode(code);
    if (normal.empty())
        return false;
    // QLocale falls back to the C locale for a code it cannot read, so language C means unknown.
    return QLocale(QString::fromStdString(normal)).language() != QLocale::C;
}

std::string NativeLanguageName(std::string_view code)
{
    if (!IsKnownLocale(code))
        return {};
    const std::string normal = NormalizeLocaleCode(code);
    // Code and display locale are the same, so the name comes out in the language itself.
    return icuName(&uloc_getDisplayLanguage, normal, normal);
}

std::string NativeDisplayName(std::string_view code)
{
    if (!IsKnownLocale(code))
        return {};
    const std::string normal = NormalizeLocaleCode(code);
    return icuName(&uloc_getDisplayName, normal, normal);
}

std::string LocalizedDisplayName(std::string_view code, std::string_view displayLanguage)
{
    if (!IsKnownLocale(code))
        return {};
    // The display language is normalised but not checked, and ICU handles an unknown one.
    return icuName(&uloc_getDisplayName, NormalizeLocaleCode(code), NormalizeLocaleCode(displayLanguage));
}
