/*
 * Computes where every part of a drawn table lies and answers which part lies under a point. Run
 * drives it in order: LayoutColumns writes each header's ComputedLeft and ComputedWidth,
 * LayoutHeader places the title header and its actions, and then each category gets its caption,
 * column header and rows, with LayoutRows reading the widths just computed. The rectangles are
 * kept in Actions and Categories and the header rects. HitTest, EntriesBetween and GetFocusTop
 * only read that state, so they answer for the last Run. Content widths come from one shared scan
 * of the rows, using widths and estimates remembered in the cells under the measurer's cache keys.
 */
#include "controls/table/TableLayout.h"

#include "controls/DesignUnits.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// True as soon as one category is collapsible; with no categories it is false. LayoutColumns uses
// it to pick the wider entry indent.
bool AnyCollapsible(const TKorvexPravelTableData& AData)
{
    for (std::int32_t c = 0; c < AData.Count(); ++c)
        if (AData[c].Collapsible())
            return true;
    return false;
}

// What one pass over the rows tells of a column whose width follows its content.
struct TColumnScan {
    // Set by LayoutColumns for columns of width -1 and for kept-whole columns after the first;
    // ScanColumns passes over every other column.
    bool Wanted = false;
    std::int32_t Widest = 0;          // of the widths kept with the cells (and the bold cells)
    // -1 means no estimate has been seen; ContentWidth compares it against the exact width to
    // decide whether a second pass is worth it.
    std::int32_t WidestEstimate = -1; // of the estimates kept with the cells
    // Pointers into the model's cells, left over after measuring; a later ContentWidth call with
    // another limit hands only these to the measurer.
    std::vector<const TKorvexPravelTableDataCell*> Unmeasured;
};

// Calls AVisit(column, cell) for every non-empty text cell of the data categories.
template <typename TVisit>
void ForEachTextCell(const TKorvexPravelTableData& AData, const TVisit& AVisit)
{
    for (std::int32_t c = 0; c < AData.Count(); ++c) {
        const TKorvexPravelTableDataCategory& category = AData[c];
        // Only data categories have rows of cells; picture and container categories are skipped.
        if (category.Mode != tcmData)
            continue;
        for (std::int32_t r = 0; r < category.RowCount(); ++r) {
            // Counts every cell, empty ones too, so the index passed on matches the header index
            // even where a text is skipped.
            std::int32_t column = 0;
            for (const TKorvexPravelTableDataCell& cell : category.Rows[r].Cells) {
                if (!cell.Text().empty())
                    AVisit(column, cell);
                ++column;
            }
        }
    }
}

// One pass over the rows for all the wanted columns at once: a hundred thousand rows are a
// hundred thousand places in memory, visited once per layout, not once per column.
void ScanColumns(const TKorvexPravelTableData& AData, ITableTextMeasurer& AMeasurer, std::vector<TColumnScan>& AScans)
{
    // Both keys are read once per pass; a cell's remembered value counts only under the key it was
    // stored with, and a negative result means none.
    const std::uint32_t key = AMeasurer.WidthCacheKey();
    const std::uint32_t estimateKey = AMeasurer.EstimateCacheKey();
    const auto columns = static_cast<std::int32_t>(AScans.size());
    ForEachTextCell(AData, [&](std::int32_t AColumn, const TKorvexPravelTableDataCell& ACell) {
        // Cells beyond the last header and columns not wanted are ignored.
        if (AColumn >= columns || !AScans[static_cast<std::size_t>(AColumn)].Wanted)
            return;
        // Order of trust: bold cells are measured now, then an exact kept width, then a kept
        // estimate, and only a cell with neither waits in Unmeasured.
        TColumnScan& scan = AScans[static_cast<std::size_t>(AColumn)];
        // Bold cells are few ("error", "in use"): measured as drawn, not by the shared widths.
        if (ACell.IsBold)
            scan.Widest = std::max(scan.Widest, AMeasurer.TextWidth(TTableFont::DataBold, ACell.Text()));
        else if (const std::int32_t kept = ACell.MeasuredWidth(key); kept >= 0)
            scan.Widest = std::max(scan.Widest, kept);
        else if (const std::int32_t estimate = ACell.MeasuredWidth(estimateKey); estimate >= 0)
            scan.WidestEstimate = std::max(scan.WidestEstimate, estimate);
        else
            scan.Unmeasured.push_back(&ACell);
    });
}

