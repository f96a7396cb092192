/*
 * Tests for the table painter, its text measurer and the look built from a style, mostly checked
 * by counting pixels of the rendered image. A fixture wires a data model and header list into a
 * bitmap creator, renders at a fixed size, and finds each cell's rectangle from the computed
 * layout geometry. The measurer tests compare the widths the measurer reports with each text
 * shaped alone by Qt font metrics. They also count the measurer's shapings and the texts it is
 * handed, to check how much work a long, repeated or growing column costs.
 */
#include "controls/table/TablePainter.h"

#include "TableTestLook.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"

#include <QAction>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// True for a strongly blue pixel: blue above 180, red below 110 and blue at least 121 over red.
// The negative status colour 0x0096FF (red 0, blue 255) passes, and grey text or background does
// not.
bool IsAccent(const QColor& AColor)
{
    return AColor.blue() > 180 && AColor.red() < 110 && AColor.blue() - AColor.red() > 120;
}

// Pixels in a rectangle (QRect geometry) for which the predicate holds.
std::int32_t Count(const QImage& AImage, const QRect& ARect, const std::function<bool(const QColor&)>& AWhat)
{
    // Clipping to the image first lets callers pass rectangles that run past its edges, such as a
    // strip below the last row; QRect's right and bottom are inclusive, so both loops use <=.
    std::int32_t count = 0;
    const QRect r = ARect.intersected(AImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (AWhat(AImage.pixelColor(x, y)))
                ++count;
    return count;
}


// Each test fills the fixture's data and headers, calls Render, and inspects the image through
// CellRect or the painter's geometry.
class TableGraphicsTest : public testing::Test {
protected:
    // The painter reads the model through these pointers, so they must be set before any render;
    // the fixture members outlive it because they are destroyed together.
    void SetUp() override
    {
        painter.TableData = &data;
        painter.Headers = &headers;
        painter.SetDesignSettings(TestLook96());
    }
    // Anything but the background.
    std::function<bool(const QColor&)> IsInk() const
    {
        // The background is read when IsInk is called and captured by value, so call it after the
        // design settings the render will use are in place.
        const QColor page = painter.BackgroundColor();
        return [page](const QColor& AColor) { return AColor != page; };
    }
    QImage Composed()
    {
        // Composing merges the painter's layers into OutputBitmap; the hover test calls this on
        // its own after Render(false) to see the redrawn overlay.
        painter.ComposeLayers();
        return painter.OutputBitmap;
    }
    QImage Render(std::int32_t AWidth = 880, std::int32_t AHeight = 495)
    {
        // Marking the layout stale and rendering with true forces a full layout and base repaint
        // at the new size, so every test starts from fresh geometry.
        painter.AttachSize(AWidth, AHeight);
        painter.LayoutStale = true;
        painter.Render(true);
        const QImage image = Composed();
        // When this environment variable is set, each rendered image is saved as a PNG named after
        // the running test, for looking at a failing case by eye.
        if (const char* dir = std::getenv("KORVEX_TABLE_PNG_DIR"))
            image.save(QString::fromUtf8(dir) + QLatin1Char('/') +
                       QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       QStringLiteral(".png"));
        return image;
    }
    const TTableEntryRects& Entry(std::int32_t ACategory, std::int32_t ARow) const
    {
        // Category and row indices are not range checked here; a test must ask only for rows it
        // added to an opened category.
        return painter.Geometry().Categories[static_cast<std::size_t>(ACategory)].Entries[static_cast<std::size_t>(ARow)];
    }
    QRect CellRect(std::int32_t ACategory, std::int32_t ARow, std::int32_t AColumn) const
    {
        // Entry geometry is in layout coordinates, so this rectangle matches the image only while
        // ScrollOffset is zero.
        const EdgeRect& e = Entry(ACategory, ARow).Entry;
        const auto& column = headers.GetHeader(AColumn);
        // Without the entry's bottom line.
        return QRect(column.ComputedLeft, e.Top, column.ComputedWidth, e.Bottom - e.Top - 1);
    }

    TKorvexPravelTableData data;
    TKorvexPravelTableHeaderList headers;
    TKorvexPravelTableBitmapCreator painter;
};

// Only column 1 is listed as a status column, so the negative row's accent colour must appear
// there and nowhere else; the second row, with the same texts but neutral status, checks that the
// colour comes from the status and not from the text.
TEST_F(TableGraphicsTest, NegativeStatusColoursOnlyItsStatusColumn)
{
    headers.AddHeader("Name", 200, taLeftJustify);
    headers.AddHeader("Result", 200, taLeftJustify);
    headers.AddHeader("Note", -2, taLeftJustify);
    auto& category = data.AddCategory("Results", "");
    category.SetOpened(true);
    auto& failed = category.AddPlainRow({"report.pdf", "Failed", "Busy"});
    failed.Status = desNegative;
    auto& neutral = category.AddPlainRow({"notes.txt", "Failed", "Busy"});
    neutral.Status = desNeutral;
    painter.Runtime.StatusColumns = {1};
    const QImage image = Render();
    EXPECT_GT(Count(image, CellRect(0, 0, 1), IsAccent), 10);
    EXPECT_EQ(Count(image, CellRect(0, 0, 0), IsAccent), 0);
    EXPECT_EQ(Count(image, CellRect(0, 0, 2), IsAccent), 0) << "the next cell is back in the data font";
    EXPECT_GT(Count(image, CellRect(0, 0, 2), IsInk()), 10);
    EXPECT_EQ(Count(image, CellRect(0, 1, 1), IsAccent), 0) << "a neutral row keeps the data colour";
}

// The font and icon changes below re-render with Render(true) directly, without setting
// LayoutStale, so the column widths and offsets must be recomputed by the painter itself.
TEST_F(TableGraphicsTest, ColumnsFollowNewFontsAndSettingsWithoutBeingMarkedStale)
{
    headers.AddHeader("", -1, taLeftJustify);
    headers.AddHeader("", -2, taLeftJustify);
    data.AddCategory("c", "").SetOpened(true);
    data[0].SetCollapsible(false);
    data[0].AddPlainRow({"/home/ann/Documents/tax-2025.pdf", "Shredded"});
    Render();
    const std::int32_t small = headers.GetHeader(0).ComputedWidth;
    // 40 is the same number as LeftOffset in the 96 dpi case of the look test below.
    EXPECT_EQ(headers.GetHeader(0).ComputedLeft, 40);

    // Widths kept from the first fonts must not outlive them.
    TTableLook look = TestLook96();
    // Doubling the data font from 12 to 24 pixels should at least double the text's width; the
    // check asks for more than half as much again, to allow for rounding of the measured width.
    look.Data.Font.setPixelSize(24);
    painter.SetDesignSettings(look);
    painter.Render(true);
    EXPECT_GT(headers.GetHeader(0).ComputedWidth, small * 3 / 2);

    // Entry icons indent the columns: a paint lays out again though nothing marked it stale.
    painter.Runtime.EntryIcon = kTableIconIndividual;
    painter.Render(true);
    // 77 is the same number as LeftEntryOffset in the 96 dpi case of the look test below.
    EXPECT_EQ(headers.GetHeader(0).ComputedLeft, 77);
}

// Rows added with AddPlainRow keep braces as literal text, while AddTextRow parses markup. The
// comma in its text separates cells, which CellRect(0, 1, 1) relies on when it finds the switch in
// the second column.
TEST_F(TableGraphicsTest, MarkupFromOutsideIsDrawnAsText)
{
    headers.AddHeader("Name", 300, taLeftJustify);
    headers.AddHeader("State", -2, taLeftJustify);
    auto& category = data.AddCategory("Files", "");
    category.SetOpened(true);
    category.AddPlainRow({"{checkbox:true}", "{checkbox:true}"});
    category.AddTextRow("name,{checkbox:true}");
    category.AddPlainRow({"{progress:100}", "x"});
    const QImage image = Render();
    EXPECT_EQ(Count(image, CellRect(0, 0, 1), IsAccent), 0) << "no switch for a plain text";
    EXPECT_GT(Count(image, CellRect(0, 0, 1), IsInk()), 20) << "the name is written";
    EXPECT_GT(Count(image, CellRect(0, 1, 1), IsAccent), 100) << "markup added by the owner is a switch";
    EXPECT_EQ(Count(image, CellRect(0, 2, 0), IsAccent), 0) << "no progress bar for a plain text";
}

// A 300-letter name in a 150 pixel column, followed by a brace sequence and a count placeholder,
// must be clipped to its cell rather than spill into the columns to its right.
TEST_F(TableGraphicsTest, HostileNamesStayInsideTheirCell)
{
    headers.AddHeader("Name", 150, taLeftJustify);
    headers.AddHeader("Gap", 100, taLeftJustify);
    headers.AddHeader("Rest", -2, taLeftJustify);
    auto& category = data.AddCategory("Files", "");
    category.SetOpened(true);
    // Column 1 holds a switch without a state: it draws nothing and stops the span.
    auto& row = category.AddPlainRow({std::string(300, 'W') + "}{<$COUNT>", "x"});
    row.Cells.GetCell(1)->SetText("{checkbox:true}");
    row.Cells.GetCell(1)->SetCheckState(cbGrayed);
    // Newline and carriage return in a plain text must not make the row grow or draw lines below
    // it.
    category.AddPlainRow({"line one\nline two\rthree", "x"});
    const QImage image = Render();

    const QRect name = CellRect(0, 0, 0);
    EXPECT_GT(Count(image, name, IsInk()), 50);
    // This strip starts just right of the name column and is 120 pixels wide: all 100 pixels of
    // the switch column and 20 pixels into the last column. Any ink there would be overflow from
    // the long name.
    const QRect rightOfName(name.right() + 1, name.top(), 120, name.height());
    EXPECT_EQ(Count(image, rightOfName, IsInk()), 0) << "the long name is cut at its cell";

    const EdgeRect& broken = Entry(0, 1).Entry;
    EXPECT_GT(Count(image, CellRect(0, 1, 0), IsInk()), 20);
    const QRect below(0, broken.Bottom, 880, 60);
    EXPECT_EQ(Count(image, below, IsInk()), Count(image, QRect(0, broken.Bottom + 14, 880, 1), IsInk()))
        << "nothing of the broken name below its row but the category's closing line";
}

// Both letter cases of the placeholder must be replaced by the row count, 3 here, so the action
// box is sized for "Remove 3 of 3" plus 12 pixels.
TEST_F(TableGraphicsTest, ActionTextCountsTheRowsInAnyLetterCase)
{
    headers.AddHeader("Name", -2, taLeftJustify);
    QAction action(QStringLiteral("Remove <$count> of <$COUNT>"));
    auto& category = data.AddCategory("Queued", "");
    category.SetOpened(true);
    category.SetAction(&action);
    for (int i = 0; i < 3; ++i)
        category.AddPlainRow({"file " + std::to_string(i)});
    Render();
    const QFontMetrics metrics(TestLook96().Category.Font);
    const EdgeRect& box = painter.Geometry().Categories[0].Action;
    EXPECT_EQ(box.Right - box.Left, metrics.horizontalAdvance(QStringLiteral("Remove 3 of 3")) + 12);
    // The box starts 62 pixels in, past the caption "Queued" and a 12 pixel gap. It sits 6 pixels
    // inside the top and bottom of the 39 pixel caption.
    EXPECT_EQ(box.Left, 62 + metrics.horizontalAdvance(QStringLiteral("Queued")) + 12);
    EXPECT_EQ(box.Top, 6);
    EXPECT_EQ(box.Bottom, 39 - 6);
    // At y = 20, inside the box, a point 3 pixels into the box hits the action and a point 3
    // pixels before it hits the caption. Both hits leave the row and column indices at -1.
    EXPECT_EQ(painter.HitTest(box.Left + 3, 20), (TKorvexPravelTableHit{thkCategoryAction, 0, -1, -1}));
    EXPECT_EQ(painter.HitTest(box.Left - 3, 20), (TKorvexPravelTableHit{thkCategoryCaption, 0, -1, -1}));
}

TEST_F(TableGraphicsTest, CountIsHiddenWhenTheActionTakesItsPlace)
{
    headers.AddHeader("Name", -2, taLeftJustify);
    auto& category = data.AddCategory("Queued", "");
    category.AddPlainRow({"a"});
    // This area covers the right end of the category caption in an 880 pixel render, where the row
    // count is drawn when the action is not shown as a count.
    const QRect countArea(700, 5, 140, 29);
    EXPECT_GT(Count(Render(), countArea, IsInk()), 5);
    category.SetShowActionAsCount(true);
    EXPECT_EQ(Count(Render(), countArea, IsInk()), 0);
}

// Render(false) must leave BaseBitmap byte for byte unchanged and draw hover and focus only in the
// overlay. The hovered row is told apart from its neighbour by the accent colour.
TEST_F(TableGraphicsTest, HoverRedrawsOnlyTheOverlayInTheHoverColour)
{
    headers.AddHeader("Name", -2, taLeftJustify);
    auto& category = data.AddCategory("Files", "");
    category.SetOpened(true);
    category.AddPlainRow({"first"});
    category.AddPlainRow({"second"});
    Render();
    const QImage base = painter.BaseBitmap;
    painter.Hover = {thkEntry, 0, 1, 0};
    painter.Render(false);
    EXPECT_EQ(painter.BaseBitmap, base);
    const QImage image = Composed();
    EXPECT_GT(Count(image, CellRect(0, 1, 0), IsAccent), 10);
    EXPECT_EQ(Count(image, CellRect(0, 0, 0), IsAccent), 0);

    painter.Hover = {};
    // A focus on an entry with column -1 marks the whole row. It draws nothing until Focused is
    // set, so the first check expects no accent.
    painter.Focus = {thkEntry, 0, 0, -1};
    painter.Render(false);
    EXPECT_EQ(Count(Composed(), CellRect(0, 0, 0), IsAccent), 0) << "focus shows only with the input focus";
    painter.Focused = true;
    painter.Render(false);
    EXPECT_GT(Count(Composed(), CellRect(0, 0, 0), IsAccent), 10);
}

TEST_F(TableGraphicsTest, ScrolledViewDrawsOnlyTheRowsItShows)
{
    headers.AddHeader("Name", -2, taLeftJustify);
    auto& category = data.AddCategory("Files", "");
    category.SetOpened(true);
    for (int i = 0; i < 2000; ++i)
        category.AddPlainRow({"row " + std::to_string(i)});
    // Scrolling 1000 rows of 28 pixels keeps row 1000 at the same place row 0 has unscrolled. The
    // caption takes 39 pixels and a 28 pixel header follows, so row 1000 lands 67 pixels from the
    // top of the view.
    painter.ScrollOffset = 28 * 1000;
    const QImage image = Render(880, 200);
    const std::int32_t top = Entry(0, 1000).Entry.Top - painter.ScrollOffset;
    EXPECT_EQ(top, 39 + 28);
    EXPECT_GT(Count(image, QRect(77, top, 300, 27), IsInk()), 10);
    // The strip at the very top of the 200 pixel view lies above row 1000's top, so it holds rows
    // that start before the view; ink there shows those partly visible rows are drawn too.
    EXPECT_GT(Count(image, QRect(77, 0, 300, 27), IsInk()), 10) << "the row cut by the top edge is drawn too";
}

} // namespace

