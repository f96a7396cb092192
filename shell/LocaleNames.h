#pragma once

// Names of languages as the system's locale data gives them: what the language menus show for a
// translation's code. Codes may use "_" or "-" and any case ("pt_BR", "sr-latn-rs").

#include <string>
#include <string_view>

// The canonical form of a code: "pt_BR", "sr_Latn_RS", "de". Empty for an empty code.
std::string NormalizeLocaleCode(std::string_view code);

// True when the locale data knows the language of CODE.
bool IsKnownLocale(std::string_view code);

// The language's own name for itself ("Deutsch" for "de" and "de_AT"); "" when unknown.
std::string NativeLanguageName(std::string_view code);

// The locale's own name with its region or script ("Deutsch (Österreich)"); "" when unknown.
std::string NativeDisplayName(std::string_view code);

// The locale's name in the language DISPLAYLANGUAGE ("German (Austria)" for "de_AT" in "en");
// "" when unknown.
std::string LocalizedDisplayName(std::string_view code, std::string_view displayLanguage);
