#pragma once

// The painter of the drawn table: lays the table out through TTableLayout and draws it onto a
// base layer (content, redrawn on a full render) and an overlay layer (hover and focus, redrawn
// on every paint).

#include "controls/PainterBase.h"
#include "controls/table/TableLayout.h"
#include "controls/table/TextWidthModel.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QPainter;

struct TTableFontLook {
    QFont Font; // family and pixel size
    QColor Color;
    QColor FocusedColor;
    QColor HoveredColor;
    QColor Background; // invalid: none
};

// Everything the painter draws with, resolved for the current screen.
struct TTableLook {
    TTableMetrics Metrics;
    TTableFontLook HeaderNumber;
    TTableFontLook HeaderText;
    TTableFontLook HeaderAction;
    TTableFontLook Category;
    TTableFontLook ColumnHeader;
    TTableFontLook Data;
    TTableFontLook StatusPositive;
    TTableFontLook StatusNegative;
    QColor LineColor;
    QColor EntryLineColor;
    std::int32_t ActionFocusMode = 2;
    std::int32_t CategoryFocusMode = 2;
    std::int32_t RowFocusMode = 2;
    TCheckboxCellLook Checkbox;
    TProgressCellLook Progress;
    // Start and end colour of the progress gradient for a fraction 0..1.
    std::function<std::pair<QColor, QColor>(double)> CompleteColors;
    TOptionsCellLook Options;
};

struct TKorvexTableDesignSettings;
struct TKorvexOptionsViewDesignSettings;

// The look of a table from its design records, with the switch, progress-bar and wheel records
// of the default style, at the current screen resolution.
[[nodiscard]] TTableLook TableLookFromDesign(const TKorvexTableDesignSettings& ADesign,
                                             const TKorvexOptionsViewDesignSettings& AOptionsView);

struct TKorvexTableRuntimeSettings {
    TKorvexPravelTableHeaderRuntimeSettings Header;
    std::vector<QPointer<QAction>> HeaderActions; // the title header's actions, not owned
    bool ShowEntryIcons = false;
    bool ShowNumbers = false;
    std::int32_t EntryIcon = kTableIconNone;
    std::vector<std::int32_t> StatusColumns;
    std::string CheckboxCheckedText;
    std::string CheckboxUncheckedText;
    bool ColumnSpanning = true;
    bool RowExpanding = false;
};

// Icons come from the icon cache; the painter only asks.
struct TTableIcons {
    // Draws icon AIcon into ARect (nothing for a missing picture).
    std::function<void(QPainter&, std::int32_t, const QRect&)> Draw;
    // The same from the icon's SVG, whatever PNG exists (entry icons).
    std::function<void(QPainter&, std::int32_t, const QRect&)> DrawSvg;
    // The picture's width / height, 0 when there is none.
    std::function<double(std::int32_t)> Aspect;
};

// Icons from the process-wide icon cache.
[[nodiscard]] TTableIcons IconCacheTableIcons();

// The icon index an action carries (its "imageIndex" property), -1 when none.
[[nodiscard]] std::int32_t ActionImageIndex(const QAction* AAction);

// Text measured with the look's fonts.
class TQtTableTextMeasurer : public ITableTextMeasurer {
public:
    explicit TQtTableTextMeasurer(const TTableLook& ALook) : Look_(ALook), Key_(NewKey()) {}
    std::int32_t TextWidth(TTableFont AFont, std::string_view AText) override;
    std::int32_t TextHeight(TTableFont AFont, std::string_view AText) override;
    std::int32_t WrappedHeight(TTableFont AFont, std::string_view AText, std::int32_t AWidth) override;
    std::int32_t CapHeight(TTableFont AFont) override;
    std::uint32_t WidthCacheKey() const override { return Key_; }
    // Each text not known yet is measured once; thousands of them are shared among threads.
    void DataTextWidths(std::span<const std::string_view> ATexts, std::span<std::int32_t> AWidths) override;
    // A short column is shaped text by text. In a long one (from a few hundred texts measured
    // with these fonts) plain texts are estimated from their characters and pairs
    // (TTextWidthModel) and only the widest ones shaped, which also checks the estimates: one that misses distrusts the model
    // for these fonts and every text is shaped. Other texts are shaped in runs until one
    // reaches ALimit.
    std::int32_t WidestDataText(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                std::span<std::int32_t> AWidths) override;
    // The same, handing out the estimates the plain texts left unshaped were found no wider on.
    std::int32_t WidestDataTextWithEstimates(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                             std::span<std::int32_t> AWidths,
                                             std::span<std::int32_t> AEstimates) override;
    // Changes with the fonts and when an estimate misses, so no cell keeps an estimate of a
    // model found wrong.
    std::uint32_t EstimateCacheKey() const override { return ModelTrusted_ ? EstimateKey_ : 0; }
    // The look's fonts changed: metrics are made again on next use and widths kept in cells
    // are measured again.
    void Reset();
    // How many texts were shaped so far, for tests that check the work grows no faster than
    // the rows.
    [[nodiscard]] std::size_t Shapings() const { return Shapings_ + (DataModel_ ? DataModel_->Shapings() : 0); }

private:
    // Unique in the process, so no cell takes a width measured by another table's fonts.
    static std::uint32_t NewKey();
    QFont FontOf(TTableFont AFont) const;
    // Widths are fractional (rounded up once); heights whole, as the painter's text lines are.
    struct TMetrics {
        QFontMetricsF Fractional;
        QFontMetrics Whole;
    };
    // Metrics are made once per font: making them for every text costs a font lookup each.
    const TMetrics& MetricsOf(TTableFont AFont);
    const TTableLook& Look_;
    std::array<std::optional<TMetrics>, 6> Metrics_;
    // Widths by text, per font: a column repeats its texts ("shredded" ten thousand times) and a
    // refilled table brings the same texts back. Bounded: when full it keeps what it has and
    // takes no more (emptying it in the middle of a long column would shape it all again); new
    // fonts empty it.
    struct TTextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view AText) const { return std::hash<std::string_view>{}(AText); }
    };
    static constexpr std::size_t kKeptWidths = 32768;
    std::array<std::unordered_map<std::string, std::int32_t, TTextHash, std::equal_to<>>, 6> Widths_;
    void KeepWidth(TTableFont AFont, std::string_view AText, std::int32_t AWidth);
    // A data-font text shaped for its exact width in 1/64 pixel.
    std::int64_t ShapedDataWidth(std::string_view AText);
    TTextWidthModel& DataModel();
    std::uint32_t Key_;
    std::uint32_t EstimateKey_ = NewKey();
    std::size_t Shapings_ = 0;
    std::optional<TTextWidthModel> DataModel_;
    bool ModelTrusted_ = true;
    // Data texts handed to WidestDataText since the fonts were set: the model waits for enough.
    std::size_t DataTextsSeen_ = 0;
};

class TKorvexPravelTableBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    TKorvexPravelTableBitmapCreator();

    void Layout() override;
    // The layers are sized, then the hosted controls follow their categories.
    void AllocateBitmaps() override;
    void Render(bool AFull) override;

    // Measured widths are kept unless a font changed.
    void SetDesignSettings(const TTableLook& ALook);
    const TTableLook& Look() const { return Look_; }
    // The key the cells' kept widths are valid under (a new one whenever the fonts change).
    [[nodiscard]] std::uint32_t WidthCacheKey() const { return Measurer_.WidthCacheKey(); }
    // Lays out and gives the content height.
    [[nodiscard]] std::int32_t GetContentHeight();
    void InvalidateLayout() { LayoutStale = true; }
    [[nodiscard]] TKorvexPravelTableHit HitTest(std::int32_t X, std::int32_t Y) const;
    [[nodiscard]] std::int32_t GetFocusTop() const { return Layout_.GetFocusTop(Focus); }
    // The whole text of the text cell at a point in content coordinates when the cell shows it
    // cut (elided); nothing when it shows it whole or there is no text cell there.
    [[nodiscard]] std::optional<std::string> CutTextAt(std::int32_t X, std::int32_t Y) const;
    // Hosted controls of container categories follow their category, AOffset pixels scrolled.
    void PlaceContainerControls(std::int32_t AOffset);

    const TTableLayout& Geometry() const { return Layout_; }

    TKorvexPravelTableData* TableData = nullptr;
    TKorvexPravelTableHeaderList* Headers = nullptr;
    TKorvexTableRuntimeSettings Runtime;
    TKorvexPravelTableHit Focus = TKorvexPravelTableHit::Initial();
    TKorvexPravelTableHit Hover;
    TTableIcons Icons;
    bool LayoutStale = true;

private:
    TTableLayoutInput LayoutInput() const;
    QRect View(const EdgeRect& ARect) const;
    bool IsVisible(const EdgeRect& ARect) const;

    void DrawHeader(QPainter& APainter);
    void DrawAction(QPainter& APainter, std::size_t AIndex, const QColor& AColor);
    void DrawCategory(QPainter& APainter, std::int32_t ACategory);
    void DrawCaptionLine(QPainter& APainter, std::int32_t ACategory, const QColor& ANormal, const QColor& AHighlight,
                         std::int32_t AState);
    void DrawEntry(QPainter& APainter, std::int32_t ACategory, std::int32_t AEntry);
    void DrawCells(QPainter& APainter, const TKorvexPravelTableDataRow& ARow, const EdgeRect& AEntry,
                   const QColor& AColor);
    void DrawTextCell(QPainter& APainter, const TKorvexPravelTableDataRow& ARow, std::int32_t AColumn,
                      const QRect& ACell, const QColor& AColor);
    void DrawHighlights(QPainter& APainter);
    void DrawCategoryHighlights(QPainter& APainter, std::int32_t ACategory);
    void DrawDotted(QPainter& APainter, const QRect& ARect);
    // Replaces the pixels of ARect with the background colour (the overlay covers the base there).
    void ClearToBackground(QPainter& APainter, const QRect& ARect) const;
    bool IsFocused(const TKorvexPravelTableHit& AHit) const { return Focused && Focus == AHit; }

    TTableLook Look_;
    TQtTableTextMeasurer Measurer_;
    TTableLayout Layout_;
    TTableLayoutInput LastInput_; // what the current layout was made from
};