namespace {

// Every default metric, the data font's pixel size and the checkbox width are expected to scale by
// dpi/96, so the 144 dpi case holds one and a half times each 96 dpi value. The status colour is
// expected the same at both densities.
TEST(TableLookTest, DefaultStyleSizesScaleWithTheScreen)
{
    struct Case {
        std::int32_t dpi;
        TTableMetrics metrics;
        std::int32_t dataFont;
        std::int32_t checkboxWidth;
    };
    // 144 dpi: 115.5 and 58.5 and 19.5 go to the even neighbour.
    const Case cases[] = {
        {96, {40, 62, 77, 40, 28, 10, 39, 28, 14, 94, 39, 14, 4, 20, 13}, 12, 200},
        {144, {60, 93, 116, 60, 42, 15, 58, 42, 21, 141, 58, 21, 6, 30, 20}, 18, 300},
    };
    for (const Case& c : cases) {
        // The scoped DPI guard sets the screen density only for this loop pass, so the look must
        // be built inside it to pick the density up.
        ScopedScreenDpi dpi(c.dpi);
        const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
        const TTableMetrics& m = look.Metrics;
        // Collecting the fields into vectors makes one comparison report every mismatching metric
        // at once, tagged with the dpi.
        const std::vector<std::int32_t> got = {m.LeftOffset, m.LeftCategoryOffset, m.LeftEntryOffset, m.RightOffset,
                                               m.RowEntryHeight, m.CellSpace, m.CategoryClosedHeight,
                                               m.CategoryHeaderHeight, m.CategoryBottomPadding, m.HeaderHeight,
                                               m.HeaderSmallHeight, m.HeaderTextBottomOffset, m.HeaderIconDistance,
                                               m.HeaderActionDistance, m.ExpanderSize};
        const TTableMetrics& e = c.metrics;
        const std::vector<std::int32_t> expected = {e.LeftOffset, e.LeftCategoryOffset, e.LeftEntryOffset,
                                                    e.RightOffset, e.RowEntryHeight, e.CellSpace,
                                                    e.CategoryClosedHeight, e.CategoryHeaderHeight,
                                                    e.CategoryBottomPadding, e.HeaderHeight, e.HeaderSmallHeight,
                                                    e.HeaderTextBottomOffset, e.HeaderIconDistance,
                                                    e.HeaderActionDistance, e.ExpanderSize};
        EXPECT_EQ(got, expected) << c.dpi;
        EXPECT_EQ(look.Data.Font.pixelSize(), c.dataFont) << c.dpi;
        EXPECT_EQ(look.Checkbox.Width, c.checkboxWidth) << c.dpi;
        EXPECT_EQ(look.StatusNegative.Color, QColor(0x00, 0x96, 0xFF));
        EXPECT_FALSE(look.Data.Background.isValid() && look.Data.Background.alpha() > 0) << "no colour is none";
    }
}

} // namespace

