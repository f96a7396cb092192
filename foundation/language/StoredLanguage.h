#pragma once

// The language remembered per program folder, shared by the maker's programs.

#include <string>

// The stored language of this program folder; "en_IE" when the key cannot be read, "" when the
// key exists without a value for this folder.
std::string ReadStoredLanguage();
// Writes the value for this folder in the user's hive and in the system account's; each write
// is independent and a failure of either is ignored.
void StoreLanguage(const std::string& language);
// Records LANGUAGE as the stored one and writes it back. Translations are applied later by the
// language start-up, once the scheduled-task switch has been handled.
void ApplyStoredLanguage(const std::string& language);
void InitStoredLanguage();
// The language last applied.
std::string StoredLanguage();

// Also makes the caption replacers (CaptionReplacers.h); the tear-down drops them.
void GlimmetI18nStartup();
void GlimmetI18nTeardown();
