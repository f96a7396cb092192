/*
 * Builds the table's look from design settings, measures cell and header texts, and paints the
 * table into two bitmaps: the base with header, categories and rows, and an overlay with hover and
 * focus marks. The measurer keeps widths per font and, once enough data texts have come through,
 * estimates widths with a glyph model that it checks by shaping the widest estimates. Long columns
 * are shaped on up to four threads. The creator builds a layout input from its runtime settings
 * and runs TTableLayout with the measurer. Render paints from the resulting rectangles, lays out
 * again when the input changed, and shifts every rectangle by ScrollOffset.
 */
#include "controls/table/TablePainter.h"

#include "controls/DesignUnits.h"
#include "controls/IconCache.h"
#include "controls/style/StyleRecord.h"
#include "controls/style/ShippedFonts.h"

#include <QAction>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>

namespace {

// Passes the size explicitly, so the view need not end in a null character and nothing past its
// size is read.
QString Q(std::string_view AText)
{
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

// A text as one line draws it: line breaks become blanks, so measuring and eliding see what
// is drawn.
QString SingleLine(QString AText)
{
    // Replaces characters in place in the by-value copy, so the length stays the same and the
    // caller's string is untouched.
    for (QChar& c : AText)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return AText;
}

bool HasColour(const QColor& AColor)
{
    // A colour counts only when it is valid and not fully transparent; fills and lines are skipped
    // otherwise, so an unset design colour draws nothing.
    return AColor.isValid() && AColor.alpha() > 0;
}

Qt::Alignment HorizontalOf(TKorvexPravelAlignment AAlign)
{
    // Only right-justify and centre map to their own flags; any other value, left included, falls
    // back to left.
    switch (AAlign) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// One line of text in a rectangle, clipped to it.
void DrawLine(QPainter& APainter, const QRect& ARect, Qt::Alignment AAlign, const QString& AText, const QColor& AColor)
{
    // Save and restore keep the clip and pen from reaching later drawing; IntersectClip narrows
    // any clip already set instead of replacing it.
    APainter.save();
    APainter.setClipRect(ARect, Qt::IntersectClip);
    APainter.setPen(AColor);
    // The horizontal flag is combined with vertical centring and single-line, so line breaks in
    // AText are not honoured.
    APainter.drawText(ARect, static_cast<int>(AAlign | Qt::AlignVCenter | Qt::TextSingleLine), AText);
    APainter.restore();
}

// A one-pixel line along the bottom row of a rectangle, from ALeft to ARight.
void BottomLine(QPainter& APainter, std::int32_t ALeft, std::int32_t ARight, std::int32_t ABottom, const QColor& AColor)
{
    // Skips empty or reversed spans and invisible colours. The line fills the row above ABottom:
    // ABottom 40 fills row 39.
    if (ARight > ALeft && HasColour(AColor))
        APainter.fillRect(QRect(ALeft, ABottom - 1, ARight - ALeft, 1), AColor);
}

// The action caption with every "<$COUNT>" (any letter case) replaced by the row count.
QString ActionText(const QAction& AAction, std::int32_t ACount)
{
    QString text = AAction.text();
    // replace works on the local copy; for example "<$count> rows" with ACount 12 gives "12 rows".
    return text.replace(QStringLiteral("<$COUNT>"), QString::number(ACount), Qt::CaseInsensitive);
}

} // namespace

namespace {

TTableFontLook FontLook(const TKorvexFontDesignSettings& AFont)
{
    // Collects one design font's QFont and its four colours: normal, focused, hovered and
    // background.
    TTableFontLook look;
    look.Font = MakeQFont(AFont);
    look.Color = ToQColor(AFont.FontColor);
    look.FocusedColor = ToQColor(AFont.FontFocusedColor);
    look.HoveredColor = ToQColor(AFont.FontHoveredColor);
    look.Background = ToQColor(AFont.BackgroundColor);
    return look;
}

TCellColors CellColors(const TKorvexFontDesignSettings& AFont)
{
    // Foreground first, then background.
    return {ToQColor(AFont.FontColor), ToQColor(AFont.BackgroundColor)};
}

} // namespace

TTableLook TableLookFromDesign(const TKorvexTableDesignSettings& ADesign,
                               const TKorvexOptionsViewDesignSettings& AOptionsView)
{
    // Checkbox and progress settings come from DefaultStyle, not from ADesign; ADesign and
    // AOptionsView supply the rest.
    const TKorvex3Style& style = DefaultStyle();
    TTableLook look;
    const TKorvexTableHeaderDesignSettings& header = ADesign.Header;
    // Aggregate initialisation by position: the order here must follow the field order of
    // TTableMetrics, or values land in the wrong fields without any compile error.
    look.Metrics = {ADesign.ScaledLeftOffset(),
                    ADesign.ScaledLeftCategoryOffset(),
                    ADesign.ScaledLeftEntryOffset(),
                    ADesign.ScaledRightOffset(),
                    ADesign.ScaledRowEntryHeight(),
                    ADesign.ScaledCellEntryHorizontalSpace(),
                    ADesign.ScaledCategoryClosedHeight(),
                    ADesign.ScaledCategoryHeaderHeight(),
                    ADesign.ScaledCategoryBottomPadding(),
                    header.ScaledHeight(),
                    header.ScaledSmallSizeHeight(),
                    header.ScaledTextBottomOffset(),
                    header.ScaledIconDistance(),
                    header.ScaledActionDistance(),
                    ADesign.TableCategoryFont.ScaledFontSize()};
    look.HeaderNumber = FontLook(header.NumberFont);
    look.HeaderText = FontLook(header.TextFont);
    look.HeaderAction = FontLook(header.ActionFont);
    look.Category = FontLook(ADesign.TableCategoryFont);
    look.ColumnHeader = FontLook(ADesign.TableHeaderFont);
    look.Data = FontLook(ADesign.TableDataFont);
    look.StatusPositive = FontLook(ADesign.TableDataStatusPositiveFont);
    look.StatusNegative = FontLook(ADesign.TableDataStatusNegativeFont);
    look.LineColor = ToQColor(ADesign.LineColor);
    look.EntryLineColor = ToQColor(ADesign.EntryLineColor);
    look.ActionFocusMode = ADesign.ActionFocusMode;
    look.CategoryFocusMode = ADesign.CategoryFocusMode;
    look.RowFocusMode = ADesign.RowFocusMode;

    const TKorvexCheckboxDesignSettings& checkbox = style.Checkbox;
    look.Checkbox = {checkbox.ScaledWidth(),          checkbox.ScaledHeight(),
                     CellColors(checkbox.Background), CellColors(checkbox.EnabledState),
                     CellColors(checkbox.DisabledState), checkbox.DottedCheckedCaption,
                     checkbox.InsetBox};
    const TKorvexProgressBarDesignSettings& progress = style.ProgressBar;
    look.Progress.Height = progress.ScaledHeight();
    look.Progress.Background = CellColors(progress.Background);
    look.Progress.ProgressedFont = ToQColor(progress.Progressed.FontColor);
    // Asks the style's wheel for the gradient at each call. start and end begin at zero and
    // whatever the wheel leaves in them is converted; its return value is ignored.
    look.CompleteColors = [](double AFraction) {
        TColor start = 0;
        TColor end = 0;
        (void)DefaultStyle().Wheel.GetCompleteColors(AFraction, start, end);
        return std::pair<QColor, QColor>(ToQColor(start), ToQColor(end));
    };
    // Also positional, in the field order of the options look.
    look.Options = {AOptionsView.ScaledHeight(),         AOptionsView.DecorationMode,
                    ToQColor(AOptionsView.DecorationColor), ToQColor(AOptionsView.DecorationAltColor),
                    CellColors(AOptionsView.PlusFont),      CellColors(AOptionsView.MinusFont),
                    CellColors(AOptionsView.ExclamationFont), CellColors(AOptionsView.PlainFont)};
    return look;
}

TTableIcons IconCacheTableIcons()
{
    // Each callback casts the integer icon id to the icon enum and forwards it to the global
    // IconCache, so the painter reaches icons only through these function objects.
    TTableIcons icons;
    icons.Draw = [](QPainter& APainter, std::int32_t AIcon, const QRect& ARect) {
        IconCache().DrawIcon(static_cast<TKorvexPravelIcon>(AIcon), APainter, ARect);
    };
    icons.DrawSvg = [](QPainter& APainter, std::int32_t AIcon, const QRect& ARect) {
        IconCache().DrawSVGIcon(static_cast<TKorvexPravelIcon>(AIcon), APainter, ARect);
    };
    icons.Aspect = [](std::int32_t AIcon) {
        const auto icon = static_cast<TKorvexPravelIcon>(AIcon);
        // PNG first, then the SVG's default size. Zero when neither exists or the height is zero,
        // which avoids a division by zero. A 32 by 16 PNG gives 2.0.
        if (const QImage* png = IconCache().GetPNG(icon); png && png->height() > 0)
            return static_cast<double>(png->width()) / png->height();
        if (QSvgRenderer* svg = IconCache().GetSVG(icon); svg && svg->defaultSize().height() > 0)
            return static_cast<double>(svg->defaultSize().width()) / svg->defaultSize().height();
        return 0.0;
    };
    return icons;
}

std::int32_t ActionImageIndex(const QAction* AAction)
{
    // Returns -1 for a null action or when the "imageIndex" property is absent; a property that
    // does not convert to a number gives 0 through QVariant::toInt.
    if (!AAction)
        return -1;
    const QVariant index = AAction->property("imageIndex");
    return index.isValid() ? index.toInt() : -1;
}

// ---------------------------------------------------------------------------------------------
// Measuring

QFont TQtTableTextMeasurer::FontOf(TTableFont AFont) const
{
    // DataBold is the data font with bold set. Any value without its own case, Data included, gets
    // the data font.
    switch (AFont) {
    case TTableFont::DataBold: {
        QFont bold = Look_.Data.Font;
        bold.setBold(true);
        return bold;
    }
    case TTableFont::HeaderNumber:
        return Look_.HeaderNumber.Font;
    case TTableFont::HeaderAction:
        return Look_.HeaderAction.Font;
    case TTableFont::Category:
        return Look_.Category.Font;
    case TTableFont::ColumnHeader:
        return Look_.ColumnHeader.Font;
    default:
        return Look_.Data.Font;
    }
}

void TQtTableTextMeasurer::Reset()
{
    // Drops everything derived from the fonts: metrics, kept widths, the width model, its trust
    // and the count of data texts seen. Fresh keys make any comparison with a key taken before the
    // reset see a different value.
    for (auto& metrics : Metrics_)
        metrics.reset();
    for (auto& widths : Widths_)
        widths.clear();
    DataModel_.reset();
    ModelTrusted_ = true;
    DataTextsSeen_ = 0;
    Key_ = NewKey();
    EstimateKey_ = NewKey();
}

std::uint32_t TQtTableTextMeasurer::NewKey()
{
    // The counter is static and atomic, so keys differ across all measurers and threads. After
    // 2^32 increments it wraps to zero, which the loop skips.
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t key = ++last;
    while (key == 0) // zero means "not kept"
        key = ++last;
    return key;
}

const TQtTableTextMeasurer::TMetrics& TQtTableTextMeasurer::MetricsOf(TTableFont AFont)
{
    // Built on first use per font and indexed by the enum value. The reference stays valid only
    // until Reset clears the optional.
    auto& metrics = Metrics_[static_cast<std::size_t>(AFont)];
    if (!metrics) {
        const QFont font = FontOf(AFont);
        metrics.emplace(TMetrics{QFontMetricsF(font), QFontMetrics(font)});
    }
    return *metrics;
}

namespace {

// Rounded up: a column exactly this wide holds the text without an ellipsis.
std::int32_t MeasuredWidth(const QFontMetricsF& AMetrics, std::string_view AText)
{
    // Rounded up from the fractional advance: 37.2 becomes 38.
    return static_cast<std::int32_t>(std::ceil(AMetrics.horizontalAdvance(SingleLine(Q(AText)))));
}

// A copy of AFont with data of its own. Copies of a QFont share the engine they looked up last
// and replace it on use, so one font object must not be used by two threads at once; changing a
// property of the copy gives it its own.
QFont OwnCopy(const QFont& AFont)
{
    QFont copy(AFont);
    // setKerning marks kerning as explicitly set. Restoring the resolve mask keeps the copy
    // resolving against other fonts as the original did, while the toggle has already detached its
    // data.
    const auto resolved = copy.resolveMask();
    const bool kerning = copy.kerning();
    copy.setKerning(!kerning);
    copy.setKerning(kerning);
    copy.setResolveMask(resolved);
    return copy;
}

// Below this many texts a thread costs more than it saves.
constexpr std::size_t kTextsPerThread = 1000;
// Counts the calling thread too.
constexpr unsigned kMaxMeasuringThreads = 4;
// Threads take texts in runs of this many, so one that gets less of the processor than the
// others (a busy machine) holds up no one: the others take more.
constexpr std::size_t kTextsPerTake = 64;
// A width no text has: not measured yet.
constexpr std::int32_t kUnmeasured = INT32_MIN;
// The widest estimated texts shaped for real, to check the estimates against the font.
constexpr std::size_t kModelChecks = 16;
// Texts shaped at a time between looks at the column's limit.
constexpr std::size_t kShapedRun = 4096;
// The model learns a font by shaping each of its characters and pairs, a few hundred shapings
// before its first estimate, while a short column (the home page's few rows) takes one shaping per
// text: the model starts once this many data texts have come to be measured with the fonts.
constexpr std::size_t kModelFromTexts = 256;

// A width in 1/64 pixel rounded up to whole pixels, as a measured text width is.
std::int32_t CeilPixels(std::int64_t AWidth)
{
    // Adds 63 before shifting by 6: 641 gives 704 >> 6 = 11, while 640 gives 703 >> 6 = 10.
    return static_cast<std::int32_t>((AWidth + 63) >> 6);
}

// Measures the texts not taken yet, a run at a time, until none is left.
void MeasureTakes(const QFontMetricsF& AMetrics, std::span<const std::string_view> ATexts,
                  std::span<std::int32_t> AWidths, std::atomic<std::size_t>& ANext)
{
    for (;;) {
        // Each fetch claims the next run of kTextsPerTake indices. Relaxed order is enough because
        // each index is written by one thread only, and the join publishes the writes. The counter
        // may pass the end, which ends the loop.
        const std::size_t from = ANext.fetch_add(kTextsPerTake, std::memory_order_relaxed);
        if (from >= ATexts.size())
            return;
        const std::size_t to = std::min(from + kTextsPerTake, ATexts.size());
        for (std::size_t i = from; i < to; ++i)
            AWidths[i] = MeasuredWidth(AMetrics, ATexts[i]);
    }
}

// Measures ATexts into AWidths, this thread with AMetrics and, for many texts, worker threads
// beside it, each with a font of its own (shaping is nearly all the time a long column takes).
void MeasureShared(const QFont& AFont, const QFontMetricsF& AMetrics, std::span<const std::string_view> ATexts,
                   std::span<std::int32_t> AWidths)
{
    // hardware_concurrency may report 0; the clamp raises that to 1. Texts per thread decide the
    // count: 500 texts give 0, raised to 1, so the caller works alone; 2500 give 2; 10000 give 10,
    // cut to the core limit.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxMeasuringThreads);
    const std::size_t threads = std::clamp<std::size_t>(ATexts.size() / kTextsPerThread, 1, cores);
    // Every slot starts as kUnmeasured, so runs a worker dropped on an exception can be found
    // after the join.
    std::fill(AWidths.begin(), AWidths.end(), kUnmeasured);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> workers;
        // One fewer than threads: the calling thread takes the last share itself.
        workers.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                // Spans are captured by value as views over the caller's data and next by
                // reference. Each worker gets its own font from OwnCopy and builds its metrics on
                // its own thread.
                workers.emplace_back([font = OwnCopy(AFont), ATexts, AWidths, &next]() noexcept {
                    try {
                        MeasureTakes(QFontMetricsF(font), ATexts, AWidths, next);
                    } catch (...) {
                        // the texts of the run it was on stay unmeasured: measured again below
                    }
                });
            } catch (const std::system_error&) {
                // A jthread that cannot start throws system_error; the threads already running and
                // the caller share the remaining work.
                break; // no more threads to be had: the ones there are take it all
            }
        }
        // The caller measures with the metrics it already has, alongside the workers.
        MeasureTakes(AMetrics, ATexts, AWidths, next);
    } // the workers are joined here
    // Runs after the join, so each slot a worker left unmeasured is filled on this thread.
    for (std::size_t i = 0; i < ATexts.size(); ++i)
        if (AWidths[i] == kUnmeasured)
            AWidths[i] = MeasuredWidth(AMetrics, ATexts[i]);
}

} // namespace