namespace {

// A changed width cache key marks the measured widths as dropped. Colour changes must keep the
// key, while any font change, the data font or the negative status font, must change it.
TEST(TableMeasurerTest, RestylingKeepsMeasuredWidthsUnlessAFontChanged)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TTableLook otherColours = look;
    otherColours.Data.Color = QColor(1, 2, 3);
    otherColours.LineColor = QColor(4, 5, 6);
    TTableLook biggerData = look;
    biggerData.Data.Font.setPixelSize(look.Data.Font.pixelSize() + 4);
    TTableLook boldStatus = look;
    boldStatus.StatusNegative.Font.setBold(!look.StatusNegative.Font.bold());
    const struct {
        const char* what;
        const TTableLook* next;
        bool kept;
    } cases[] = {{"same look", &look, true},
                 {"colours only", &otherColours, true},
                 {"bigger data font", &biggerData, false},
                 {"status font", &boldStatus, false}};
    for (const auto& c : cases) {
        // A new creator for each case means the key compared is only the one from applying the
        // base look just before.
        TKorvexPravelTableBitmapCreator creator;
        creator.SetDesignSettings(look);
        const std::uint32_t before = creator.WidthCacheKey();
        creator.SetDesignSettings(*c.next);
        EXPECT_EQ(creator.WidthCacheKey() == before, c.kept) << c.what;
    }
}

