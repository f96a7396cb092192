#include "controls/table/TableLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace {

// Every character is 7 pixels wide and every line 16 high: layouts come out as exact numbers.
class FakeMeasurer : public ITableTextMeasurer {
public:
    std::int32_t TextWidth(TTableFont AFont, std::string_view AText) override
    {
        ++widthCalls;
        return (AFont == TTableFont::DataBold ? charWidth + 2 : charWidth) * static_cast<std::int32_t>(TextLength(AText));
    }
    std::int32_t TextHeight(TTableFont, std::string_view) override { return 16; }
    std::int32_t WrappedHeight(TTableFont, std::string_view AText, std::int32_t AWidth) override
    {
        const std::int32_t perLine = std::max(AWidth / 7, 1);
        const auto length = static_cast<std::int32_t>(TextLength(AText));
        return wrappedLineHeight * std::max((length + perLine - 1) / perLine, 1);
    }
    std::int32_t CapHeight(TTableFont) override { return 12; }
    // Real fonts may round a wrapped line a pixel taller than their height.
    std::int32_t wrappedLineHeight = 16;
    std::uint32_t WidthCacheKey() const override { return cacheKey; }
    // With stopAtLimit, as little as the contract allows: texts measured until one reaches the
    // limit, and then the limit itself.
    std::int32_t WidestDataText(std::span<const std::string_view> ATexts, std::int32_t ALimit,
                                std::span<std::int32_t> AWidths) override
    {
        if (!stopAtLimit)
            return ITableTextMeasurer::WidestDataText(ATexts, ALimit, AWidths);
        std::int32_t widest = 0;
        for (std::size_t i = 0; i < ATexts.size(); ++i) {
            AWidths[i] = -1;
            if (widest < ALimit)
                widest = std::max(widest, AWidths[i] = TextWidth(TTableFont::Data, ATexts[i]));
        }
        return std::min(widest, ALimit);
    }
    bool stopAtLimit = false;
    std::int32_t widthCalls = 0;
    std::int32_t charWidth = 7;
    std::uint32_t cacheKey = 0;
};

// The design sizes at 96 dpi.
TTableLayoutInput Input96(std::int32_t AWidth)
{
    TTableLayoutInput input;
    input.Metrics = {40, 62, 77, 40, 28, 10, 39, 28, 14, 94, 39, 14, 4, 20, 13};
    input.Width = AWidth;
    input.HasBitmap = true;
    return input;
}

class TableLayoutTest : public testing::Test {
protected:
    TKorvexPravelTableDataCategory& Category(const std::string& ACaption, bool AOpened)
    {
        auto& category = data.AddCategory(ACaption, "");
        category.SetOpened(AOpened);
        return category;
    }
    void Run(const TTableLayoutInput& AInput) { layout.Run(AInput, data, headers, measurer); }

    TKorvexPravelTableData data;
    TKorvexPravelTableHeaderList headers;
    FakeMeasurer measurer;
    TTableLayout layout;
};

TEST_F(TableLayoutTest, ColumnsFitFixedContentAndRest)
{
    struct Case {
        std::string fittedText;
        std::int32_t fittedMax;
        std::int32_t lastMax;
        std::int32_t fittedWidth;
        std::int32_t lastWidth;
    };
    const Case cases[] = {
        // The fitted column is capped at 300 - CS: what is left after the first column, less
        // the fixed widths once more.
        {std::string(50, 'x'), -1, -1, 290, 90},
        {"short", -1, -1, 35, 345},
        {"short", 20, -1, 20, 360},
        {std::string(50, 'x'), 50, 30, 50, 330}, // the last column ignores its maximum
    };
    // A measurer that stops at the column's limit lays out the same columns as one that
    // measures every text.
    for (const bool stopAtLimit : {false, true}) {
        measurer.stopAtLimit = stopAtLimit;
        for (const Case& c : cases) {
            headers.Clear();
            data.Clear();
            headers.AddHeader("Fixed", 100, taLeftJustify);
            headers.AddHeader("Fit", -1, taLeftJustify).MaxWidth = c.fittedMax;
            headers.AddHeader("Rest", -2, taLeftJustify).MaxWidth = c.lastMax;
            Category("c", true).AddPlainRow({"a", c.fittedText, "b"});
            // A collapsible category indents the columns by LE = 77; 77 + 500 + RO 40.
            Run(Input96(617));
            EXPECT_EQ(headers.GetHeader(0).ComputedLeft, 77);
            EXPECT_EQ(headers.GetHeader(0).ComputedWidth, 100);
            EXPECT_EQ(headers.GetHeader(1).ComputedLeft, 187);
            EXPECT_EQ(headers.GetHeader(1).ComputedWidth, c.fittedWidth) << c.fittedText << stopAtLimit;
            EXPECT_EQ(headers.GetHeader(2).ComputedLeft, 197 + c.fittedWidth);
            EXPECT_EQ(headers.GetHeader(2).ComputedWidth, c.lastWidth) << c.fittedText << stopAtLimit;
        }
    }
}

