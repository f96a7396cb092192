/*
 * Turns the engine's results into rows for the results page and gives each row its translated
 * status text. Rows come either from "item=status" text lines, which TextLines splits out of a
 * whole text, or from the queue's status entries, which carry a reason for items that did not
 * shred. Each status word is translated in the "shredder.ui.frame.results" context.
 */
#include "shell/Shredder.UI.Frame.Results.h"

#include "foundation/PoCatalogue.h"

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.results", AOriginal);
}

} // namespace

TResultRow CategoriseResultLine(std::string_view line)
{
    // One trailing carriage return is removed, so lines from CRLF text parse like LF lines.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The last '=' is used: "a=b.txt=1" gives the item "a=b.txt", shredded.
    const auto separator = line.rfind('=');
    if (separator == std::string_view::npos)
        return {std::string(line), TResultCategory::Failed, {}};
    const std::string_view value = line.substr(separator + 1);
    TResultRow row{std::string(line.substr(0, separator)), TResultCategory::Failed, {}};
    // The comparison is exact, so "01" or "1 " counts as failed.
    if (value == "0")
        row.Category = TResultCategory::Queued;
    else if (value == "1")
        row.Category = TResultCategory::Shredded;
    return row;
}

std::vector<TResultRow> ResultRowsFromLines(const std::vector<std::string>& lines)
{
    std::vector<TResultRow> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines)
        rows.push_back(CategoriseResultLine(line));
    return rows;
}

std::vector<TResultRow> ResultRowsFromEntries(const std::vector<TShredStatusEntry>& entries)
{
    std::vector<TResultRow> rows;
    rows.reserve(entries.size());
    for (const TShredStatusEntry& entry : entries) {
        // Interrupted items never get a status line; should one come, it is not done either.
        const bool shredded = entry.status == TShredOutcome::Shredded;
        // The reason is kept only for rows that are not shredded.
        rows.push_back({entry.item, shredded ? TResultCategory::Shredded : TResultCategory::Failed,
                        shredded ? std::string() : entry.reason});
    }
    return rows;
}

std::vector<std::string> TextLines(std::string_view text)
{
    std::vector<std::string> lines;
    // "a\nb\n" gives "a" and "b"; "a\n\nb" keeps the empty middle line; an empty text gives no
    // lines.
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string ResultStatusText(const TResultRow& row)
{
    switch (row.Category) {
    case TResultCategory::Queued:
        return Translated("queued");
    case TResultCategory::Shredded:
        return Translated("shredded");
    // Failed, and any value outside the enumerators, falls through to the text below.
    case TResultCategory::Failed:
        break;
    }
    const std::string failed = Translated("failed");
    // For example "failed: access denied", or just "failed" without a reason, before translation.
    return row.Reason.empty() ? failed : failed + ": " + row.Reason;
}
