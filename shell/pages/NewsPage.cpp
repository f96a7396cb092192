/*
 * Builds the news page's HTML and fills the page from entry 0 of the news store at every show.
 * Activate runs the document base's Activate first, returns when the store is empty, and otherwise
 * formats the entry's date in the locale's long form before handing BuildNewsHtml's result to
 * SetHtmlText.
 */
#include "shell/pages/NewsPage.h"

#include <QDate>
#include <QLocale>

#include <fmt/format.h>

#include "foundation/DateTime.h"
#include "foundation/online/NewsCheck.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so text just written in is never scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string BuildNewsHtml(std::string_view title, std::string_view text, std::string_view dateText)
{
    const std::string subtitle = FillPlaceholder(
        "News from %s", Korvex3Translator().Translate("korvex3.ui.frame.news", "News from %s"), dateText);
    std::string html = fmt::format("<html><h1>{}</h1><h2>{}</h2><p>{}</p></html>", title, subtitle, text);
    ReplaceAll(html, "<img src=", "<img width=\"100%\" src=");
    ReplaceAll(html, "\\r\\n", "</p><p>");
    return html;
}

std::string TFrameKorvex3News::Caption() { return Korvex3Translator().Translate("korvex3.ui.frame.news", "News"); }

void TFrameKorvex3News::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    TNewsStorage& store = NewsStorage();
    if (store.GetCount() <= 0)
        return;
    const TNewsEntry entry = store.GetEntry(0);
    // Only the year, month and day are used; the time of day is dropped.
    const TDateTimeParts time = DecodeDateTime(entry.Time);
    const QString date = QLocale().toString(QDate(time.Year, time.Month, time.Day), QLocale::LongFormat);
    SetHtmlText(BuildNewsHtml(entry.Title, entry.Text, date.toStdString()));
}