void TQtTableTextMeasurer::KeepWidth(TTableFont AFont, std::string_view AText, std::int32_t AWidth)
{
    // Each font has its own map, capped at kKeptWidths entries. Past the cap a width is still
    // returned but not kept, and emplace never replaces an entry already there.
    auto& widths = Widths_[static_cast<std::size_t>(AFont)];
    if (widths.size() < kKeptWidths)
        widths.emplace(AText, AWidth);
}

std::int32_t TQtTableTextMeasurer::TextWidth(TTableFont AFont, std::string_view AText)
{
    auto& widths = Widths_[static_cast<std::size_t>(AFont)];
    // A kept width is returned without shaping; otherwise the text is shaped once, counted in
    // Shapings_ and kept.
    if (const auto kept = widths.find(AText); kept != widths.end())
        return kept->second;
    const std::int32_t width = MeasuredWidth(MetricsOf(AFont).Fractional, AText);
    ++Shapings_;
    KeepWidth(AFont, AText, width);
    return width;
}

void TQtTableTextMeasurer::DataTextWidths(std::span<const std::string_view> ATexts, std::span<std::int32_t> AWidths)
{
    // Works on the shorter of the two spans. Kept texts are filled at once. The rest are
    // deduplicated: ["a", "b", "a"] with nothing kept gives unknown = [a, b] and slotOf = [0, 1,
    // 0], so "a" is shaped only once.
    const std::size_t count = std::min(ATexts.size(), AWidths.size());
    // The texts not known yet, each once (a column repeats its texts), and where each one goes.
    const auto& kept = Widths_[static_cast<std::size_t>(TTableFont::Data)];
    std::unordered_map<std::string_view, std::size_t> unknownIndex;
    std::vector<std::string_view> unknown;
    std::vector<std::size_t> slotOf(count, SIZE_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto found = kept.find(ATexts[i]); found != kept.end()) {
            AWidths[i] = found->second;
            continue;
        }
        const auto [slot, added] = unknownIndex.try_emplace(ATexts[i], unknown.size());
        if (added)
            unknown.push_back(ATexts[i]);
        slotOf[i] = slot->second;
    }
    if (unknown.empty())
        return;
    std::vector<std::int32_t> measured(unknown.size(), 0);
    // Always measured with the data font, whatever font the texts are later drawn in.
    MeasureShared(Look_.Data.Font, MetricsOf(TTableFont::Data).Fractional, unknown, measured);
    Shapings_ += unknown.size();
    for (std::size_t i = 0; i < count; ++i)
        if (slotOf[i] != SIZE_MAX)
            AWidths[i] = measured[slotOf[i]];
    // Kept only after all are measured; KeepWidth's cap may leave some out.
    for (std::size_t u = 0; u < unknown.size(); ++u)
        KeepWidth(TTableFont::Data, unknown[u], measured[u]);
}