TEST_F(TableLayoutTest, AColumnKeptWholeTakesItsTextBeforeTheColumnsLeftOfItGiveWay)
{
    struct Case {
        std::size_t itemLength;
        std::size_t statusLength;
        std::int32_t statusWidth; // the kept column's own Width
        std::int32_t itemComputed;
        std::int32_t statusComputed;
    };
    // Area 500 from x = 77 (a collapsible category), CS 10; 7 pixels a character.
    const Case cases[] = {
        {100, 23, -1, 329, 161}, // a long item gives way: the status keeps its 161 pixels
        {10, 23, -1, 70, 420},   // a short item keeps its width, the status takes the rest
        {100, 80, -1, 125, 365}, // at most three quarters of the area are kept (375 with the gap)
        {100, 2, 200, 290, 200}, // a positive Width is the least kept (a settings switch)
    };
    for (const Case& c : cases) {
        headers.Clear();
        data.Clear();
        headers.AddHeader("Item", -1, taLeftJustify);
        TKorvexPravelTableColumnHeader& status = headers.AddHeader("", c.statusWidth, taRightJustify);
        status.KeepWhole = true;
        Category("c", true).AddPlainRow({std::string(c.itemLength, 'x'), std::string(c.statusLength, 's')});
        Run(Input96(617));
        EXPECT_EQ(headers.GetHeader(0).ComputedWidth, c.itemComputed) << c.itemLength << "/" << c.statusLength;
        EXPECT_EQ(headers.GetHeader(1).ComputedLeft, 77 + c.itemComputed + 10);
        EXPECT_EQ(headers.GetHeader(1).ComputedWidth, c.statusComputed) << c.itemLength << "/" << c.statusLength;
    }
}

// A bold word standing in for a count ("in use") is wider than the same word drawn plain.
TEST_F(TableLayoutTest, AColumnKeptWholeMakesRoomForItsBoldTextAsDrawn)
{
    headers.AddHeader("Item", -1, taLeftJustify);
    headers.AddHeader("Files", 64, taRightJustify).KeepWhole = true;
    headers.AddHeader("State", 100, taRightJustify);
    auto& category = Category("c", true);
    category.AddPlainRow({std::string(100, 'x'), "12", ""});
    category.AddPlainRow({"y", "in Benutzung", ""});
    category.Rows[1].Cells.GetCell(1)->IsBold = true;
    Run(Input96(617));
    EXPECT_EQ(headers.GetHeader(1).ComputedWidth, 12 * 9) << "the bold text, 9 pixels a character";
}

TEST_F(TableLayoutTest, ColumnsStartAtTheOffsetWithoutIndentAndStopWhenFull)
{
    headers.AddHeader("a", 300, taLeftJustify);
    headers.AddHeader("b", 300, taLeftJustify);
    headers.AddHeader("c", -2, taLeftJustify);
    Category("plain", true).SetCollapsible(false);
    auto input = Input96(400);
    input.MarginLeft = 5;
    Run(input);
    // Area: 400 - 5 - LO 40 - RO 40 = 315 wide from x = 45.
    EXPECT_EQ(headers.GetHeader(0).ComputedLeft, 45);
    EXPECT_EQ(headers.GetHeader(0).ComputedWidth, 300);
    // A fixed width is kept even when only 5 pixels are left; nothing remains for the last.
    EXPECT_EQ(headers.GetHeader(1).ComputedLeft, 355);
    EXPECT_EQ(headers.GetHeader(1).ComputedWidth, 300);
    EXPECT_EQ(headers.GetHeader(2).ComputedLeft, 665);
    EXPECT_EQ(headers.GetHeader(2).ComputedWidth, 0);
}