// The widest text of a column, exact below ALimit (the column is cut there anyway): the cells'
// kept widths where they hold, the others through the measurer, which need not measure them all.
// A cell kept with an estimate is handed over again only when the estimate could be the widest,
// so a column of a hundred thousand rows laid out again costs its share of one pass over the rows.
std::int32_t ContentWidth(std::int32_t AColumn, TColumnScan& AScan, const TKorvexPravelTableData& AData,
                          const TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer,
                          std::int32_t ALimit)
{
    // Starts from the header caption, so a column is at least as wide as its caption, before the
    // caller's limit applies.
    std::int32_t width = std::max(
        AMeasurer.TextWidth(TTableFont::ColumnHeader, AHeaders.GetHeader(AColumn).Caption), AScan.Widest);
    const std::uint32_t key = AMeasurer.WidthCacheKey();
    std::vector<const TKorvexPravelTableDataCell*>& unmeasured = AScan.Unmeasured;
    // Estimates that could be the widest are looked at again (a second pass, seldom needed).
    if (AScan.WidestEstimate > width && width < ALimit) {
        const std::uint32_t estimateKey = AMeasurer.EstimateCacheKey();
        ForEachTextCell(AData, [&](std::int32_t AOther, const TKorvexPravelTableDataCell& ACell) {
            // Only non-bold cells with no exact width whose estimate beats the current width: with
            // width 120 and estimates 100 and 150, only the 150 cell is queued.
            if (AOther == AColumn && !ACell.IsBold && ACell.MeasuredWidth(key) < 0 &&
                ACell.MeasuredWidth(estimateKey) > width)
                unmeasured.push_back(&ACell);
        });
    }
    // Once the width has reached the limit, measuring more cannot change the column, so the queued
    // cells stay queued.
    if (unmeasured.empty() || width >= ALimit)
        return width;
    std::vector<std::string_view> texts;
    texts.reserve(unmeasured.size());
    for (const TKorvexPravelTableDataCell* cell : unmeasured)
        texts.emplace_back(cell->Text());
    // Preset to -1 so a text the measurer skips reads as neither measured nor estimated.
    std::vector<std::int32_t> widths(texts.size(), -1);
    std::vector<std::int32_t> estimates(texts.size(), -1);
    width = std::max(width, AMeasurer.WidestDataTextWithEstimates(texts, ALimit, widths, estimates));
    // Read after measuring: estimates found wrong on the way are not kept. The scan takes in
    // what was measured, should the column be asked again with another limit.
    const std::uint32_t keptEstimateKey = AMeasurer.EstimateCacheKey();
    // Cells that got no width and no estimate that could be kept remain queued for the next call.
    std::vector<const TKorvexPravelTableDataCell*> left;
    for (std::size_t i = 0; i < unmeasured.size(); ++i) {
        if (widths[i] >= 0) {
            AScan.Widest = std::max(AScan.Widest, widths[i]);
            // A zero key means widths must not be kept, so the cell's memory is left alone.
            if (key != 0)
                unmeasured[i]->RememberWidth(key, widths[i]);
        } else if (estimates[i] >= 0 && keptEstimateKey != 0) {
            AScan.WidestEstimate = std::max(AScan.WidestEstimate, estimates[i]);
            unmeasured[i]->RememberWidth(keptEstimateKey, estimates[i]);
        } else {
            left.push_back(unmeasured[i]);
        }
    }
    // Replacing the queue means a later call with a higher limit measures only what is still
    // unknown.
    unmeasured = std::move(left);
    return width;
}

} // namespace

