/*
 * Splits text at each newline into owned strings: "a\n\nb\n" gives "a", "" and "b", and empty text
 * gives none.
 */
#include "foundation/TextLines.h"

std::vector<std::string> TextLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}