// A width from the measurer must be at least the text's true width in the data font, or elidedText
// would cut it; for each sample text the elided result is compared with the whole text.
TEST(TableMeasurerTest, AColumnAsWideAsItsTextShowsItWhole)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TQtTableTextMeasurer measurer(look);
    for (const char* text : {"Files shredded", "Files failed", "/home/ann/Documents/tax-2025.pdf", "iiiiWWWW"}) {
        const std::int32_t width = measurer.TextWidth(TTableFont::Data, text);
        EXPECT_EQ(QFontMetrics(look.Data.Font).elidedText(QString::fromUtf8(text), Qt::ElideRight, width),
                  QString::fromUtf8(text));
    }
    // A line break is drawn as a blank on a single line and measured as one.
    EXPECT_EQ(measurer.TextWidth(TTableFont::Data, "line one\nline two"),
              measurer.TextWidth(TTableFont::Data, "line one line two"));
}

// Repeated queries give the same cached width, and a different font gives a different width for
// the same text.
TEST(TableMeasurerTest, ARepeatedTextIsMeasuredWithTheFontsInForce)
{
    TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TQtTableTextMeasurer measurer(look);
    const std::int32_t small = measurer.TextWidth(TTableFont::Data, "shredded");
    EXPECT_EQ(measurer.TextWidth(TTableFont::Data, "shredded"), small);
    EXPECT_NE(measurer.TextWidth(TTableFont::HeaderNumber, "shredded"), small) << "each font has its own widths";
    look.Data.Font.setPixelSize(look.Data.Font.pixelSize() * 2);
    // The last check passes only if, after Reset, the width reflects the doubled pixel size set on
    // look and no width cached for the old font is returned.
    measurer.Reset();
    EXPECT_GT(measurer.TextWidth(TTableFont::Data, "shredded"), small);
}

} // namespace