void TTableLayout::LayoutColumns(const TTableLayoutInput& AInput, const TKorvexPravelTableData& AData,
                                 TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer) const
{
    // Without a bitmap nothing can be measured; with no headers there is nothing to place.
    if (!AInput.HasBitmap || AHeaders.Count() == 0)
        return; // nothing measured: the columns keep their previous values
    const TTableMetrics& m = AInput.Metrics;
    const bool indented = AInput.EntryIcon != kTableIconNone || AnyCollapsible(AData);
    const std::int32_t indent = indented ? m.LeftEntryOffset : m.LeftOffset;
    std::int32_t left = AInput.MarginLeft + indent;
    // Room for all columns and their gaps: width 800, margins 10 and 10, indent 20 and right
    // offset 10 leave 750, starting at left 30.
    std::int32_t avail = AInput.Width - AInput.MarginLeft - indent - m.RightOffset - AInput.MarginRight;
    // The rows are scanned once, when the first column needs its content's width.
    std::vector<TColumnScan> scans(static_cast<std::size_t>(AHeaders.Count()));
    // The scan waits until a column needs its content width, so tables with only fixed widths
    // never touch the rows.
    bool scanned = false;
    const auto contentWidth = [&](std::int32_t AColumn, std::int32_t ALimit) {
        if (!scanned) {
            for (std::int32_t i = 0; i < AHeaders.Count(); ++i) {
                const TKorvexPravelTableColumnHeader& column = AHeaders.GetHeader(i);
                // Must match the columns contentWidth is later asked for; an unwanted column would
                // report only its header caption.
                scans[static_cast<std::size_t>(i)].Wanted = column.Width == -1 || (column.KeepWhole && i > 0);
            }
            ScanColumns(AData, AMeasurer, scans);
            scanned = true;
        }
        return ContentWidth(AColumn, scans[static_cast<std::size_t>(AColumn)], AData, AHeaders, AMeasurer, ALimit);
    };
    // Room kept for the columns whose texts stay whole, with the gap before them; at most three
    // quarters of the area, so the columns before them never vanish altogether.
    std::vector<std::int32_t> kept(static_cast<std::size_t>(AHeaders.Count()), 0);
    // Reserve for kept-whole columns: avail 750 gives 562.
    std::int32_t keptLeft = avail * 3 / 4;
    for (std::int32_t i = 0; i < AHeaders.Count() && keptLeft > 0; ++i) {
        const TKorvexPravelTableColumnHeader& column = AHeaders.GetHeader(i);
        // The first column is never kept whole, whatever its flag says.
        if (!column.KeepWhole || i == 0)
            continue;
        // Example: content 180, declared width 100, cell space 8 and 562 left give a reserve of
        // 188, leaving 374 for later kept columns.
        std::int32_t want = std::max(contentWidth(i, keptLeft), column.Width);
        if (column.MaxWidth >= 0)
            want = std::min(want, column.MaxWidth);
        want = std::min(want + m.CellSpace, keptLeft);
        kept[static_cast<std::size_t>(i)] = want;
        keptLeft -= want;
    }
    // What the columns after I must be left (kept room, or their fixed width).
    const auto keptAfter = [&](std::int32_t I) {
        std::int32_t sum = 0;
        for (std::int32_t j = I + 1; j < AHeaders.Count(); ++j)
            sum += kept[static_cast<std::size_t>(j)] > 0 ? kept[static_cast<std::size_t>(j)]
                                                         : std::max(AHeaders.GetHeader(j).Width, 0);
        return sum;
    };
    // Declared widths of every column without a reserve, placed or not; -1 and -2 add nothing.
    std::int32_t fixed = 0;
    for (std::int32_t i = 0; i < AHeaders.Count(); ++i)
        if (kept[static_cast<std::size_t>(i)] == 0)
            fixed += std::max(AHeaders.GetHeader(i).Width, 0);

    for (std::int32_t i = 0; i < AHeaders.Count(); ++i) {
        TKorvexPravelTableColumnHeader& column = AHeaders.GetHeader(i);
        column.ComputedLeft = left;
        // Once the room is used up, each remaining column sits at the same left with zero width.
        if (avail < 1) {
            column.ComputedWidth = 0;
            continue;
        }
        // The last column takes whatever is left, whatever its declared width.
        if (i == AHeaders.Count() - 1) {
            column.ComputedWidth = avail;
            break;
        }
        const std::int32_t keptHere = kept[static_cast<std::size_t>(i)];
        std::int32_t keptLater = 0;
        for (std::int32_t j = i + 1; j < AHeaders.Count(); ++j)
            keptLater += kept[static_cast<std::size_t>(j)];
        std::int32_t w = column.Width;
        if (column.Width == -1) {
            // Beyond this the content's width makes no difference.
            const std::int32_t room = avail - fixed - keptLater;
            // Example: avail 600, fixed 200 and 188 kept later leave room 212; content of 300 is
            // cut to 212.
            const std::int32_t limit = column.MaxWidth >= 0 ? std::min(room, column.MaxWidth) : room;
            w = std::min(contentWidth(i, limit), room);
        } else if (column.Width == -2) {
            w = avail - keptAfter(i);
        }
        // A kept column gets at least its reserve minus the gap that was counted into it, but
        // never so much that later columns lose their due.
        if (keptHere > 0)
            w = std::min(std::max(w, keptHere - m.CellSpace), avail - keptAfter(i));
        if (column.MaxWidth >= 0 && w > column.MaxWidth)
            w = column.MaxWidth;
        // A column squeezed below nothing would move the next ones back over it.
        w = std::max(w, 0);
        // Left and avail advance by the width plus the gap, so the next column starts after the
        // gap.
        column.ComputedWidth = w;
        left += w + m.CellSpace;
        avail -= w + m.CellSpace;
    }
}