TEST_F(TableLayoutTest, WithoutABitmapNothingIsMeasured)
{
    headers.AddHeader("a", -1, taLeftJustify).ComputedWidth = 123;
    Category("c", true).AddPlainRow({"text"});
    auto input = Input96(600);
    input.HasBitmap = false;
    input.HeaderShow = true;
    input.HeaderNumber = "12";
    input.Actions = {{"Refresh", true, false, 0}};
    Run(input);
    EXPECT_EQ(measurer.widthCalls, 0);
    EXPECT_EQ(headers.GetHeader(0).ComputedWidth, 123);
    EXPECT_EQ(layout.HeaderTitleRect, layout.HeaderTextRect);
    EXPECT_EQ(layout.Actions[0].Hit, EdgeRect{});
}

TEST_F(TableLayoutTest, KeptWidthsServeUntilTheTextOrTheFontsChange)
{
    headers.AddHeader("", -1, taLeftJustify);
    headers.AddHeader("", -2, taLeftJustify);
    auto& category = Category("c", true);
    category.AddPlainRow({"abc", "x"});
    category.AddPlainRow({"abcd", "x"});
    const auto fitted = [&] {
        measurer.widthCalls = 0;
        Run(Input96(617));
        return headers.GetHeader(0).ComputedWidth;
    };
    measurer.cacheKey = 5;
    EXPECT_EQ(fitted(), 28);
    EXPECT_EQ(measurer.widthCalls, 4); // title number, column caption and both texts
    EXPECT_EQ(fitted(), 28);
    EXPECT_EQ(measurer.widthCalls, 2); // the texts are not measured again

    category.Rows[0].Cells.GetCell(0)->SetPlainText("abcdefgh");
    EXPECT_EQ(fitted(), 56);
    category.Rows[0].Cells.GetCell(0)->SetText("ab");
    EXPECT_EQ(fitted(), 28);
    category.Rows[1].Cells.GetCell(0)->SetCheckState(cbChecked); // the text becomes markup
    EXPECT_EQ(fitted(), 7 * static_cast<std::int32_t>(kCheckboxTrueMarkup.size()));

    // New fonts come with a new key: every text is measured again.
    measurer.charWidth = 8;
    measurer.cacheKey = 6;
    EXPECT_EQ(fitted(), 8 * static_cast<std::int32_t>(kCheckboxTrueMarkup.size()));
    EXPECT_EQ(measurer.widthCalls, 4);
    // Key 0 keeps nothing.
    measurer.cacheKey = 0;
    measurer.charWidth = 9;
    EXPECT_EQ(fitted(), 9 * static_cast<std::int32_t>(kCheckboxTrueMarkup.size()));
}

TEST_F(TableLayoutTest, CellsSpanFollowingEmptyColumns)
{
    headers.AddHeader("a", 100, taLeftJustify);
    headers.AddHeader("b", 50, taLeftJustify);
    headers.AddHeader("c", 60, taLeftJustify);
    headers.AddHeader("d", -2, taLeftJustify);
    auto& category = Category("c", true);
    auto& gap = category.AddPlainRow({"one", "", "three"});
    auto& shortRow = category.AddPlainRow({"one"});
    Run(Input96(800));
    EXPECT_EQ(TTableLayout::CellWidth(gap, 0, headers, true), 150);
    EXPECT_EQ(TTableLayout::CellWidth(gap, 0, headers, false), 100);
    EXPECT_EQ(TTableLayout::CellWidth(gap, 2, headers, true), 60 + headers.GetHeader(3).ComputedWidth);
    EXPECT_EQ(TTableLayout::CellWidth(shortRow, 0, headers, true),
              210 + headers.GetHeader(3).ComputedWidth);
    EXPECT_EQ(TTableLayout::CellWidth(shortRow, 4, headers, true), 0);
}

