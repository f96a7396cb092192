/*
 * Collects debug-log lines into a capped list owned by this module and shows a snapshot of them as
 * escaped, preformatted HTML each time the Logging page is shown. Start-up first tears down any
 * earlier list and sink. It then creates a new list, registers both log page classes and adds a
 * sink whose two handlers append a single line or a run of lines. Tear-down removes the sink
 * before it frees the list, so no handler keeps a pointer into freed memory. The list pointer and
 * the sink id are the state these functions and the page share.
 */
#include "shell/pages/DebugLogPage.h"

#include <fmt/format.h>

#include <memory>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/pages/ConnectionLogPage.h"

namespace {

// Null before start-up and after tear-down; the page and DebugLogLines must allow for that.
std::unique_ptr<TDebugLogLines> collectedLines;
TDebugLogHandlerId collectingSink = 0;

} // namespace

std::string EscapeHtml(std::string_view text)
{
    std::string escaped;
    // The input length is only a lower bound, because every escape makes the text longer.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        // Every other byte is copied as it is, including the bytes of multi-byte UTF-8 characters.
        default: escaped += c;
        }
    }
    return escaped;
}

std::string BuildLogPageHtml(const std::vector<std::string>& lines, std::string_view emptyText, std::size_t dropped)
{
    // With no lines the dropped count is not shown.
    if (lines.empty())
        return "<body><p>" + EscapeHtml(emptyText) + "</p></body>";
    std::string html = "<body>";
    if (dropped > 0)
        html += fmt::format("<p>({} earlier lines are no longer kept.)</p>", dropped);
    html += "<pre>";
    for (const auto& line : lines) {
        html += EscapeHtml(line);
        html += '\n';
    }
    html += "</pre></body>";
    return html;
}

TDebugLogLines* DebugLogLines() { return collectedLines.get(); }

std::string TFrameKorvex3DebugLog::Caption()
{
    return Korvex3Translator().Translate("korvex3.ui.frame.debuglog", "Logging");
}

void TFrameKorvex3DebugLog::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    const std::string empty = Korvex3Translator().Translate("korvex3.ui.frame.debuglog", "No debug entries logged yet.");
    // Before start-up or after tear-down the page shows only the empty text.
    if (collectedLines == nullptr) {
        SetHtmlText(BuildLogPageHtml({}, empty));
        return;
    }
    const auto copy = collectedLines->Copy();
    SetHtmlText(BuildLogPageHtml(copy.Lines, empty, copy.Dropped));
}

void Korvex3UIFrameDebugLogStartup()
{
    // A second start-up would otherwise leave the old sink appending to a list that had been
    // replaced.
    Korvex3UIFrameDebugLogTeardown();
    collectedLines = std::make_unique<TDebugLogLines>();
    // The sink runs on whichever thread writes a line; the list's own lock serialises it with the
    // page's copy.
    RegisterFrameClass(TFrameKorvex3DebugLog::StaticFrameClass());
    RegisterFrameClass(TFrameKorvex3ConnectionLog::StaticFrameClass());
    // Both handlers hold the raw list pointer, which stays valid because tear-down removes the
    // sink before it resets the list.
    collectingSink = AddDebugLogTextHandler(
        [lines = collectedLines.get()](const std::string& line) { lines->Append(line); },
        [lines = collectedLines.get()](const std::vector<std::string>& run) { lines->Append(run); });
}

void Korvex3UIFrameDebugLogTeardown()
{
    RemoveDebugLogTextHandler(collectingSink);
    collectingSink = 0;
    collectedLines.reset();
}
