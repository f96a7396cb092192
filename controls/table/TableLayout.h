#pragma once

// Where every element of the drawn table lies: column widths, the title header with its
// actions, caption lines, column-header lines and entries, all in content pixels; and the
// reverse, which element lies under a point. Text is measured through a seam so the numbers
// can be checked without fonts.

#include "controls/table/TableContent.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The fonts the table measures with.
// DataBold: the data font as a bold cell draws it.
enum class TTableFont { HeaderNumber, HeaderAction, Category, ColumnHeader, Data, DataBold };

class ITableTextMeasurer {
public:
    virtual ~ITableTextMeasurer() = default;
    // Width and height of a one-line text.
    virtual std::int32_t TextWidth(TTableFont AFont, std::string_view AText) = 0;
    virtual std::int32_t TextHeight(TTableFont AFont, std::string_view AText) = 0;
    // Height of a text wrapped at word boundaries to AWidth.
    virtual std::int32_t WrappedHeight(TTableFont AFont, std::string_view AText, std::int32_t AWidth) = 0;
    // Baseline minus cap line.
    virtual std::int32_t CapHeight(TTableFont AFont) = 0;
    // Nonzero: data-font widths measured now may be kept with the cells and used again until
    // the key changes (a new key for new fonts). Zero: measure every time.
    virtual std::uint32_t WidthCacheKey() const { return 0; }
    // The data-font widths of many texts at once (AWidths[i] for ATexts[i]), for a column of
    // thousands of rows; a measurer may share the work out. Same numbers as TextWidth.
    virtual void DataTextWidths(std::span<const std::string_view> ATexts, std::span<std::int32_t> AWidths)
    {
        for (std::size_t i = 0; i < ATexts.size() && i < AWidths.size(); ++i)
            AWidths[i] = TextWidth(TTableFont::Data, ATexts[i]);
    }
    // The widest of many data-font texts, exact below ALimit: a column is never wider than its
    // limit, so a measurer may stop once a text reaches it, and may skip a text it can tell is
    // no wider than one it measured. AWidths[i] gets the width of ATexts[i] where it was
    // measured, -1 where it was skipped. 0 for no text.
    virtual std::int32_t WidestDataText(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                        std::span<std::int32_t> AWidths)
    {
        (void)ALimit;
        DataTextWidths(ATexts, AWidths);
        std::int32_t widest = 0;
        for (std::size_t i = 0; i < ATexts.size() && i < AWidths.size(); ++i)
            widest = std::max(widest, AWidths[i]);
        return widest;
    }
    // Nonzero: the estimates WidestDataTextWithEstimates hands out may be kept with the cells and
    // used again until the key changes (new fonts, or estimates found wrong). Zero: none kept.
    virtual std::uint32_t EstimateCacheKey() const { return 0; }
    // WidestDataText, and for each text skipped on an estimate of its width the estimate in
    // AEstimates[i] (-1 for the others): the next layout of the same column need not estimate
    // it again, only look whether it could be the widest.
    virtual std::int32_t WidestDataTextWithEstimates(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                                     std::span<std::int32_t> AWidths,
                                                     std::span<std::int32_t> AEstimates)
    {
        std::fill(AEstimates.begin(), AEstimates.end(), -1);
        return WidestDataText(ATexts, ALimit, AWidths);
    }
};

// The design sizes in pixels for the current screen.
struct TTableMetrics {
    std::int32_t LeftOffset = 0;          // LO
    std::int32_t LeftCategoryOffset = 0;  // LC
    std::int32_t LeftEntryOffset = 0;     // LE
    std::int32_t RightOffset = 0;         // RO
    std::int32_t RowEntryHeight = 0;      // RH
    std::int32_t CellSpace = 0;           // CS
    std::int32_t CategoryClosedHeight = 0; // CC
    std::int32_t CategoryHeaderHeight = 0; // CH
    std::int32_t CategoryBottomPadding = 0; // CB
    std::int32_t HeaderHeight = 0;          // HH
    std::int32_t HeaderSmallHeight = 0;     // HS
    std::int32_t HeaderTextBottomOffset = 0; // TB
    std::int32_t HeaderIconDistance = 0;     // ID
    std::int32_t HeaderActionDistance = 0;   // AD
    std::int32_t ExpanderSize = 0;           // the category font's pixel size