TEST_F(TableLayoutTest, HeightsAccumulateDownTheTable)
{
    headers.AddHeader("a", -2, taLeftJustify);
    Category("closed", false).AddPlainRow({"x"});
    auto& opened = Category("opened", true);
    opened.AddPlainRow({"r0"});
    opened.AddPlainRow({"r1"});
    Category("empty", true);
    auto& headless = Category("headless", true);
    headless.SetShowCategoryCaption(false);
    headless.SetShowHeaders(false);
    headless.AddPlainRow({"h0"});

    struct Case {
        std::string number;
        bool show;
        std::int32_t top;
    };
    for (const Case& c : {Case{"42", true, 94}, Case{"", true, 39}, Case{"42", false, 0}}) {
        auto input = Input96(880);
        input.HeaderShow = c.show;
        input.HeaderNumber = c.number;
        Run(input);
        const std::int32_t t = c.top;
        const auto& cats = layout.Categories;
        EXPECT_EQ(cats[0].Caption, (EdgeRect{62, t, 840, t + 39}));
        EXPECT_EQ(cats[0].Whole.Bottom, t + 39) << "a closed category has no bottom space";
        EXPECT_EQ(cats[1].Caption.Top, t + 39);
        EXPECT_EQ(cats[1].ColumnHeader.Top, t + 78);
        EXPECT_EQ(cats[1].Entries[0].Entry, (EdgeRect{62, t + 106, 840, t + 134}));
        EXPECT_EQ(cats[1].Entries[1].Entry.Top, t + 134);
        EXPECT_EQ(cats[1].Entries[1].Icon, (EdgeRect{40, t + 134, 62, t + 162}));
        EXPECT_EQ(data[1].Rows[1].LayoutRect, cats[1].Entries[1].Entry);
        EXPECT_EQ(cats[1].Whole.Bottom, t + 162 + 15);
        EXPECT_EQ(cats[2].Whole.Bottom, t + 177 + 39) << "an opened category without rows has no bottom space";
        EXPECT_EQ(cats[3].Caption.Top, cats[3].Caption.Bottom);
        EXPECT_EQ(cats[3].Entries[0].Entry.Top, t + 216) << "rows right under the previous category";
        EXPECT_EQ(layout.ContentHeight, t + 216 + 28 + 15);
        EXPECT_EQ(cats[0].Expander, (EdgeRect{40, t + 13, 53, t + 26}));
    }
}