// Widths 100, 80 and 60 with cell 1 empty and cell 2 holding text give 180 for cell 0 when
// spanning; the gaps between columns are not added.
std::int32_t TTableLayout::CellWidth(const TKorvexPravelTableDataRow& ARow, std::int32_t AIndex,
                                     const TKorvexPravelTableHeaderList& AHeaders, bool ASpanning)
{
    // Out-of-range indexes give zero width.
    if (AIndex < 0 || AIndex >= AHeaders.Count())
        return 0;
    std::int32_t width = AHeaders.GetHeader(AIndex).ComputedWidth;
    if (!ASpanning)
        return width;
    for (std::int32_t j = AIndex + 1; j < AHeaders.Count(); ++j) {
        // A missing cell counts as empty and is spanned over.
        const TKorvexPravelTableDataCell* cell = ARow.Cells.GetCell(j);
        if (cell && !cell->Text().empty())
            break;
        width += AHeaders.GetHeader(j).ComputedWidth;
    }
    return width;
}

void TTableLayout::LayoutHeader(const TTableLayoutInput& AInput, ITableTextMeasurer& AMeasurer)
{
    const TTableMetrics& m = AInput.Metrics;
    const std::int32_t right = AInput.Width - m.RightOffset - AInput.MarginRight;
    // Without a header number the smaller header height is used.
    const std::int32_t height = AInput.HeaderNumber.empty() ? m.HeaderSmallHeight : m.HeaderHeight;
    HeaderTextRect = {AInput.MarginLeft + m.LeftOffset, 0, right, height - m.HeaderTextBottomOffset};
    HeaderRect = {AInput.MarginLeft + m.LeftOffset, 0, right, height};
    HeaderTitleRect = HeaderTextRect;
    // One entry per action, hidden ones included, so an index into Actions is also an index into
    // AInput.Actions; hidden actions keep default rects.
    Actions.assign(AInput.Actions.size(), {});
    if (!AInput.HasBitmap)
        return;

    // The title starts after the header number's width; an entry icon adds a fixed ten pixels
    // more.
    HeaderTitleRect.Left += AMeasurer.TextWidth(TTableFont::HeaderNumber, AInput.HeaderNumber);
    if (AInput.EntryIcon != kTableIconNone)
        HeaderTitleRect.Left += 10;

    const std::int32_t bottom = HeaderTextRect.Bottom;
    const std::int32_t cap = AMeasurer.CapHeight(TTableFont::HeaderAction);
    // Actions are placed right to left from the text rect's right edge, each taking its text, icon
    // and spacing off x.
    std::int32_t x = HeaderTextRect.Right;
    for (std::size_t a = 0; a < AInput.Actions.size(); ++a) {
        const TTableHeaderActionInfo& action = AInput.Actions[a];
        if (!action.Visible)
            continue;
        TTableActionRects& rects = Actions[a];
        const std::int32_t tw = AMeasurer.TextWidth(TTableFont::HeaderAction, action.Caption);
        const std::int32_t th = AMeasurer.TextHeight(TTableFont::HeaderAction, action.Caption);
        rects.Text = {x - tw, bottom - th, x, bottom};
        x -= tw + m.HeaderIconDistance;
        // The icon runs from cap plus a quarter of cap above the text bottom to a quarter cap
        // below it: cap 12 gives top bottom-15 and bottom bottom+3, height 18. Its width is set
        // below.
        rects.Icon = {x, bottom - cap - cap / 4, x, bottom + cap / 4};
        const std::int32_t iconHeight = rects.Icon.Bottom - rects.Icon.Top;
        const std::int32_t iw =
            (!action.HasIcon || action.IconAspect <= 0 || iconHeight <= 0) ? 0 : N(iconHeight * action.IconAspect);
        rects.Icon.Left = x - iw;
        x -= iw + m.HeaderActionDistance;
        // The hit area spans from the icon's left to the text's right, so clicking the icon
        // counts.
        rects.Hit = rects.Text;
        rects.Hit.Left = rects.Icon.Left;
        rects.Focus = rects.Text;
        // The focus frame takes in the icon only when the action has one, then grows by fixed
        // pixel amounts.
        if (action.HasIcon)
            rects.Focus.Left = rects.Icon.Left;
        rects.Focus.Left -= 6;
        rects.Focus.Bottom += 9;
        rects.Focus.Right += 6;
    }
}

