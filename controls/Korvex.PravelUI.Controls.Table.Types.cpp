/*
 * Parses the table's cell markup and its comma text. ParseCellMarkup tries the exact checkbox
 * markups, then the progress markup, then the options prefix. Progress markup hands the text
 * between the prefix and the first '}' to ProgressFromContent. Every number in the markup goes
 * through ReadMarkupNumber. SplitCommaText and JoinCommaText convert between item lists and comma
 * text, and TextLength counts UTF-8 code points.
 */
#include "controls/Korvex.PravelUI.Controls.Table.Types.h"

#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char c)
{
    // Every byte up to a space counts as blank, control characters included; bytes above 0x7F
    // never do.
    return static_cast<unsigned char>(c) <= ' ';
}

bool StartsWithIgnoringAsciiCase(std::string_view AText, std::string_view APrefix)
{
    // Only ASCII letters are folded; all other bytes must match exactly.
    if (AText.size() < APrefix.size())
        return false;
    for (std::size_t i = 0; i < APrefix.size(); ++i) {
        char a = AText[i];
        char b = APrefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// An empty text gives one empty part, and "a||b" gives three parts.
std::vector<std::string_view> SplitAt(std::string_view AText, char ASeparator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = AText.find(ASeparator, start);
        if (at == std::string_view::npos) {
            parts.push_back(AText.substr(start));
            return parts;
        }
        parts.push_back(AText.substr(start, at - start));
        start = at + 1;
    }
}

TProgressMarkup ProgressFromContent(std::string_view AContent)
{
    TProgressMarkup result;
    if (AContent == "-") {
        result.ProgressText = "-";
        return result;
    }
    // "40|busy" gives progress 40 and the text "busy". The bar is checked before the slash, and
    // any split other than two parts leaves progress 0 with no text.
    if (AContent.find('|') != std::string_view::npos) {
        const auto parts = SplitAt(AContent, '|');
        if (parts.size() == 2) {
            result.Progress = ReadMarkupNumber(parts[0]).value_or(0);
            result.ProgressText = std::string(parts[1]);
        }
        return result;
    }
    if (AContent.find('/') != std::string_view::npos) {
        const auto parts = SplitAt(AContent, '/');
        if (parts.size() != 2)
            return result;
        const std::optional<double> divisor = ReadMarkupNumber(parts[1]);
        // A zero divisor gives progress 0 with the text "0" instead of dividing.
        if (divisor && *divisor == 0) {
            result.ProgressText = "0";
            return result;
        }
        // "3/4" gives 75 with the text "3 / 4". An unreadable numerator counts as 0 and an
        // unreadable divisor as 1.
        result.Progress = ReadMarkupNumber(parts[0]).value_or(0) / divisor.value_or(1) * 100;
        result.ProgressText = std::string(parts[0]) + " / " + std::string(parts[1]);
        return result;
    }
    // A plain number carries no text, and an unreadable one gives 0.
    result.Progress = ReadMarkupNumber(AContent).value_or(0);
    return result;
}

} // namespace

std::optional<double> ReadMarkupNumber(std::string_view AText)
{
    while (!AText.empty() && IsBlank(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsBlank(AText.back()))
        AText.remove_suffix(1);
    // A single leading '+' is dropped because std::from_chars does not accept it.
    if (!AText.empty() && AText.front() == '+')
        AText.remove_prefix(1);
    if (AText.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value,
                                              std::chars_format::general);
    // The whole trimmed text must be consumed, so "50%" fails; infinities and NaN are rejected as
    // well.
    if (error != std::errc() || end != AText.data() + AText.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TProgressMarkup> ParseProgressMarkup(std::string_view AText)
{
    if (!StartsWithIgnoringAsciiCase(AText, kProgressMarkupPrefix))
        return std::nullopt;
    // The first '}' after the prefix ends the content: "{progress:50}x" reads 50.
    const std::size_t close = AText.find('}', kProgressMarkupPrefix.size());
    if (close == std::string_view::npos)
        return std::nullopt;
    return ProgressFromContent(
        AText.substr(kProgressMarkupPrefix.size(), close - kProgressMarkupPrefix.size()));
}

TCellMarkup ParseCellMarkup(std::string_view AText)
{
    TCellMarkup markup;
    // The checkbox markups must match the whole text, case included, unlike the progress prefix.
    if (AText == kCheckboxFalseMarkup) {
        markup.Type = stdctCheckbox;
        markup.CheckState = cbUnchecked;
    } else if (AText == kCheckboxTrueMarkup) {
        markup.Type = stdctCheckbox;
        markup.CheckState = cbChecked;
    } else if (auto progress = ParseProgressMarkup(AText)) {
        markup.Type = stdctProgress;
        markup.Progress = std::move(progress);
    } else if (AText.substr(0, kOptionsMarkupPrefix.size()) == kOptionsMarkupPrefix) {
        markup.Type = stdctOptions;
    }
    return markup;
}

std::vector<std::string> SplitCommaText(std::string_view AText)
{
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = AText.size();
    while (p < n && IsBlank(AText[p]))
        ++p;
    while (p < n) {
        std::string item;
        // Inside quotes, "" becomes one quote, and an unclosed quote takes the rest of the text.
        if (AText[p] == '"') {
            ++p;
            while (p < n) {
                if (AText[p] == '"') {
                    if (p + 1 < n && AText[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AText[p++];
            }
        } else {
            const std::size_t start = p;
            // An unquoted item ends at a blank or a comma, so "a b" gives two items and "a,,b"
            // gives an empty middle item.
            while (p < n && !IsBlank(AText[p]) && AText[p] != ',')
                ++p;
            item.assign(AText.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && IsBlank(AText[p]))
            ++p;
        // A comma at the very end adds an empty item: "a," gives "a" and "".
        if (p < n && AText[p] == ',') {
            if (p + 1 == n)
                items.emplace_back();
            do
                ++p;
            while (p < n && IsBlank(AText[p]));
        }
    }
    return items;
}

std::string JoinCommaText(const std::vector<std::string>& AItems)
{
    std::string result;
    for (std::size_t i = 0; i < AItems.size(); ++i) {
        const std::string& item = AItems[i];
        bool quote = false;
        for (const char c : item)
            quote = quote || IsBlank(c) || c == ',' || c == '"';
        if (quote) {
            result += '"';
            for (const char c : item) {
                if (c == '"')
                    result += '"';
                result += c;
            }
            result += '"';
        } else {
            result += item;
        }
        if (i + 1 < AItems.size())
            result += ',';
    }
    // A single empty item is written as "", so splitting it yields one empty item again, while an
    // empty text yields none.
    if (result.empty() && AItems.size() == 1)
        result = "\"\"";
    return result;
}

std::size_t TextLength(std::string_view AText)
{
    std::size_t length = 0;
    for (const char c : AText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++length;
    return length;
}