std::int64_t TQtTableTextMeasurer::ShapedDataWidth(std::string_view AText)
{
    // Returns 1/64 pixel units rounded to nearest, the unit of the model's estimates, so the two
    // can be compared exactly: 10.5 px gives 672.
    ++Shapings_;
    return std::llround(MetricsOf(TTableFont::Data).Fractional.horizontalAdvance(SingleLine(Q(AText))) * 64);
}

TTextWidthModel& TQtTableTextMeasurer::DataModel()
{
    // Built on first use. Its callback lays out one line with QTextLayout to count glyphs and
    // measures the advance in 1/64 pixel. The callback captures this, so the model lives inside
    // the measurer and Reset drops it.
    if (!DataModel_)
        DataModel_.emplace([this](std::string_view AText) {
            const QString text = Q(AText);
            QTextLayout layout(text, Look_.Data.Font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            std::int32_t glyphs = 0;
            for (const QGlyphRun& run : layout.glyphRuns())
                glyphs += static_cast<std::int32_t>(run.glyphIndexes().size());
            return TTextWidthModel::TShaped{
                std::llround(MetricsOf(TTableFont::Data).Fractional.horizontalAdvance(text) * 64), glyphs};
        });
    return *DataModel_;
}

std::int32_t TQtTableTextMeasurer::WidestDataText(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                                  std::span<std::int32_t> AWidths)
{
    // Same as the estimating variant, with no estimates handed back.
    return WidestDataTextWithEstimates(ATexts, ALimit, AWidths, {});
}

std::int32_t TQtTableTextMeasurer::WidestDataTextWithEstimates(std::span<const std::string_view> ATexts,
                                                               std::int32_t ALimit, std::span<std::int32_t> AWidths,
                                                               std::span<std::int32_t> AEstimates)
{
    // AWidths gets each text's width, or -1 where none was found before the column reached ALimit.
    // AEstimates gets rounded estimates for texts whose width was taken from the model without
    // shaping, -1 elsewhere. Returns the widest width found.
    const std::size_t count = std::min(ATexts.size(), AWidths.size());
    std::fill_n(AWidths.begin(), count, -1);
    std::fill(AEstimates.begin(), AEstimates.end(), -1);
    std::int32_t widest = 0;
    const auto& kept = Widths_[static_cast<std::size_t>(TTableFont::Data)];
    std::vector<std::pair<std::int64_t, std::size_t>> estimated; // estimate, text
    estimated.reserve(count);
    std::vector<std::size_t> toShape;
    DataTextsSeen_ += count;
    // Estimates are used only after kModelFromTexts data texts have passed through all calls, and
    // only while every check so far has matched; one mismatch switches them off until Reset.
    const bool estimating = ModelTrusted_ && DataTextsSeen_ >= kModelFromTexts;
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto found = kept.find(ATexts[i]); found != kept.end()) {
            AWidths[i] = found->second;
            widest = std::max(widest, found->second);
        } else if (const auto estimate = estimating ? DataModel().Estimate(ATexts[i]) : std::nullopt) {
            estimated.emplace_back(*estimate, i);
        } else {
            toShape.push_back(i);
        }
    }

    // The widest estimates are shaped: their real widths settle the column, and each one checks
    // the model against the font.
    const std::size_t checks = std::min(kModelChecks, estimated.size());
    // Moves the `checks` largest estimates to the front in descending order; the rest stay
    // unordered.
    std::partial_sort(estimated.begin(), estimated.begin() + static_cast<std::ptrdiff_t>(checks), estimated.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < checks; ++k) {
        const auto [estimate, i] = estimated[k];
        const std::int64_t shaped = ShapedDataWidth(ATexts[i]);
        // Compares in exact 1/64 pixel units, so any difference turns trust off for the rest of
        // this call and for later calls.
        ModelTrusted_ = ModelTrusted_ && shaped == estimate;
        AWidths[i] = CeilPixels(shaped);
        KeepWidth(TTableFont::Data, ATexts[i], AWidths[i]);
        widest = std::max(widest, AWidths[i]);
    }
    // The others are no wider than the widest shaped, unless the model missed.
    for (std::size_t k = checks; k < estimated.size(); ++k) {
        const auto [estimate, i] = estimated[k];
        // When trusted, only estimates that round above the widest shaped width are shaped: with
        // widest 120, estimate 7700 gives (7700+63) >> 6 = 121, so that text is shaped. When
        // untrusted, every remaining text is shaped. An empty AEstimates keeps none.
        if (!ModelTrusted_ || CeilPixels(estimate) > widest)
            toShape.push_back(i);
        else if (i < AEstimates.size())
            AEstimates[i] = CeilPixels(estimate);
    }

    // Shaped in runs, so a column that reaches its limit stops early.
    std::vector<std::string_view> texts;
    std::vector<std::int32_t> widths;
    // ALimit is checked before each run: 10000 texts to shape go in runs of 4096, 4096 and 1808,
    // with fewer runs once widest reaches the limit. Texts not reached keep -1.
    for (std::size_t from = 0; from < toShape.size() && widest < ALimit; from += kShapedRun) {
        const std::size_t to = std::min(from + kShapedRun, toShape.size());
        texts.clear();
        for (std::size_t k = from; k < to; ++k)
            texts.push_back(ATexts[toShape[k]]);
        widths.assign(texts.size(), 0);
        // Goes through the kept widths, deduplication and worker threads of DataTextWidths.
        DataTextWidths(texts, widths);
        for (std::size_t k = from; k < to; ++k) {
            AWidths[toShape[k]] = widths[k - from];
            widest = std::max(widest, widths[k - from]);
        }
    }
    return widest;
}