namespace {

// A long column is shaped by several threads at once: each text, whichever thread takes it and
// however often it repeats, gets the width it has when measured alone.
TEST(TableMeasurerThreadedTest, ALongColumnGetsTheWidthsItsTextsHaveAlone)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    const char* const pieces[] = {"iii", "WWW", "report", "Отчёт", "تقرير", "日本語", "tab\there", "line\nbreak"};
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i) {
        // One text in seven repeats the text at half its index, which always exists already since
        // i/2 < i, so the shared measurer meets duplicates across threads.
        if (i % 7 == 6) {
            texts.push_back(texts[static_cast<std::size_t>(i / 2)]); // a repeat of an earlier text
            continue;
        }
        std::string text = "/home/ann/" + std::to_string(i);
        // Each text gets 1 to 9 pieces, mixing Latin, Cyrillic, Arabic and CJK, a tab and a
        // newline, so widths vary in script and length.
        for (int p = 0; p <= i % 9; ++p)
            text += pieces[(i + p) % std::size(pieces)];
        texts.push_back(std::move(text));
    }
    texts.back() = std::string(180, 'W'); // the widest, last

    // The reference widths come from a separate measurer asked one text at a time, so the batch
    // call on the shared measurer is checked against text-by-text measuring.
    TQtTableTextMeasurer alone(look);
    std::vector<std::int32_t> expected;
    for (const std::string& text : texts)
        expected.push_back(alone.TextWidth(TTableFont::Data, text));

    TQtTableTextMeasurer shared(look);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<std::int32_t> widths(texts.size(), -1);
    shared.DataTextWidths(views, widths);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(widths[i], expected[i]) << "text " << i << ": " << texts[i];
    // Asking the shared measurer again for a text it measured in the batch must return the same
    // width, showing batch results are kept in its cache.
    EXPECT_EQ(shared.TextWidth(TTableFont::Data, texts[17]), expected[17]) << "kept for the next time";
}

} // namespace

