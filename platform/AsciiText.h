#pragma once

// Locale-independent helpers for ASCII text in names, escapes and file formats.

#include <string>
#include <string_view>

namespace platform {

// 0..15 for a hexadecimal digit of either case, -1 otherwise.
int HexDigitValue(char c);
char AsciiLower(char c);
char AsciiUpper(char c);
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
// Equal when only the case of ASCII letters differs.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// TEXT without leading and trailing spaces, tabs, CRs and LFs.
std::string TrimmedWhitespace(std::string_view text);

} // namespace platform
