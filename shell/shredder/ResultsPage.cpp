#include "shell/shredder/ResultsPage.h"

#include "shell/shredder/ShownItemName.h"

#include "engine/shredder/ShredderController.h"
#include "engine/shredder/ShredderTally.h"
#include "foundation/language/PoCatalogue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.results", AOriginal);
}

// The three status words, looked up once per fill rather than once per row.
struct TStatusWords {
    std::string Queued = Translated("queued");
    std::string Shredded = Translated("shredded");
    std::string Failed = Translated("failed");

    // "queued", "shredded" or "failed", the last two followed by the reason when known.
    std::string For(const TResultRow& row) const
    {
        if (row.Category == TResultCategory::Queued)
            return Queued;
        // A removed link, say: done, and what was done instead of overwriting.
        const std::string& word = row.Category == TResultCategory::Shredded ? Shredded : Failed;
        return row.Reason.empty() ? word : word + ": " + row.Reason;
    }
};

} // namespace

TResultRow CategoriseResultLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto separator = line.rfind('=');
    if (separator == std::string_view::npos)
        return {std::string(line), TResultCategory::Failed, {}};
    const std::string_view value = line.substr(separator + 1);
    TResultRow row{std::string(line.substr(0, separator)), TResultCategory::Failed, {}};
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
        rows.push_back({entry.item, shredded ? TResultCategory::Shredded : TResultCategory::Failed, entry.reason});
    }
    return rows;
}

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

std::string ResultStatusText(const TResultRow& row) { return TStatusWords{}.For(row); }

// ---------------------------------------------------------------------------------------------
// The page

TSecureFileShredderTable::TSecureFileShredderTable(QWidget* owner) : TKorvex3FrameTable(owner)
{
    BeginUpdate();
    Header().SetNumber("0");
    Header().SetText(Translated("files processed"));
    Header().SetShow(true);
    // A long item gives way (cut in the middle, so the file name at its end stays; whole in a
    // tool tip), never the status with its reason, which says what is still on the disk.
    Headers().AddHeader(Translated("Filename"), -1, taLeftJustify).Elide = teElideMiddle;
    Headers().AddHeader(Translated("Status"), -1, taRightJustify).KeepWhole = true;
    EndUpdate();
}

void TSecureFileShredderTable::InitializeContent()
{
    TKorvex3FrameTable::InitializeContent();
    Header().ClearActions();
    (void)Header().AddAction(CloseAction()); // the built-in styles refuse it
}

bool TSecureFileShredderTable::ShowsRowsOf(const std::vector<TResultRow>& rows)
{
    // The categories must still be the ones this table made, in the language they were made in.
    const TKorvexPravelTableData& data = TableData();
    if (queued_ == nullptr || data.Count() != 3 || &data[0] != queued_ || &data[1] != failed_ || &data[2] != shredded_ ||
        queued_->Caption() != Translated("Queued for shredding") || rows.size() < shownRows_.size())
        return false;
    return std::equal(shownRows_.begin(), shownRows_.end(), rows.begin());
}

void TSecureFileShredderTable::FillResults(std::vector<TResultRow> rows)
{
    // A list that only grew (or did not change) keeps the rows already made: their texts and
    // measured widths stay, and only the new rows are made.
    const bool grown = ShowsRowsOf(rows);
    if (grown && rows.size() == shownRows_.size()) {
        // Opened at every fill, as when the categories are made anew.
        queued_->SetOpened(true);
        failed_->SetOpened(true);
        return;
    }
    const TTableUpdateBracket bracket(*this);
    if (!grown) {
        TKorvexPravelTableData& data = TableData();
        data.Clear();
        shownRows_.clear();
        queued_ = failed_ = shredded_ = nullptr;
        queued_ = &data.AddCategory(Translated("Queued for shredding"), "queued");
        failed_ = &data.AddCategory(Translated("Shredding failed"), "failed");
        shredded_ = &data.AddCategory(Translated("Successfully shredded"), "shredded");
        for (TKorvexPravelTableDataCategory* category : {queued_, failed_, shredded_})
            category->SetShowHeaders(false);
    }
    Header().SetNumber(std::to_string(rows.size()));
    queued_->SetOpened(true);
    failed_->SetOpened(true);
    const TStatusWords words;
    const auto firstNew = rows.begin() + static_cast<std::ptrdiff_t>(shownRows_.size());
    for (auto row = firstNew; row != rows.end(); ++row) {
        TKorvexPravelTableDataCategory* category = row->Category == TResultCategory::Queued     ? queued_
                                                   : row->Category == TResultCategory::Shredded ? shredded_
                                                                                                : failed_;
        // Item names come from outside: never read as markup, and with control characters and
        // bytes that are not UTF-8 written as escapes, so each name is one line the user can tell
        // from any other.
        category->AddPlainRow({ShownItemName(row->Item), words.For(*row)});
    }
    if (shownRows_.empty())
        shownRows_ = std::move(rows);
    else
        shownRows_.insert(shownRows_.end(), std::make_move_iterator(firstNew), std::make_move_iterator(rows.end()));
}

namespace {

// The files the last stop left partly overwritten, as failed rows; forgotten in the store, as seen.
std::vector<TResultRow> TakeLastStopPartlyOverwrittenRows()
{
    std::vector<TResultRow> rows;
    for (std::string& name : PartlyOverwrittenFilesToSee())
        rows.push_back(
            {std::move(name), TResultCategory::Failed, Translated("left partly overwritten when the program last ended")});
    PartlyOverwrittenFilesSeen();
    return rows;
}

} // namespace

void TSecureFileShredderTable::RefreshFromController()
{
    // The queue's records rather than its status text: they keep every item whole and carry the
    // reason each failed one gave.
    // Taken at the page's first fill, which shows them: the page keeps them for the rest of this
    // run, the next start no more.
    if (!lastStop_)
        lastStop_ = TakeLastStopPartlyOverwrittenRows();
    std::vector<TResultRow> rows = ResultRowsFromEntries(FerroxController().GetQueueStatusEntries());
    rows.insert(rows.begin(), lastStop_->begin(), lastStop_->end());
    FillResults(std::move(rows));
}

std::string TFrameKorvex3ShredderResults::Caption() { return Translated("Secure File Shredder Results"); }

void TFrameKorvex3ShredderResults::Activate()
{
    // Not the base's: this page has no Apply to keep track of.
    if (TSecureFileShredderTable* table = ResultsTable())
        table->RefreshFromController();
}

void TFrameKorvex3ShredderResults::ParametersChanged()
{
    inherited::ParametersChanged();
    const auto* strings = dynamic_cast<const TKorvex3FrameStringsParameters*>(Parameters.get());
    if (strings != nullptr && ResultsTable() != nullptr)
        ResultsTable()->FillResults(TextLines(strings->Text));
}