namespace {

// The width of each text shaped alone, as a column fitted to it must be.
std::vector<std::int32_t> ShapedAlone(const QFont& AFont, const std::vector<std::string>& ATexts)
{
    // This mirrors how a cell is drawn: newlines shown as blanks and the fractional advance
    // rounded up, so a column this wide never cuts its text.
    const QFontMetricsF metrics(AFont);
    std::vector<std::int32_t> widths;
    for (const std::string& text : ATexts) {
        QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        widths.push_back(static_cast<std::int32_t>(std::ceil(metrics.horizontalAdvance(shown))));
    }
    return widths;
}

std::vector<std::string> FileNames(int ACount, const std::string& AFolder)
{
    std::vector<std::string> names;
    for (int i = 0; i < ACount; ++i)
        names.push_back(AFolder + "/quarter-" + std::to_string(i % 4 + 1) + "/file-" + std::to_string(i) + ".pdf");
    return names;
}

// A results-like table: one row per name under one category, laid out 4000 pixels wide.
struct TNameColumn {
    TNameColumn(const TTableLook& ALook, const std::vector<std::string>& ANames)
        : category(data.AddCategory("Shredded", ""))
    {
        headers.AddHeader("Filename", -1, taLeftJustify);
        headers.AddHeader("Status", -1, taRightJustify);
        category.SetOpened(true);
        for (const std::string& name : ANames)
            category.AddPlainRow({name, "Shredded"});
        // Only the metrics, a 4000 pixel width and the bitmap flag are set, so this layout runs
        // without a painter.
        input.Metrics = ALook.Metrics;
        input.Width = 4000;
        input.HasBitmap = true;
    }
    // The name column's width.
    std::int32_t LayOut(ITableTextMeasurer& AMeasurer)
    {
        // Both columns are sized from their text, so Run must measure every name in column 0.
        layout.Run(input, data, headers, AMeasurer);
        return headers.GetHeader(0).ComputedWidth;
    }