std::int32_t TTableLayout::LayoutRows(const TTableLayoutInput& AInput, TKorvexPravelTableDataCategory& ACategory,
                                      const TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer,
                                      std::int32_t Y)
{
    const TTableMetrics& m = AInput.Metrics;
    const std::int32_t right = AInput.Width - m.RightOffset - AInput.MarginRight;
    // Rows start at the plain left offset only when neither a collapser nor an entry icon needs
    // the space.
    const bool plainLeft = !ACategory.Collapsible() && AInput.EntryIcon == kTableIconNone;
    const std::int32_t entryLeft = AInput.MarginLeft + (plainLeft ? m.LeftOffset : m.LeftCategoryOffset);
    const bool expanding = AInput.RowExpanding && AInput.HasBitmap;
    // One line measured as the wrapped texts are: a font whose line box rounds a pixel taller than
    // its height must not make every single-line row a pixel taller than its design.
    const std::int32_t lineHeight =
        expanding ? AMeasurer.WrappedHeight(TTableFont::Data, "A", std::numeric_limits<std::int32_t>::max() / 2) : 0;
    // Run must have sized Entries to the row count before this is called.
    auto& entries = Categories[static_cast<std::size_t>(ACategory.Index())].Entries;
    for (std::int32_t r = 0; r < ACategory.RowCount(); ++r) {
        TKorvexPravelTableDataRow& row = ACategory.Rows[r];
        std::int32_t h = m.RowEntryHeight;
        if (expanding) {
            // Only cells that have both a cell and a header are measured.
            const std::int32_t cells = std::min(row.Cells.Count(), AHeaders.Count());
            for (std::int32_t i = 0; i < cells; ++i) {
                const std::string& text = row.Cells.GetCell(i)->Text();
                // Texts starting with a brace are left out of the row height.
                if (!text.empty() && text.front() == '{')
                    continue;
                const std::int32_t width = CellWidth(row, i, AHeaders, AInput.ColumnSpanning);
                h = std::max(h, AMeasurer.WrappedHeight(TTableFont::Data, text, width) + m.RowEntryHeight - lineHeight);
            }
        }
        TTableEntryRects& rects = entries[static_cast<std::size_t>(r)];
        // Entry rect spans from the indented left to the right edge; the icon rect is the strip
        // left of the category offset, always one design row tall.
        rects.Entry = {entryLeft, Y, right, Y + h};
        rects.Icon = {AInput.MarginLeft + m.LeftOffset, Y, AInput.MarginLeft + m.LeftCategoryOffset,
                      Y + m.RowEntryHeight};
        // Written back so the model knows each row's place.
        row.LayoutRect = rects.Entry;
        Y += h;
    }
    return Y;
}