std::int32_t TQtTableTextMeasurer::TextHeight(TTableFont AFont, std::string_view)
{
    // The text is ignored: the height is the integer line height of the font.
    return MetricsOf(AFont).Whole.height();
}

std::int32_t TQtTableTextMeasurer::WrappedHeight(TTableFont AFont, std::string_view AText, std::int32_t AWidth)
{
    // A height of 1 << 20 keeps the rectangle from limiting the result. The width is at least 1,
    // so zero or negative widths still wrap word by word.
    const QRect bounds =
        MetricsOf(AFont).Whole.boundingRect(QRect(0, 0, std::max(AWidth, 1), 1 << 20), Qt::TextWordWrap, Q(AText));
    return bounds.height();
}

std::int32_t TQtTableTextMeasurer::CapHeight(TTableFont AFont)
{
    return MetricsOf(AFont).Whole.capHeight();
}

// ---------------------------------------------------------------------------------------------
// State and layout

TKorvexPravelTableBitmapCreator::TKorvexPravelTableBitmapCreator() : Measurer_(Look_) {}

namespace {

bool SameFonts(const TTableLook& ALeft, const TTableLook& ARight)
{
    // Compares the eight fonts by value; colours and metrics are not compared, so a colour-only
    // change keeps every kept width.
    const auto fonts = [](const TTableLook& look) {
        return std::array<const QFont*, 8>{&look.HeaderNumber.Font, &look.HeaderText.Font, &look.HeaderAction.Font,
                                           &look.Category.Font,     &look.ColumnHeader.Font, &look.Data.Font,
                                           &look.StatusPositive.Font, &look.StatusNegative.Font};
    };
    const auto left = fonts(ALeft);
    const auto right = fonts(ARight);
    return std::equal(left.begin(), left.end(), right.begin(), [](const QFont* a, const QFont* b) { return *a == *b; });
}

} // namespace

void TKorvexPravelTableBitmapCreator::SetDesignSettings(const TTableLook& ALook)
{
    // The window styles every page again each time it is shown; with the same fonts the widths
    // kept in the cells still hold, and measuring thousands of rows again would stall the page.
    const bool fontsChanged = !SameFonts(Look_, ALook);
    // Look_ is replaced before Layout, so the layout runs with the new metrics.
    Look_ = ALook;
    if (fontsChanged)
        Measurer_.Reset();
    Layout();
}

void TKorvexPravelTableBitmapCreator::AllocateBitmaps()
{
    // After the base class allocates, container controls are placed with no scroll offset.
    TKorvexPravelControlBitmapCreator::AllocateBitmaps();
    PlaceContainerControls(0);
}