    TKorvexPravelTableData data;
    TKorvexPravelTableHeaderList headers;
    TKorvexPravelTableDataCategory& category;
    TTableLayoutInput input;
    TTableLayout layout;
};

// Whatever the font and whichever text is the widest, the widest of a long column is the width
// that text has shaped alone, and every width handed back is exact.
TEST(TableMeasurerTest, TheWidestOfALongColumnIsTheWidestShapedAlone)
{
    const TTableLook base = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    std::vector<std::pair<const char*, QFont>> fonts{{"data font", base.Data.Font}};
    QFont big = base.Data.Font;
    // 1.5 times the base size plus one gives a size the base font never uses, so nothing measured
    // at the base size can match it by accident.
    big.setPixelSize(base.Data.Font.pixelSize() * 3 / 2 + 1);
    fonts.emplace_back("bigger", big);
    QFont bold = base.Data.Font;
    bold.setBold(true);
    fonts.emplace_back("bold", bold);
    QFont dyslexic = base.Data.Font;
    dyslexic.setFamily(QStringLiteral("OpenDyslexic"));
    fonts.emplace_back("dyslexic", dyslexic);

    const std::vector<std::string> names = FileNames(3000, "/home/ann/Documents");
    const struct {
        const char* what;
        std::vector<std::string> extra;
    } columns[] = {
        {"file names only", {}},
        {"blanks, line breaks and joined letters", {"/srv/office/official fifty fluffy affairs/", "a fine\nfile list"}},
        {"the widest is not plain ASCII", {"/home/ann/Документы/отчёт за квартал-2026.pdf"}},
        {"the widest holds overlapping joined letters", {std::string(70, 'f') + "ffi.txt"}},
        {"ties", {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}},
    };
    for (const auto& [fontName, font] : fonts) {
        for (const auto& column : columns) {
            TTableLook look = base;
            look.Data.Font = font;
            TQtTableTextMeasurer measurer(look);
            std::vector<std::string> texts = names;
            // Inserting the extra texts in the middle at index 1234 means the widest is not first
            // or last, so it must be found among thousands of ordinary names.
            texts.insert(texts.begin() + 1234, column.extra.begin(), column.extra.end());
            const std::vector<std::int32_t> alone = ShapedAlone(font, texts);
            const std::vector<std::string_view> views(texts.begin(), texts.end());
            // Prefilling with -2 makes any entry the measurer leaves untouched fail the check. -1
            // is the only value besides the exact width the test accepts, for a text not measured
            // exactly.
            std::vector<std::int32_t> widths(texts.size(), -2);
            // With no limit the widest must equal the largest width shaped alone, and no text may
            // be wider, including in the tie case of two identical widest texts.
            const std::int32_t widest = measurer.WidestDataText(views, INT32_MAX, widths);
            EXPECT_EQ(widest, *std::max_element(alone.begin(), alone.end())) << fontName << ", " << column.what;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                ASSERT_TRUE(widths[i] == -1 || widths[i] == alone[i]) << fontName << ": " << texts[i];
                ASSERT_LE(alone[i], widest) << fontName << ": " << texts[i];
            }
        }
    }
}

// The rows' work stays with what the rows have in common: a column ten times as long costs no
// more shapings, and a column held back by its limit stops shaping once a text reaches it.
TEST(TableMeasurerTest, ShapingsGrowSlowerThanTheRows)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    // Each call gets a new measurer, so its shaping count covers only this layout.
    const auto layOut = [&](std::int32_t ARows, std::size_t& AShapings) {
        TQtTableTextMeasurer measurer(look);
        TNameColumn column(look, FileNames(ARows, "/home/ann/Documents/Projects/archive"));
        const std::int32_t width = column.LayOut(measurer);
        AShapings = measurer.Shapings();
        return width;
    };
    const auto widest = [&](std::int32_t ARows) {
        return std::ranges::max(ShapedAlone(look.Data.Font, FileNames(ARows, "/home/ann/Documents/Projects/archive")));
    };
    std::size_t few = 0;
    std::size_t many = 0;
    EXPECT_EQ(layOut(2000, few), widest(2000));
    EXPECT_EQ(layOut(20000, many), widest(20000));
    // Ten times as many rows may cost at most 20 more shapings, and fewer than 2000 in all, which
    // rules out shaping each of the 20000 rows.
    EXPECT_LE(many, few + 20) << "20,000 rows: " << many << " shapings, 2,000 rows: " << few;
    EXPECT_LT(many, 2000u);

    // Texts the model leaves alone are shaped in runs until one reaches the limit.
    std::vector<std::string> cyrillic;
    for (int i = 0; i < 20000; ++i)
        cyrillic.push_back("/home/ann/Документы/отчёт-" + std::to_string(i) + ".pdf");
    const std::vector<std::string_view> views(cyrillic.begin(), cyrillic.end());
    std::vector<std::int32_t> widths(views.size(), -2);
    TQtTableTextMeasurer measurer(look);
    // With a limit of 40, measuring may stop as soon as one text reaches it, so the result is only
    // bounded below and fewer than half the 20000 Cyrillic texts get shaped.
    EXPECT_GE(measurer.WidestDataText(views, 40, widths), 40);
    EXPECT_LT(measurer.Shapings(), views.size() / 2);
}

