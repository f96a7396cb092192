#pragma once

// The results page: every work item processed in this run, grouped by how it ended. A failed item
// also says why it failed (the step and the system's reason), so the user knows what is still on
// the disk.

#include "engine/shredder/ShredQueue.h"
#include "shell/pages/FrameFramework.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// --- what the page shows, apart from any widget ---

enum class TResultCategory { Queued, Failed, Shredded };

struct TResultRow {
    std::string Item;
    TResultCategory Category = TResultCategory::Failed;
    std::string Reason; // why it failed, or what a done item did instead of overwriting; may be empty
    bool operator==(const TResultRow&) const = default;
};

// One status line: the item is the text before the last "=" (items may hold "=" themselves, the
// status is what follows); "0" is queued, "1" shredded, anything else failed. A line without "="
// is shown whole as a failed item, so nothing processed ever disappears from the page.
[[nodiscard]] TResultRow CategoriseResultLine(std::string_view line);
[[nodiscard]] std::vector<TResultRow> ResultRowsFromLines(const std::vector<std::string>& lines);
// The queue's own records, which keep items with line breaks whole and carry the reasons.
[[nodiscard]] std::vector<TResultRow> ResultRowsFromEntries(const std::vector<TShredStatusEntry>& entries);

// The status cell: "queued", "shredded" or "failed", the last two followed by the reason when known.
[[nodiscard]] std::string ResultStatusText(const TResultRow& row);

// The results table's title beside its count of COUNT items: "file processed" for one.
[[nodiscard]] std::string ResultsHeaderText(std::size_t count);

// --- the page ---

// BeginUpdate now, EndUpdate when it goes (also when the filling fails).
class TTableUpdateBracket {
public:
    explicit TTableUpdateBracket(TCustomKorvexPravelTable& table) : table_(table) { table_.BeginUpdate(); }
    ~TTableUpdateBracket() { table_.EndUpdate(); }
    TTableUpdateBracket(const TTableUpdateBracket&) = delete;
    TTableUpdateBracket& operator=(const TTableUpdateBracket&) = delete;

private:
    TCustomKorvexPravelTable& table_;
};

class TSecureFileShredderTable : public TKorvex3FrameTable {
public:
    explicit TSecureFileShredderTable(QWidget* owner = nullptr);

    // Rebuilds the table from ROWS: the title number is their count, then the three categories
    // (queued and failed opened) with one row each.
    void FillResults(std::vector<TResultRow> rows);
    // The same from status lines ("item=status").
    void FillResults(const std::vector<std::string>& lines) { FillResults(ResultRowsFromLines(lines)); }
    // Fills from the controller's results, after the files the program's last stop left partly
    // overwritten (failed rows, until this page has shown them once). Only the results that came
    // since the last fill are read; a long run's are added a part per turn of the event loop, so
    // the window never waits for a hundred thousand rows at once.
    void RefreshFromController();

    // The categories of the last fill (null before the first).
    TKorvexPravelTableDataCategory* QueuedCategory() const { return queued_; }
    TKorvexPravelTableDataCategory* FailedCategory() const { return failed_; }
    TKorvexPravelTableDataCategory* ShreddedCategory() const { return shredded_; }

protected:
    void InitializeContent() override;

private:
    TKorvexPravelTableDataCategory* queued_ = nullptr;
    TKorvexPravelTableDataCategory* failed_ = nullptr;
    TKorvexPravelTableDataCategory* shredded_ = nullptr;
    // Whether the categories are still the ones this table made, in this language.
    [[nodiscard]] bool ShowsItsCategories();
    // Whether the table shows ROWS' first rows already, in this language (so only the rest is added).
    [[nodiscard]] bool ShowsRowsOf(const std::vector<TResultRow>& rows);
    // Adds ROWS after those shown, or (ASTARTOVER) makes the categories anew and shows ROWS alone.
    void AddResults(std::vector<TResultRow> rows, bool startOver);

    std::optional<std::vector<TResultRow>> lastStop_;
    std::size_t rowsShown_ = 0;
    // The rows the categories hold, in the order they came, when they were given whole (a fill
    // from the queue keeps no copy of its lines: the generation below says what is shown).
    std::optional<std::vector<TResultRow>> shownRows_;
    // The queue's lines shown after the last stop's rows: their generation (0 when the rows came
    // from elsewhere) and how many, so a show reads only the lines that came since.
    std::uint64_t statusGeneration_ = 0;
    std::size_t statusShown_ = 0;
    bool refreshPosted_ = false; // the rest of a long list follows in a later turn
};

class TFrameKorvex3ShredderResults : public TCustomKorvex3FullTableFrame<TSecureFileShredderTable> {
    KORVEX3_FRAME(TFrameKorvex3ShredderResults, TCustomKorvex3FullTableFrame<TSecureFileShredderTable>)

public:
    using inherited::inherited;

    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &TFrameKorvex3ShredderResults::Caption;

    // Refills from the controller at every show.
    void Activate() override;
    // Strings parameters bring their own lines.
    void ParametersChanged() override;

    TSecureFileShredderTable* ResultsTable() const { return static_cast<TSecureFileShredderTable*>(FullTable()); }
};