TTableLayoutInput TKorvexPravelTableBitmapCreator::LayoutInput() const
{
    // Collects everything the layout depends on; Render compares it with LastInput_ to decide
    // whether to lay out again.
    TTableLayoutInput input;
    input.Metrics = Look_.Metrics;
    input.Width = BitmapWidth;
    // A missing Margins counts as zero margins on both sides.
    input.MarginLeft = Margins ? Margins->Left : 0;
    input.MarginRight = Margins ? Margins->Right : 0;
    input.HasBitmap = BitmapWidth > 0 && BitmapHeight > 0;
    input.EntryIcon = Runtime.EntryIcon;
    input.ColumnSpanning = Runtime.ColumnSpanning;
    input.RowExpanding = Runtime.RowExpanding;
    input.HeaderShow = Runtime.Header.Show;
    input.HeaderNumber = Runtime.Header.Number;
    for (const auto& action : Runtime.HeaderActions) {
        TTableHeaderActionInfo info;
        if (action) {
            info.Caption = action->text().toStdString();
            info.Visible = action->isVisible();
            // A missing property gives -1, which the max raises to 0; the aspect is asked only for
            // actions that have an icon.
            const std::int32_t icon = std::max(ActionImageIndex(action), 0);
            info.HasIcon = icon != kTableIconNone;
            info.IconAspect = info.HasIcon && Icons.Aspect ? Icons.Aspect(icon) : 0;
        } else {
            // A null action is still pushed, marked invisible, so positions in Actions keep
            // matching HeaderActions.
            info.Visible = false;
        }
        input.Actions.push_back(std::move(info));
    }
    return input;
}

void TKorvexPravelTableBitmapCreator::Layout()
{
    // Without data or headers, LastInput_, the layout and LayoutStale stay as they were.
    if (!TableData || !Headers)
        return;
    LastInput_ = LayoutInput();
    Layout_.Run(LastInput_, *TableData, *Headers, Measurer_);
    // Only a layout with layers measures the columns; one without leaves the table stale.
    if (LastInput_.HasBitmap)
        LayoutStale = false;
}

std::int32_t TKorvexPravelTableBitmapCreator::GetContentHeight()
{
    // Lays out on each call, so the height follows the current input.
    Layout();
    return Layout_.ContentHeight;
}

TKorvexPravelTableHit TKorvexPravelTableBitmapCreator::HitTest(std::int32_t X, std::int32_t Y) const
{
    // An empty hit when there is nothing to test against.
    if (!TableData || !Headers)
        return {};
    return Layout_.HitTest(X, Y, *TableData, *Headers);
}

void TKorvexPravelTableBitmapCreator::PlaceContainerControls(std::int32_t AOffset)
{
    if (!TableData)
        return;
    // Only categories present in both the data and the layout are placed.
    const auto count = std::min(TableData->Count(), static_cast<std::int32_t>(Layout_.Categories.size()));
    for (std::int32_t c = 0; c < count; ++c) {
        const TKorvexPravelTableDataCategory& category = (*TableData)[c];
        if (category.Mode != tcmContainer || !category.Control)
            continue;
        const EdgeRect& whole = Layout_.Categories[static_cast<std::size_t>(c)].Whole;
        QWidget* control = category.Control;
        // Moved to the category's rectangle and shifted up by AOffset; the width follows the
        // rectangle while the control keeps its own height.
        control->move(whole.Left, whole.Top - AOffset);
        control->resize(whole.Right - whole.Left, control->height());
    }
}

QRect TKorvexPravelTableBitmapCreator::View(const EdgeRect& ARect) const
{
    // Turns layout coordinates into bitmap coordinates: Top 500 with ScrollOffset 200 lands at y
    // 300. Width and height come from the edge differences.
    return QRect(ARect.Left, ARect.Top - ScrollOffset, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top);
}

