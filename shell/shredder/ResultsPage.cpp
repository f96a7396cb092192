#include "shell/shredder/ResultsPage.h"

#include "shell/shredder/ShownItemName.h"

#include "engine/shredder/ShredderController.h"
#include "engine/shredder/ShredderTally.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "foundation/TextLines.h"
#include "foundation/language/PoCatalogue.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.results", AOriginal);
}

// Results read from the queue at a time, and how long one turn of the event loop adds rows
// before the page is laid out and painted and the rest follows: the layout of a long list takes
// about twice as long, and the first turn comes on top of making the page, so a turn is kept
// short enough that both together stay well within 50 ms on a busy machine.
constexpr std::size_t kLinesPerRead = 1024;
constexpr auto kFillTurn = std::chrono::milliseconds(4);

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

std::string ResultStatusText(const TResultRow& row) { return TStatusWords{}.For(row); }

std::string ResultsHeaderText(std::size_t count)
{
    return Korvex3Translator().TranslatePlural("shredder.ui.frame.results", "file processed", "files processed",
                                               count);
}

// ---------------------------------------------------------------------------------------------
// The page

TSecureFileShredderTable::TSecureFileShredderTable(QWidget* owner) : TKorvex3FrameTable(owner)
{
    BeginUpdate();
    Header().SetNumber("0");
    Header().SetText(ResultsHeaderText(0));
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

bool TSecureFileShredderTable::ShowsItsCategories()
{
    const TKorvexPravelTableData& data = TableData();
    return queued_ != nullptr && data.Count() == 3 && &data[0] == queued_ && &data[1] == failed_ &&
           &data[2] == shredded_ && queued_->Caption() == Translated("Queued for shredding");
}

bool TSecureFileShredderTable::ShowsRowsOf(const std::vector<TResultRow>& rows)
{
    return ShowsItsCategories() && shownRows_ && rows.size() >= shownRows_->size() &&
           std::equal(shownRows_->begin(), shownRows_->end(), rows.begin());
}

void TSecureFileShredderTable::FillResults(std::vector<TResultRow> rows)
{
    statusGeneration_ = 0; // the rows shown are no longer the queue's lines as such
    // A list that only grew (or did not change) keeps the rows already made: their texts and
    // measured widths stay, and only the new rows are made.
    if (!ShowsRowsOf(rows)) {
        AddResults(std::move(rows), true);
        return;
    }
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shownRows_->size()));
    AddResults(std::move(rows), false);
}

void TSecureFileShredderTable::AddResults(std::vector<TResultRow> rows, bool startOver)
{
    if (!startOver && rows.empty()) {
        // Opened at every fill, as when the categories are made anew.
        queued_->SetOpened(true);
        failed_->SetOpened(true);
        return;
    }
    // Inside the caller's bracket when it adds several parts at once.
    std::optional<TTableUpdateBracket> bracket;
    if (!Updating())
        bracket.emplace(*this);
    if (startOver) {
        TKorvexPravelTableData& data = TableData();
        data.Clear();
        rowsShown_ = 0;
        shownRows_.emplace();
        queued_ = failed_ = shredded_ = nullptr;
        queued_ = &data.AddCategory(Translated("Queued for shredding"), "queued");
        failed_ = &data.AddCategory(Translated("Shredding failed"), "failed");
        shredded_ = &data.AddCategory(Translated("Successfully shredded"), "shredded");
        for (TKorvexPravelTableDataCategory* category : {queued_, failed_, shredded_})
            category->SetShowHeaders(false);
    }
    rowsShown_ += rows.size();
    Header().SetNumber(std::to_string(rowsShown_));
    Header().SetText(ResultsHeaderText(rowsShown_));
    queued_->SetOpened(true);
    failed_->SetOpened(true);
    const TStatusWords words;
    for (const TResultRow& row : rows) {
        TKorvexPravelTableDataCategory* category = row.Category == TResultCategory::Queued     ? queued_
                                                   : row.Category == TResultCategory::Shredded ? shredded_
                                                                                               : failed_;
        // Item names come from outside: never read as markup, and with control characters and
        // bytes that are not UTF-8 written as escapes, so each name is one line the user can tell
        // from any other.
        category->AddPlainRow({ShownItemName(row.Item), words.For(row)});
    }
    if (shownRows_ && shownRows_->empty())
        shownRows_ = std::move(rows);
    else if (shownRows_)
        shownRows_->insert(shownRows_->end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

namespace {

// The files the last stop left partly overwritten, as failed rows; forgotten in the store, as seen.
// Then what the start finished of the databases an earlier run left in hand.
std::vector<TResultRow> TakeLastStopPartlyOverwrittenRows()
{
    std::vector<TResultRow> rows;
    for (std::string& name : PartlyOverwrittenFilesToSee())
        rows.push_back(
            {std::move(name), TResultCategory::Failed, Translated("left partly overwritten when the program last ended")});
    PartlyOverwrittenFilesSeen();
    // The databases this start finished, or could not, for an earlier run that ended between a
    // deletion and its rebuild.
    for (const TDatabaseFinishedAtStart& database : TakeDatabasesFinishedAtStart())
        rows.push_back({database.Database,
                        database.Outcome == TDatabaseFinishedAtStart::TOutcome::Finished ? TResultCategory::Shredded
                                                                                          : TResultCategory::Failed,
                        DatabaseFinishedAtStartText(database)});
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
    const auto start = std::chrono::steady_clock::now();
    std::optional<TTableUpdateBracket> bracket; // one layout for all parts of this turn
    for (;;) {
        // Only the lines that came since the last fill, while the table still shows the ones before.
        const bool following = statusGeneration_ != 0 && ShowsItsCategories();
        const TShredStatusUpdate update =
            FerroxController().GetQueueStatusEntriesSince(following ? statusGeneration_ : 0, statusShown_, kLinesPerRead);
        const bool appending = following && update.generation == statusGeneration_ && update.first == statusShown_;
        if (!bracket && !(appending && update.entries.empty()))
            bracket.emplace(*this);
        std::vector<TResultRow> rows = ResultRowsFromEntries(update.entries);
        if (!appending)
            rows.insert(rows.begin(), lastStop_->begin(), lastStop_->end());
        AddResults(std::move(rows), !appending);
        shownRows_.reset();
        statusGeneration_ = update.generation;
        statusShown_ = update.first + update.entries.size();
        if (statusShown_ >= update.total)
            return;
        if (std::chrono::steady_clock::now() - start >= kFillTurn) {
            if (!refreshPosted_) {
                refreshPosted_ = true;
                QTimer::singleShot(0, this, [this] {
                    refreshPosted_ = false;
                    RefreshFromController();
                });
            }
            return;
        }
    }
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