// Columns come first since rows wrap to their widths; Categories is reset before rows write into
// it.
void TTableLayout::Run(const TTableLayoutInput& AInput, TKorvexPravelTableData& AData,
                       TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer)
{
    const TTableMetrics& m = AInput.Metrics;
    LayoutColumns(AInput, AData, AHeaders, AMeasurer);
    Categories.assign(static_cast<std::size_t>(AData.Count()), {});
    LayoutHeader(AInput, AMeasurer);

    const std::int32_t right = AInput.Width - m.RightOffset - AInput.MarginRight;
    // Without a shown header the content starts at 0.
    std::int32_t Y = AInput.HeaderShow ? HeaderRect.Bottom : 0;
    for (std::int32_t c = 0; c < AData.Count(); ++c) {
        TKorvexPravelTableDataCategory& category = AData[c];
        TTableCategoryRects& rects = Categories[static_cast<std::size_t>(c)];
        const std::int32_t s = m.ExpanderSize;
        rects.Caption = {AInput.MarginLeft + m.LeftCategoryOffset, Y, right, Y + m.CategoryClosedHeight};
        rects.Expander = {AInput.MarginLeft + m.LeftOffset, Y + (m.CategoryClosedHeight - s) / 2,
                          AInput.MarginLeft + m.LeftOffset + s, Y + (m.CategoryClosedHeight - s) / 2 + s};
        rects.CaptionFocus = {AInput.MarginLeft + m.LeftOffset - 2, Y + 2, right + 2, Y + m.CategoryClosedHeight - 2};
        // A hidden caption keeps its rects with zero height and takes no vertical room.
        if (!category.ShowCategoryCaption()) {
            rects.Caption.Bottom = rects.Caption.Top;
            rects.Expander.Bottom = rects.Expander.Top;
            rects.CaptionFocus.Bottom = rects.CaptionFocus.Top;
        } else {
            Y += m.CategoryClosedHeight;
        }
        // The body starts below the caption; Whole's bottom is set once the body is placed.
        rects.Whole = rects.Caption;
        rects.Whole.Top = Y;
        bool bottomSpace = category.Opened();
        if (category.Opened() && category.Mode == tcmData) {
            rects.Entries.resize(static_cast<std::size_t>(category.RowCount()));
            // An open category with no rows gets no header and no bottom padding.
            if (category.RowCount() == 0) {
                bottomSpace = false;
            } else {
                // The column-header rect is set even when the headers are hidden; only then does
                // it take no room.
                rects.ColumnHeader = {AInput.MarginLeft + m.LeftCategoryOffset, Y, right, Y + m.CategoryHeaderHeight};
                if (category.ShowHeaders())
                    Y += m.CategoryHeaderHeight;
                Y = LayoutRows(AInput, category, AHeaders, AMeasurer, Y);
            }
        } else if (category.Opened() && category.Mode == tcmPicture && category.Picture) {
            // Picture and container bodies take their own heights; without a picture or control
            // they take none.
            Y += category.Picture->height();
        } else if (category.Opened() && category.Mode == tcmContainer && category.Control) {
            Y += category.Control->height();
        }
        // Open categories end with padding plus one pixel, except data categories without rows.
        if (bottomSpace)
            Y += m.CategoryBottomPadding + 1;
        rects.Whole.Bottom = Y;
    }
    ContentHeight = Y;
}