TEST_F(TableLayoutTest, HitTestKeepsColumnEdgesInclusiveAndRectanglesHalfOpen)
{
    headers.AddHeader("a", 100, taLeftJustify);
    headers.AddHeader("b", -2, taLeftJustify);
    auto& category = Category("files", true);
    category.AddPlainRow({"one", "two"});
    category.AddPlainRow({"three", "four"});
    auto& hidden = Category("hidden", true);
    hidden.SetShowCategoryCaption(false);
    hidden.AddPlainRow({"five"});
    auto input = Input96(880);
    input.HeaderShow = true;
    input.Actions = {{"Close", true, false, 0}, {"Hidden", false, false, 0}, {"Refresh", true, true, 1.0}};
    Run(input);

    // Columns: a from 77 to 177 (right edge inclusive), gap of 10, b from 187.
    const std::int32_t row0 = layout.Categories[0].Entries[0].Entry.Top;
    using Hit = TKorvexPravelTableHit;
    struct Case {
        std::int32_t x, y;
        Hit hit;
    };
    const Case cases[] = {
        {77, row0, {thkEntry, 0, 0, 0}},
        {177, row0 + 5, {thkEntry, 0, 0, 0}},
        {178, row0 + 5, {thkEntry, 0, 0, -1}},
        {186, row0 + 5, {thkEntry, 0, 0, -1}},
        {187, row0 + 5, {thkEntry, 0, 0, 1}},
        {839, row0 + 27, {thkEntry, 0, 0, 1}},
        {840, row0 + 5, {thkNone, -1, -1, -1}},
        {100, row0 + 28, {thkEntry, 0, 1, 0}},
        {50, row0 + 28, {thkEntryIcon, 0, 1, -1}},
        {62, row0 + 1, {thkEntry, 0, 0, -1}},
        {61, row0 + 1, {thkEntryIcon, 0, 0, -1}},
        {38, 39 + 2, {thkCategoryCaption, 0, -1, -1}},
        {37, 39 + 2, {thkNone, -1, -1, -1}},
        {500, 39 + 1, {thkNone, -1, -1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.HitTest(c.x, c.y, data, headers), c.hit) << c.x << "," << c.y;
    // The hidden caption has no height: its place is not hit, the rows below it are.
    const auto& hiddenRects = layout.Categories[1];
    EXPECT_EQ(layout.HitTest(400, hiddenRects.Caption.Top, data, headers), Hit{});
    EXPECT_EQ(layout.HitTest(400, hiddenRects.Entries[0].Entry.Top, data, headers), (Hit{thkEntry, 1, 0, 1}));

    // Actions from the right: "Close" (35 px) ends at 840, the invisible one has no place,
    // "Refresh" (49 px) with its 15 px icon follows 20 px further left.
    EXPECT_EQ(layout.Actions[0].Text, (EdgeRect{805, 25 - 16, 840, 25}));
    EXPECT_EQ(layout.Actions[1].Hit, EdgeRect{});
    EXPECT_EQ(layout.Actions[2].Text, (EdgeRect{732, 9, 781, 25}));
    // Icon: cap 12 gives top 25 - 12 - 3 and bottom 25 + 3, 18 high and as wide.
    EXPECT_EQ(layout.Actions[2].Icon, (EdgeRect{710, 10, 728, 28}));
    EXPECT_EQ(layout.Actions[2].Focus, (EdgeRect{704, 9, 787, 34}));
    EXPECT_EQ(layout.HitTest(710, 20, data, headers), (Hit{thkHeaderAction, -1, 2, -1}));
    // A hit area starts where the icon would: ID = 4 left of the text even without an icon.
    EXPECT_EQ(layout.HitTest(800, 20, data, headers), Hit{});
    EXPECT_EQ(layout.HitTest(801, 20, data, headers), (Hit{thkHeaderAction, -1, 0, -1}));
}

TEST_F(TableLayoutTest, ExpandingRowsGrowWithWrappedText)
{
    headers.AddHeader("a", 70, taLeftJustify);
    headers.AddHeader("b", -2, taLeftJustify);
    auto& category = Category("c", true);
    category.AddPlainRow({"abcdefghijklmnopqrst", "x"}); // 20 characters, 10 per line in 70 px
    category.AddPlainRow({"{checkbox:true} is never wrapped", "x"});
    category.AddPlainRow({"short", "y"});
    auto input = Input96(880);
    input.RowExpanding = true;
    // A font may round a wrapped line a pixel taller than its height: one line still keeps the
    // row's own height.
    for (const std::int32_t line : {16, 17}) {
        measurer.wrappedLineHeight = line;
        Run(input);
        const auto& entries = layout.Categories[0].Entries;
        EXPECT_EQ(entries[0].Entry.Bottom - entries[0].Entry.Top, 2 * line + 28 - line);
        EXPECT_EQ(entries[0].Icon.Bottom - entries[0].Icon.Top, 28);
        EXPECT_EQ(entries[1].Entry.Bottom - entries[1].Entry.Top, 28);
        EXPECT_EQ(entries[2].Entry.Bottom - entries[2].Entry.Top, 28) << line;
        EXPECT_EQ(entries[2].Entry.Top, entries[1].Entry.Bottom);
    }

    input.RowExpanding = false;
    Run(input);
    EXPECT_EQ(layout.Categories[0].Entries[0].Entry.Bottom - layout.Categories[0].Entries[0].Entry.Top, 28);
}

TEST_F(TableLayoutTest, FocusTopFollowsTheFocusedElement)
{
    headers.AddHeader("a", -2, taLeftJustify);
    auto& category = Category("c", true);
    category.AddPlainRow({"a"});
    category.AddPlainRow({"b"});
    Run(Input96(880));
    using Hit = TKorvexPravelTableHit;
    EXPECT_EQ(layout.GetFocusTop(Hit::Initial()), 0);
    EXPECT_EQ(layout.GetFocusTop({thkCategoryCaption, 0, -1, -1}), 0);
    EXPECT_EQ(layout.GetFocusTop({thkEntry, 0, 1, -1}), 39 + 28 + 28);
    EXPECT_EQ(layout.GetFocusTop({thkEntryIcon, 0, 1, -1}), 39 + 28 + 28);
    EXPECT_EQ(layout.GetFocusTop({thkEntry, 0, 2, -1}), 0);
    EXPECT_EQ(layout.GetFocusTop({thkCategoryBody, 0, -1, -1}), 39);
    EXPECT_EQ(layout.GetFocusTop({thkEntry, 3, 0, -1}), 0);
}

TEST_F(TableLayoutTest, VisibleEntriesAreFoundAmongManyRows)
{
    headers.AddHeader("a", -2, taLeftJustify);
    auto& category = Category("c", true);
    for (int i = 0; i < 1000; ++i)
        category.AddPlainRow({std::to_string(i)});
    Run(Input96(880));
    const std::int32_t first = layout.Categories[0].Entries[0].Entry.Top;
    const auto [from, to] = layout.EntriesBetween(0, first + 28 * 500 + 3, first + 28 * 510);
    EXPECT_EQ(from, 500);
    EXPECT_EQ(to, 510);
    EXPECT_EQ(layout.HitTest(100, first + 28 * 999 + 27, data, headers), (TKorvexPravelTableHit{thkEntry, 0, 999, 0}));
}

} // namespace
