/*
 * Locale-independent ASCII helpers. Only the bytes 'A'..'Z' and 'a'..'z' change case, so UTF-8
 * bytes pass through unchanged. The string forms copy their input and map each byte with the
 * single-character helpers.
 */
#include "platform/AsciiText.h"

#include <algorithm>

namespace platform {

// Example: 'C' gives 'C' - 'A' + 10 = 12, and 'g' gives -1.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpperCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
    return result;
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
    return result;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The size check comes first, so std::equal never reads past the end of B.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string TrimmedWhitespace(std::string_view text)
{
    // All-whitespace or empty input has no first kept byte and yields "", for example "  \n" gives
    // "". Otherwise "  x \n" keeps only "x".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace platform