TKorvexPravelTableHit TTableLayout::HitTest(std::int32_t X, std::int32_t Y, const TKorvexPravelTableData& AData,
                                            const TKorvexPravelTableHeaderList& AHeaders) const
{
    // Actions are tested first, so they win over anything beneath them.
    for (std::size_t a = 0; a < Actions.size(); ++a)
        if (ContainsHalfOpen(Actions[a].Hit, X, Y))
            return {thkHeaderAction, -1, static_cast<std::int32_t>(a), -1};

    // Only categories present both in the last layout and in the data are tested.
    const auto categories = std::min(static_cast<std::int32_t>(Categories.size()), AData.Count());
    for (std::int32_t c = 0; c < categories; ++c) {
        const TTableCategoryRects& rects = Categories[static_cast<std::size_t>(c)];
        const TKorvexPravelTableDataCategory& category = AData[c];
        if (ContainsHalfOpen(rects.CaptionFocus, X, Y))
            return {ContainsHalfOpen(rects.Action, X, Y) ? thkCategoryAction : thkCategoryCaption, c, -1, -1};
        if (!category.Opened())
            continue;
        // Entries are tested only when their count still matches the rows, so a layout older than
        // the data finds no entry.
        if (category.Mode == tcmData && static_cast<std::int32_t>(rects.Entries.size()) == category.RowCount()) {
            // Only the entries whose rects meet the one-pixel line at Y are checked.
            const auto [first, last] = EntriesBetween(c, Y, Y + 1);
            for (std::int32_t r = first; r < last; ++r) {
                const TTableEntryRects& entry = rects.Entries[static_cast<std::size_t>(r)];
                if (ContainsHalfOpen(entry.Entry, X, Y)) {
                    std::int32_t column = -1;
                    for (std::int32_t i = 0; i < AHeaders.Count() && column < 0; ++i) {
                        const TKorvexPravelTableColumnHeader& h = AHeaders.GetHeader(i);
                        // Both edges count here, so a point on a boundary belongs to the earlier
                        // column; -1 when X lies in no column.
                        if (h.ComputedLeft <= X && X <= h.ComputedLeft + h.ComputedWidth)
                            column = i;
                    }
                    return {thkEntry, c, r, column};
                }
                if (ContainsHalfOpen(entry.Icon, X, Y))
                    return {thkEntryIcon, c, r, -1};
            }
        } else if (category.Mode == tcmPicture && ContainsHalfOpen(rects.Whole, X, Y)) {
            return {thkCategoryBody, c, -1, -1};
        }
    }
    // An empty hit when nothing lies under the point.
    return {};
}

// Entries at 0-20, 20-40, 40-60 and top 25, bottom 45 give first 1 and last 3.
std::pair<std::int32_t, std::int32_t> TTableLayout::EntriesBetween(std::int32_t ACategory, std::int32_t ATop,
                                                                   std::int32_t ABottom) const
{
    // Unknown categories give an empty range.
    if (ACategory < 0 || ACategory >= static_cast<std::int32_t>(Categories.size()))
        return {0, 0};
    const auto& entries = Categories[static_cast<std::size_t>(ACategory)].Entries;
    // Entries follow each other downwards without overlapping, so both ends are binary searches.
    const auto first = std::partition_point(entries.begin(), entries.end(),
                                            [&](const TTableEntryRects& e) { return e.Entry.Bottom <= ATop; });
    const auto last = std::partition_point(first, entries.end(),
                                           [&](const TTableEntryRects& e) { return e.Entry.Top < ABottom; });
    return {static_cast<std::int32_t>(first - entries.begin()), static_cast<std::int32_t>(last - entries.begin())};
}

std::int32_t TTableLayout::GetFocusTop(const TKorvexPravelTableHit& AFocus) const
{
    // Unknown categories, and in the switch below unknown entries and other kinds, give 0.
    if (AFocus.CategoryIndex < 0 || AFocus.CategoryIndex >= static_cast<std::int32_t>(Categories.size()))
        return 0;
    const TTableCategoryRects& rects = Categories[static_cast<std::size_t>(AFocus.CategoryIndex)];
    switch (AFocus.Kind) {
    case thkCategoryCaption:
        return rects.Caption.Top;
    case thkEntry:
    case thkEntryIcon:
        if (AFocus.EntryIndex >= 0 && AFocus.EntryIndex < static_cast<std::int32_t>(rects.Entries.size()))
            return rects.Entries[static_cast<std::size_t>(AFocus.EntryIndex)].Entry.Top;
        return 0;
    case thkCategoryBody:
        return rects.Whole.Top;
    default:
        return 0;
    }
}