bool TKorvexPravelTableBitmapCreator::IsVisible(const EdgeRect& ARect) const
{
    // True when the rectangle overlaps the bitmap rows after scrolling: Bottom 200 with offset 200
    // gives 0, which is not visible.
    return ARect.Bottom - ScrollOffset > 0 && ARect.Top - ScrollOffset < BitmapHeight;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void TKorvexPravelTableBitmapCreator::Render(bool AFull)
{
    // The base class renders first. The base bitmap is repainted only on a full render; the
    // overlay is cleared and redrawn every time.
    TKorvexPravelControlBitmapCreator::Render(AFull);
    if (BitmapWidth <= 0 || BitmapHeight <= 0 || !TableData || !Headers)
        return;
    if (AFull) {
        ClearBase();
        // The height update before a paint has usually laid out already.
        if (LayoutStale || LayoutInput() != LastInput_)
            Layout();
        // This painter belongs to the if block and ends before the overlay painter starts on the
        // other bitmap.
        QPainter painter(&BaseBitmap);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        if (Runtime.Header.Show)
            DrawHeader(painter);
        for (std::int32_t c = 0; c < TableData->Count(); ++c)
            DrawCategory(painter, c);
    }
    ClearOverlay();
    QPainter painter(&OverlayBitmap);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawHighlights(painter);
}

void TKorvexPravelTableBitmapCreator::DrawAction(QPainter& APainter, std::size_t AIndex, const QColor& AColor)
{
    // Shared by the base header, with the normal colour, and the overlay, with hover or focus
    // colours. A disabled action draws in italics; the text uses the bottom edge as its baseline.
    const QAction* action = Runtime.HeaderActions[AIndex];
    const TTableActionRects& rects = Layout_.Actions[AIndex];
    if (HasColour(Look_.HeaderAction.Background))
        APainter.fillRect(View(rects.Focus), Look_.HeaderAction.Background);
    QFont font = Look_.HeaderAction.Font;
    font.setItalic(!action->isEnabled());
    APainter.setFont(font);
    APainter.setPen(AColor);
    APainter.drawText(QPoint(rects.Text.Left, rects.Text.Bottom - ScrollOffset), action->text());
    // The icon index is derived as in LayoutInput, so drawing and layout agree on which actions
    // have icons.
    const std::int32_t icon = std::max(ActionImageIndex(action), 0);
    if (icon != kTableIconNone && Icons.Draw)
        Icons.Draw(APainter, icon, View(rects.Icon));
}

void TKorvexPravelTableBitmapCreator::DrawHeader(QPainter& APainter)
{
    const EdgeRect& text = Layout_.HeaderTextRect;
    const EdgeRect& title = Layout_.HeaderTitleRect;
    // Point overloads of drawText use the bottom edge as the baseline, matching the layout's text
    // rectangles.
    APainter.setFont(Look_.HeaderNumber.Font);
    APainter.setPen(Look_.HeaderNumber.Color);
    APainter.drawText(QPoint(text.Left, text.Bottom - ScrollOffset), Q(Runtime.Header.Number));
    APainter.setFont(Look_.HeaderText.Font);
    APainter.setPen(Look_.HeaderText.Color);
    APainter.drawText(QPoint(title.Left, title.Bottom - ScrollOffset), Q(Runtime.Header.Text));
    // Only indices present in both the actions and the layout are drawn.
    const std::size_t actions = std::min(Runtime.HeaderActions.size(), Layout_.Actions.size());
    for (std::size_t a = 0; a < actions; ++a) {
        const QAction* action = Runtime.HeaderActions[a];
        if (action && action->isVisible())
            DrawAction(APainter, a, Look_.HeaderAction.Color);
    }
    const EdgeRect& header = Layout_.HeaderRect;
    BottomLine(APainter, header.Left, header.Right, header.Bottom - ScrollOffset, Look_.EntryLineColor);
}

void TKorvexPravelTableBitmapCreator::DrawCategory(QPainter& APainter, std::int32_t ACategory)
{
    // Categories beyond the layout are skipped.
    if (ACategory >= static_cast<std::int32_t>(Layout_.Categories.size()))
        return;
    const TKorvexPravelTableDataCategory& category = (*TableData)[ACategory];
    TTableCategoryRects& rects = Layout_.Categories[static_cast<std::size_t>(ACategory)];
    const TTableMetrics& m = Look_.Metrics;
    if (category.ShowCategoryCaption())
        DrawCaptionLine(APainter, ACategory, Look_.Category.Color, Look_.Category.Color, thkNone);
    if (category.Collapsible() && category.ShowCategoryCaption() && Icons.Draw && IsVisible(rects.Expander))
        Icons.Draw(APainter, category.Opened() ? siTableArrowDown : siTableArrowRight, View(rects.Expander));

    // Rows are drawn only when the layout has one rectangle per row, so each row index has a
    // rectangle.
    if (category.Opened() && category.Mode == tcmData && category.RowCount() > 0 &&
        static_cast<std::int32_t>(rects.Entries.size()) == category.RowCount()) {
        if (category.ShowHeaders() && IsVisible(rects.ColumnHeader)) {
            const bool plainLeft = !category.Collapsible() && Runtime.EntryIcon == kTableIconNone;
            // The line starts at the plain left offset when the category cannot collapse and no
            // entry icon is shown, otherwise at the category offset.
            const std::int32_t left = (Margins ? Margins->Left : 0) + (plainLeft ? m.LeftOffset : m.LeftCategoryOffset);
            BottomLine(APainter, left, rects.ColumnHeader.Right, rects.ColumnHeader.Bottom - ScrollOffset,
                       Look_.LineColor);
            APainter.setFont(Look_.ColumnHeader.Font);
            for (std::int32_t i = 0; i < Headers->Count(); ++i) {
                const TKorvexPravelTableColumnHeader& column = Headers->GetHeader(i);
                const QRect cell(column.ComputedLeft, rects.ColumnHeader.Top - ScrollOffset, column.ComputedWidth,
                                 rects.ColumnHeader.Bottom - rects.ColumnHeader.Top);
                DrawLine(APainter, cell, HorizontalOf(column.Align), Q(column.Caption), Look_.ColumnHeader.Color);
            }
        }
        // Only the rows within the visible band [ScrollOffset, ScrollOffset + BitmapHeight) are
        // drawn, first included and last excluded.
        const auto [first, last] = Layout_.EntriesBetween(ACategory, ScrollOffset, ScrollOffset + BitmapHeight);
        for (std::int32_t r = first; r < last; ++r)
            DrawEntry(APainter, ACategory, r);
    } else if (category.Opened() && category.Mode == tcmPicture && category.Picture) {
        // The picture fills the category without its bottom padding.
        EdgeRect area = rects.Whole;
        area.Bottom -= m.CategoryBottomPadding;
        if (IsVisible(area))
            APainter.drawImage(View(area), *category.Picture);
    }
    // Every category ends with a line across the header's horizontal extent.
    BottomLine(APainter, Layout_.HeaderRect.Left, Layout_.HeaderRect.Right, rects.Whole.Bottom - ScrollOffset,
               Look_.LineColor);
}

// Called from DrawCategory with thkNone, so both colours are normal, and from the highlights with
// the hit kind. It writes rects.Action each time, so the action's hit box follows the text last
// drawn.
void TKorvexPravelTableBitmapCreator::DrawCaptionLine(QPainter& APainter, std::int32_t ACategory,
                                                      const QColor& ANormal, const QColor& AHighlight,
                                                      std::int32_t AState)
{
    const TKorvexPravelTableDataCategory& category = (*TableData)[ACategory];
    TTableCategoryRects& rects = Layout_.Categories[static_cast<std::size_t>(ACategory)];
    const QColor& captionColor = AState == thkCategoryCaption ? AHighlight : ANormal;
    const QColor& actionColor = AState == thkCategoryAction ? AHighlight : ANormal;
    const QRect line = View(rects.Caption);
    APainter.setFont(Look_.Category.Font);
    DrawLine(APainter, line, Qt::AlignLeft, Q(category.Caption()), captionColor);
    // The row count goes at the right only for data categories whose action is not shown as the
    // count.
    if (!category.ShowActionAsCount() && category.Mode == tcmData && category.ShowCount)
        DrawLine(APainter, line, Qt::AlignRight, QString::number(category.RowCount()), captionColor);

    rects.Action = {};
    if (!category.Action())
        return;
    const QFontMetrics metrics(Look_.Category.Font);
    const QString text = ActionText(*category.Action(), category.RowCount());
    // The box is the text advance plus 12: an advance of 50 gives 62. Its top and bottom sit 6
    // inside the caption: caption 100..130 gives 106..124.
    const std::int32_t width = metrics.horizontalAdvance(text) + 12;
    EdgeRect box{0, rects.Caption.Top + 6, 0, rects.Caption.Bottom - 6};
    // As a count, the box is flush with the caption's right edge; otherwise it starts 12 past the
    // caption text.
    if (category.ShowActionAsCount()) {
        box.Right = rects.Caption.Right;
        box.Left = box.Right - width;
    } else {
        box.Left = rects.Caption.Left + metrics.horizontalAdvance(Q(category.Caption())) + 12;
        box.Right = box.Left + width;
    }
    rects.Action = box;
    if (HasColour(Look_.HeaderAction.Background))
        APainter.fillRect(View(box), Look_.HeaderAction.Background);
    DrawLine(APainter, View(box), Qt::AlignHCenter, text, actionColor);
}

void TKorvexPravelTableBitmapCreator::DrawEntry(QPainter& APainter, std::int32_t ACategory, std::int32_t AEntry)
{
    const TKorvexPravelTableDataCategory& category = (*TableData)[ACategory];
    const TTableEntryRects& rects = Layout_.Categories[static_cast<std::size_t>(ACategory)].Entries[static_cast<std::size_t>(AEntry)];
    const TKorvexPravelTableDataRow& row = category.Rows[AEntry];
    // The entry line is drawn before the icon and cells.
    BottomLine(APainter, rects.Entry.Left, rects.Entry.Right, rects.Entry.Bottom - ScrollOffset, Look_.EntryLineColor);
    if (Runtime.ShowEntryIcons && Runtime.EntryIcon != kTableIconNone && Icons.DrawSvg) {
        // The icon is shrunk on every side by an amount derived from a tenth of its box height: a
        // 30 px box gives 3.0.
        const std::int32_t shrink = N((rects.Icon.Bottom - rects.Icon.Top) / 10.0);
        const EdgeRect box{rects.Icon.Left + shrink, rects.Icon.Top + shrink, rects.Icon.Right - shrink,
                             rects.Icon.Bottom - shrink};
        // kTableIconIndividual takes each row's own icon; any other value is the same icon for
        // every row.
        Icons.DrawSvg(APainter, Runtime.EntryIcon == kTableIconIndividual ? row.Icon : Runtime.EntryIcon, View(box));
    }
    DrawCells(APainter, row, rects.Entry, Look_.Data.Color);
}

void TKorvexPravelTableBitmapCreator::DrawCells(QPainter& APainter, const TKorvexPravelTableDataRow& ARow,
                                                const EdgeRect& AEntry, const QColor& AColor)
{
    // Shared by the base drawing and the row hover and focus redraw, which passes another colour.
    // The row number is the index plus one followed by a dot.
    APainter.setFont(Look_.Data.Font);
    const QRect entry = View(AEntry);
    if (Runtime.ShowNumbers)
        DrawLine(APainter, entry, Qt::AlignLeft, QString::number(ARow.Index() + 1) + QLatin1Char('.'), AColor);
    for (std::int32_t i = 0; i < Headers->Count(); ++i) {
        const TKorvexPravelTableColumnHeader& column = Headers->GetHeader(i);
        const TKorvexPravelTableDataCell* cell = ARow.Cells.GetCell(i);
        // Columns with no width and rows without that cell are skipped.
        if (column.ComputedWidth <= 0 || !cell)
            continue;
        // The width comes from CellWidth, so a spanning cell can reach past its own column.
        const QRect rect(column.ComputedLeft, entry.top(),
                         TTableLayout::CellWidth(ARow, i, *Headers, Runtime.ColumnSpanning), entry.height());
        QFont font = Look_.Data.Font;
        font.setBold(cell->IsBold);
        APainter.setFont(font);
        switch (cell->CellType) {
        case stdctCheckbox:
            // Checked and unchecked states swap the order of the two caption texts; any other
            // state draws nothing.
            if (cell->CheckState() == cbChecked)
                DrawCheckboxCell(APainter, rect, true, 1, Runtime.CheckboxCheckedText, Runtime.CheckboxUncheckedText,
                                 Look_.Checkbox);
            else if (cell->CheckState() == cbUnchecked)
                DrawCheckboxCell(APainter, rect, false, 1, Runtime.CheckboxUncheckedText, Runtime.CheckboxCheckedText,
                                 Look_.Checkbox);
            break;
        case stdctProgress: {
            // The look is copied per cell, so the gradient never stays in Look_. Progress is
            // clamped to 0..100 and scaled: 150 gives 1.0, -5 gives 0.
            TProgressCellLook look = Look_.Progress;
            if (Look_.CompleteColors)
                std::tie(look.GradientStart, look.GradientEnd) =
                    Look_.CompleteColors(std::clamp(cell->Progress, 0.0, 100.0) / 100);
            DrawProgressCell(APainter, rect, cell->Progress, cell->ProgressText, look);
            break;
        }
        case stdctOptions:
            DrawOptionsCell(APainter, rect, cell->Text(), Look_.Options);
            break;
        default:
            DrawTextCell(APainter, ARow, i, rect, AColor);
            break;
        }
    }
}

void TKorvexPravelTableBitmapCreator::DrawTextCell(QPainter& APainter, const TKorvexPravelTableDataRow& ARow,
                                                   std::int32_t AColumn, const QRect& ACell, const QColor& AColor)
{
    // The font is set before save, so restore does not undo it; the data font is set again at the
    // end for the next cell.
    const TKorvexPravelTableDataCell& cell = *ARow.Cells.GetCell(AColumn);
    QColor color = AColor;
    const bool statusColumn = std::find(Runtime.StatusColumns.begin(), Runtime.StatusColumns.end(), AColumn) !=
                              Runtime.StatusColumns.end();
    // Status rows in status columns take the status font's family and colour only; size and bold
    // stay those of the current font.
    if (statusColumn && ARow.Status != desNeutral) {
        const TTableFontLook& status = ARow.Status == desPositive ? Look_.StatusPositive : Look_.StatusNegative;
        QFont font = APainter.font();
        font.setFamily(status.Font.family());
        APainter.setFont(font);
        color = status.Color;
    }
    QRect area = ACell;
    if (cell.IsButton()) {
        // Button cells get a filled box inset from the cell, and the text area loses 5 pixels on
        // the right.
        const QRect box(ACell.left() + 3, ACell.top() + 4, ACell.width() - 6, ACell.height() - 7);
        if (HasColour(Look_.HeaderAction.Background))
            APainter.fillRect(box, Look_.HeaderAction.Background);
        area.setRight(area.right() - 5);
    }
    const Qt::Alignment align = HorizontalOf(Headers->GetHeader(AColumn).Align);
    const QString text = Q(cell.Text());
    APainter.save();
    APainter.setClipRect(area, Qt::IntersectClip);
    APainter.setPen(color);
    // With row expanding, text wraps within the cell; otherwise it is one line elided to the area
    // width by the painter's current font, which includes bold and status family.
    if (Runtime.RowExpanding) {
        APainter.drawText(area, static_cast<int>(align | Qt::AlignVCenter | Qt::TextWordWrap), text);
    } else {
        const Qt::TextElideMode elide =
            Headers->GetHeader(AColumn).Elide == teElideMiddle ? Qt::ElideMiddle : Qt::ElideRight;
        const QString shown = APainter.fontMetrics().elidedText(SingleLine(text), elide, area.width());
        APainter.drawText(area, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    APainter.restore();
    APainter.setFont(Look_.Data.Font);
}

std::optional<std::string> TKorvexPravelTableBitmapCreator::CutTextAt(std::int32_t X, std::int32_t Y) const
{
    // Returns a cell's full text only when its drawn line is cut; wrapped cells are never cut.
    if (!TableData || !Headers || Runtime.RowExpanding)
        return std::nullopt; // wrapped cells show their whole text
    const TKorvexPravelTableHit hit = HitTest(X, Y);
    if (hit.Kind != thkEntry || hit.ColumnIndex < 0 || hit.ColumnIndex >= Headers->Count())
        return std::nullopt;
    const TKorvexPravelTableDataCategory* category = TableData->GetCategory(hit.CategoryIndex);
    const TKorvexPravelTableDataRow* row = category ? category->Rows.GetRow(hit.EntryIndex) : nullptr;
    const TKorvexPravelTableDataCell* cell = row ? row->Cells.GetCell(hit.ColumnIndex) : nullptr;
    if (!cell || (cell->CellType != stdctText && cell->CellType != stdctButton) || cell->Text().empty())
        return std::nullopt;
    // The width and font follow DrawTextCell: the cell width with spanning, 5 pixels less for
    // buttons, and bold as the cell sets it.
    std::int32_t width = TTableLayout::CellWidth(*row, hit.ColumnIndex, *Headers, Runtime.ColumnSpanning);
    if (cell->IsButton())
        width -= 5;
    QFont font = Look_.Data.Font;
    font.setBold(cell->IsBold);
    // As the cell is drawn: one line, elided by these metrics when wider than the cell.
    const QString line = SingleLine(Q(cell->Text()));
    // An elided result equal to the line means the whole text fits.
    if (QFontMetrics(font).elidedText(line, Qt::ElideRight, width) == line)
        return std::nullopt;
    return cell->Text();
}

// ---------------------------------------------------------------------------------------------
// Hover and focus

void TKorvexPravelTableBitmapCreator::ClearToBackground(QPainter& APainter, const QRect& ARect) const
{
    APainter.save();
    // Source composition replaces pixels, alpha included, so the area becomes the background
    // instead of blending over what the overlay held.
    APainter.setCompositionMode(QPainter::CompositionMode_Source);
    APainter.fillRect(ARect, BackgroundColor());
    APainter.restore();
}

void TKorvexPravelTableBitmapCreator::DrawDotted(QPainter& APainter, const QRect& ARect)
{
    APainter.save();
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(Look_.Category.Color, 1, Qt::DotLine));
    // With a one-pixel pen, a rectangle covers one pixel more to the right and below, so shrinking
    // by one keeps the outline inside ARect.
    APainter.drawRect(ARect.adjusted(0, 0, -1, -1));
    APainter.restore();
}

void TKorvexPravelTableBitmapCreator::DrawHighlights(QPainter& APainter)
{
    if (Runtime.Header.Show) {
        const auto actions = static_cast<std::int32_t>(std::min(Runtime.HeaderActions.size(), Layout_.Actions.size()));
        // Hover is drawn first and focus second, so focus ends on top; focus counts only while the
        // control has focus. For header actions EntryIndex is the action's index.
        for (const bool focused : {false, true}) {
            const TKorvexPravelTableHit& at = focused ? Focus : Hover;
            if (at.Kind != thkHeaderAction || at.EntryIndex < 0 || at.EntryIndex >= actions || (focused && !Focused))
                continue;
            const auto index = static_cast<std::size_t>(at.EntryIndex);
            const QAction* action = Runtime.HeaderActions[index];
            if (!action)
                continue;
            // Mode 1 frames the action's hit area; mode 2 redraws enabled, visible actions in the
            // hover or focus colour; other modes draw nothing.
            if (Look_.ActionFocusMode == 1) {
                APainter.setPen(Look_.HeaderAction.Color);
                APainter.setBrush(Qt::NoBrush);
                APainter.drawRect(View(Layout_.Actions[index].Hit).adjusted(-2, -2, 1, 1));
            } else if (Look_.ActionFocusMode == 2 && action->isEnabled() && action->isVisible()) {
                DrawAction(APainter, index, focused ? Look_.HeaderAction.FocusedColor : Look_.HeaderAction.HoveredColor);
            }
        }
    }
    // Only categories present in both the data and the layout get highlights.
    for (std::int32_t c = 0; c < TableData->Count() && c < static_cast<std::int32_t>(Layout_.Categories.size()); ++c)
        DrawCategoryHighlights(APainter, c);
}

void TKorvexPravelTableBitmapCreator::DrawCategoryHighlights(QPainter& APainter, std::int32_t ACategory)
{
    const TKorvexPravelTableDataCategory& category = (*TableData)[ACategory];
    const TTableCategoryRects& rects = Layout_.Categories[static_cast<std::size_t>(ACategory)];
    const auto on = [&](const TKorvexPravelTableHit& AHit, std::initializer_list<std::int32_t> AKinds) {
        return AHit.CategoryIndex == ACategory && std::find(AKinds.begin(), AKinds.end(), AHit.Kind) != AKinds.end();
    };
    // Index -2 never equals a category index, so without focus this hit matches nothing.
    const TKorvexPravelTableHit noFocus{thkNone, -2, -2, -2};
    const TKorvexPravelTableHit& focus = Focused ? Focus : noFocus;

    // Caption mode 1 draws a dotted frame; mode 2 clears the caption line and redraws it with the
    // hit part in the highlight colour, hover first and focus second.
    if (Look_.CategoryFocusMode == 1) {
        if (on(Hover, {thkCategoryCaption}) || on(focus, {thkCategoryCaption}))
            DrawDotted(APainter, View(rects.CaptionFocus));
    } else if (Look_.CategoryFocusMode == 2) {
        for (const bool focused : {false, true}) {
            const TKorvexPravelTableHit& at = focused ? focus : Hover;
            if (!on(at, {thkCategoryCaption, thkCategoryAction}) || !category.ShowCategoryCaption())
                continue;
            const QRect line = View(rects.Caption).adjusted(0, 1, 0, -1);
            ClearToBackground(APainter, line);
            DrawCaptionLine(APainter, ACategory, Look_.Category.Color,
                            focused ? Look_.Category.FocusedColor : Look_.Category.HoveredColor, at.Kind);
        }
    }
    if (!category.Opened())
        return;
    if (category.Mode == tcmPicture && category.Picture) {
        if (on(Hover, {thkCategoryBody}) || on(focus, {thkCategoryBody})) {
            EdgeRect area = rects.Whole;
            area.Bottom -= Look_.Metrics.CategoryBottomPadding;
            DrawDotted(APainter, View(area).adjusted(-2, -2, 2, 2));
        }
        return;
    }
    // Row highlights need one rectangle per row, as in DrawCategory.
    if (category.Mode != tcmData || static_cast<std::int32_t>(rects.Entries.size()) != category.RowCount())
        return;
    const auto entryOf = [&](const TKorvexPravelTableHit& AHit) -> const TTableEntryRects* {
        if (AHit.EntryIndex < 0 || AHit.EntryIndex >= category.RowCount())
            return nullptr;
        return &rects.Entries[static_cast<std::size_t>(AHit.EntryIndex)];
    };
    // Row mode 1 frames hover and focus separately; mode 2 repaints one row, preferring the
    // hovered row over the focused one.
    if (Look_.RowFocusMode == 1) {
        for (const TKorvexPravelTableHit* at : {static_cast<const TKorvexPravelTableHit*>(&Hover), &focus}) {
            const TTableEntryRects* entry = entryOf(*at);
            if (!entry)
                continue;
            if (on(*at, {thkEntry})) {
                const QRect r = View(entry->Entry);
                // The frame starts 2 pixels left of the category offset and is inset 2 pixels
                // vertically.
                DrawDotted(APainter, QRect(QPoint((Margins ? Margins->Left : 0) + Look_.Metrics.LeftCategoryOffset - 2, r.top() + 2),
                                           QPoint(r.right() + 2, r.bottom() - 2)));
            } else if (on(*at, {thkEntryIcon}) && Runtime.ShowEntryIcons) {
                DrawDotted(APainter, View(entry->Icon).adjusted(-2, 2, 2, -2));
            }
        }
    } else if (Look_.RowFocusMode == 2) {
        const bool hovered = on(Hover, {thkEntry, thkEntryIcon}) && entryOf(Hover);
        const TKorvexPravelTableHit* at = hovered ? &Hover : &focus;
        const TTableEntryRects* entry = entryOf(*at);
        if ((hovered || on(focus, {thkEntry, thkEntryIcon})) && entry && IsVisible(entry->Entry)) {
            // The cleared area leaves out the entry's top and bottom rows, so the entry line drawn
            // in the base stays visible.
            ClearToBackground(APainter, View(entry->Entry).adjusted(0, 1, 0, -1));
            DrawCells(APainter, category.Rows[at->EntryIndex], entry->Entry,
                      hovered ? Look_.Data.HoveredColor : Look_.Data.FocusedColor);
        }
    }
}