// A long column laid out again costs one pass over its cells: each text keeps the estimate it was
// found no wider on, so only a text that could be the widest goes to the measurer again, and the
// column stays as wide as its widest text shaped alone, also when a row's text changes.
TEST(TableMeasurerTest, ALongColumnLaidOutAgainIsNotEstimatedAgain)
{
    // Overriding the estimates method counts how many texts each layout hands the measurer,
    // without changing the widths returned.
    class TCountingMeasurer : public TQtTableTextMeasurer {
    public:
        using TQtTableTextMeasurer::TQtTableTextMeasurer;
        std::int32_t WidestDataTextWithEstimates(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                                 std::span<std::int32_t> AWidths,
                                                 std::span<std::int32_t> AEstimates) override
        {
            handed += ATexts.size();
            return TQtTableTextMeasurer::WidestDataTextWithEstimates(ATexts, ALimit, AWidths, AEstimates);
        }
        std::size_t handed = 0;
    };
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TCountingMeasurer measurer(look);
    std::vector<std::string> names = FileNames(20000, "/home/ann/Documents/Projects/archive");
    TNameColumn column(look, names);
    const auto layOut = [&] {
        measurer.handed = 0;
        return column.LayOut(measurer);
    };

    EXPECT_EQ(layOut(), std::ranges::max(ShapedAlone(look.Data.Font, names)));
    EXPECT_GE(measurer.handed, names.size());
    // The second layout of the unchanged column must give the same width without handing the
    // measurer a single text, using the estimates kept from the first run.
    EXPECT_EQ(layOut(), std::ranges::max(ShapedAlone(look.Data.Font, names)));
    EXPECT_EQ(measurer.handed, 0u) << "the second layout estimated the column again";

    // Lengthening row 7's name makes it the widest, so the layout must hand over just that one
    // text and take its width shaped alone.
    names[7] += "/and-a-name-longer-than-any-other-in-the-column.pdf";
    column.category.Rows[7].Cells.GetCell(0)->SetPlainText(names[7]);
    EXPECT_EQ(layOut(), ShapedAlone(look.Data.Font, {names[7]}).front());
    EXPECT_EQ(measurer.handed, 1u) << "only the changed text is measured";
}

// A short column (the home page's) costs one shaping per text and every width is exact; a table
// that keeps growing by a hundred rows at a time hands its texts over to the model once there are
// enough of them, so its later rows cost fewer shapings than rows.
TEST(TableMeasurerTest, AShortColumnIsShapedTextByTextAndAGrowingOneGoesOverToTheModel)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TQtTableTextMeasurer measurer(look);
    const std::vector<std::string> names = FileNames(4000, "/home/ann/Documents/Projects/archive");
    const std::vector<std::int32_t> alone = ShapedAlone(look.Data.Font, names);
    const auto measureRows = [&](std::size_t AFrom, std::size_t ATo) {
        const std::vector<std::string_view> views(names.begin() + AFrom, names.begin() + ATo);
        std::vector<std::int32_t> widths(views.size(), -2);
        const std::int32_t widest = measurer.WidestDataText(views, INT32_MAX, widths);
        EXPECT_EQ(widest, *std::max_element(alone.begin() + AFrom, alone.begin() + ATo)) << AFrom;
        return widths;
    };

    // The first 12 rows are few enough to be shaped one by one, so exactly 12 shapings give exact
    // widths for every text.
    const std::vector<std::int32_t> first = measureRows(0, 12);
    EXPECT_EQ(measurer.Shapings(), 12u);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], alone[i]) << names[i];

    // The remaining 3988 rows arrive in batches of 100, like a table that keeps growing. In total
    // fewer than 2000 of the 4000 texts may be shaped.
    for (std::size_t from = 12; from < names.size(); from += 100)
        (void)measureRows(from, std::min(from + 100, names.size()));
    EXPECT_LT(measurer.Shapings(), names.size() / 2) << "the model never took over the growing column";
}

// A long list keeps the widths measured at its start: the kept widths are bounded by taking
// no more once full, never by emptying them while a column is measured.
TEST(TableMeasurerTest, KeptWidthsStayWhileALongColumnIsMeasured)
{
    const TTableLook look = TableLookFromDesign(DefaultStyle().Table, DefaultStyle().OptionsView);
    TQtTableTextMeasurer measurer(look);
    std::vector<std::string> texts;
    for (int i = 0; i < 40000; ++i)
        texts.push_back("Отчёт " + std::to_string(i));
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    std::vector<std::int32_t> widths(texts.size(), 0);
    // 40000 distinct texts are each shaped once, even after the cache is full.
    measurer.DataTextWidths(views, widths);
    const std::size_t shaped = measurer.Shapings();
    EXPECT_EQ(shaped, texts.size());
    // Asking again for the first text and text 1000 must return their widths without shaping. Both
    // must still be cached after the whole column was measured, which is why the shaping count
    // must not change.
    EXPECT_EQ(measurer.TextWidth(TTableFont::Data, texts.front()), widths.front());
    EXPECT_EQ(measurer.TextWidth(TTableFont::Data, texts[1000]), widths[1000]);
    EXPECT_EQ(measurer.Shapings(), shaped) << "the first texts of the column were still known";
}

} // namespace