    [[nodiscard]] bool operator==(const TTableMetrics&) const = default;
};

inline constexpr std::int32_t kTableIconNone = 0;       // siNone
inline constexpr std::int32_t kTableIconIndividual = 1; // siIndividual

// A title-header action as the layout sees it.
struct TTableHeaderActionInfo {
    std::string Caption;
    bool Visible = true;
    bool HasIcon = false;   // its icon is not siNone
    double IconAspect = 0;  // its picture's width / height; 0 when there is no picture

    [[nodiscard]] bool operator==(const TTableHeaderActionInfo&) const = default;
};

struct TTableLayoutInput {
    TTableMetrics Metrics;
    std::int32_t Width = 0;
    std::int32_t MarginLeft = 0;
    std::int32_t MarginRight = 0;
    bool HasBitmap = false;
    std::int32_t EntryIcon = kTableIconNone;
    bool ColumnSpanning = true;
    bool RowExpanding = false;
    bool HeaderShow = false;
    std::string HeaderNumber;
    std::vector<TTableHeaderActionInfo> Actions;

    [[nodiscard]] bool operator==(const TTableLayoutInput&) const = default;
};

struct TTableEntryRects {
    EdgeRect Entry;
    EdgeRect Icon;
};

struct TTableCategoryRects {
    EdgeRect Whole;
    EdgeRect Caption;
    EdgeRect CaptionFocus;
    EdgeRect Expander;
    EdgeRect ColumnHeader;
    EdgeRect Action; // written when the caption line is drawn
    std::vector<TTableEntryRects> Entries;
};

struct TTableActionRects {
    EdgeRect Hit;
    EdgeRect Text;
    EdgeRect Icon;
    EdgeRect Focus;
};

// Half-open: the left and top edges belong to the rectangle, the right and bottom do not.
[[nodiscard]] inline bool ContainsHalfOpen(const EdgeRect& R, std::int32_t X, std::int32_t Y)
{
    return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

class TTableLayout {
public:
    // Measures and places everything; writes the columns' computed values and the rows'
    // LayoutRect back into the model.
    void Run(const TTableLayoutInput& AInput, TKorvexPravelTableData& AData,
             TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer);

    // The element under a point in content coordinates.
    [[nodiscard]] TKorvexPravelTableHit HitTest(std::int32_t X, std::int32_t Y, const TKorvexPravelTableData& AData,
                                                const TKorvexPravelTableHeaderList& AHeaders) const;
    // The content top of the focused element; 0 for anything else.
    [[nodiscard]] std::int32_t GetFocusTop(const TKorvexPravelTableHit& AFocus) const;

    // Width of cell AIndex of a row, spanning the following empty columns when asked.
    [[nodiscard]] static std::int32_t CellWidth(const TKorvexPravelTableDataRow& ARow, std::int32_t AIndex,
                                                const TKorvexPravelTableHeaderList& AHeaders, bool ASpanning);

    // Entries of a category whose rectangles meet [ATop, ABottom): first and one past last.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> EntriesBetween(std::int32_t ACategory, std::int32_t ATop,
                                                                       std::int32_t ABottom) const;

    EdgeRect HeaderRect;
    EdgeRect HeaderTextRect;
    EdgeRect HeaderTitleRect;
    std::vector<TTableActionRects> Actions;
    std::vector<TTableCategoryRects> Categories;
    std::int32_t ContentHeight = 0;

private:
    void LayoutColumns(const TTableLayoutInput& AInput, const TKorvexPravelTableData& AData,
                       TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer) const;
    void LayoutHeader(const TTableLayoutInput& AInput, ITableTextMeasurer& AMeasurer);
    std::int32_t LayoutRows(const TTableLayoutInput& AInput, TKorvexPravelTableDataCategory& ACategory,
                            const TKorvexPravelTableHeaderList& AHeaders, ITableTextMeasurer& AMeasurer,
                            std::int32_t Y);
};
