/*
 * Unit tests that pin down the table data model: how a cell's markup text picks its kind, check
 * state and progress; how comma text splits and joins; how rows and categories grow and report
 * changes to their owner and callbacks; how keyboard focus walks captions, rows and picture
 * bodies; and how the table is written out as padded text and copied. Each test builds its own
 * TKorvexPravelTableData, or uses the TableFocusTest fixture, and checks results only through
 * public setters and getters. Case tables are looped, with the input streamed into each failure
 * message so a failing case can be found.
 */
#include "controls/table/TableContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keyword case matters only for some markup: "Progress" is recognised but "CHECKBOX" and "OPTIONS"
// are not. A checkbox must end at the closing brace, while progress accepts trailing text. An
// unclosed brace stays plain text, and every cell that is not a checkbox reports cbGrayed.
TEST(TableDataTest, CellMarkupSetsKindStateAndProgress)
{
    // What one input text is expected to produce after SetText.
    struct Case {
        std::string text;
        TKorvexPravelTableDataCellType type;
        TKorvexPravelCheckState check;
        double progress;
        std::string progressText;
    };
    // Worked progress examples: "3/4" gives 3 * 100 / 4 = 75 with the text "3 / 4", and "50|half"
    // splits at the bar into 50 and "half". More than one bar or slash, and words such as "abc" or
    // "nan", give 0 with empty text.
    const Case cases[] = {
        {"{checkbox:true}", stdctCheckbox, cbChecked, 0, ""},
        {"{checkbox:false}", stdctCheckbox, cbUnchecked, 0, ""},
        {"{CHECKBOX:TRUE}", stdctText, cbGrayed, 0, ""},
        {"{checkbox:true} ", stdctText, cbGrayed, 0, ""},
        {"{Progress:40}", stdctProgress, cbGrayed, 40, ""},
        {"{progress:-}", stdctProgress, cbGrayed, 0, "-"},
        {"{progress:1|2|3}", stdctProgress, cbGrayed, 0, ""},
        {"{progress:5/0}", stdctProgress, cbGrayed, 0, "0"},
        {"{progress:50|half} tail", stdctProgress, cbGrayed, 50, "half"},
        {"{progress:3/4}", stdctProgress, cbGrayed, 75, "3 / 4"},
        {"{progress:x/4}", stdctProgress, cbGrayed, 0, "x / 4"},
        {"{progress:3/x}", stdctProgress, cbGrayed, 300, "3 / x"},
        {"{progress:1/2/3}", stdctProgress, cbGrayed, 0, ""},
        {"{progress:12.5}", stdctProgress, cbGrayed, 12.5, ""},
        {"{progress:abc}", stdctProgress, cbGrayed, 0, ""},
        {"{progress:nan}", stdctProgress, cbGrayed, 0, ""},
        {"{progress: 7 |a b}", stdctProgress, cbGrayed, 7, "a b"},
        {"{progress:40", stdctText, cbGrayed, 0, ""},
        {"{progress:40 }", stdctProgress, cbGrayed, 40, ""},
        {"{options}+Recommended", stdctOptions, cbGrayed, 0, ""},
        {"{OPTIONS}+x", stdctText, cbGrayed, 0, ""},
        {"plain", stdctText, cbGrayed, 0, ""},
        {"", stdctText, cbGrayed, 0, ""},
    };
    for (const Case& c : cases) {
        TKorvexPravelTableDataCell cell;
        cell.SetText(c.text);
        // Text() hands back the input unchanged even when it was parsed as markup.
        EXPECT_EQ(cell.Text(), c.text);
        EXPECT_EQ(cell.CellType, c.type) << c.text;
        EXPECT_EQ(cell.CheckState(), c.check) << c.text;
        EXPECT_DOUBLE_EQ(cell.Progress, c.progress) << c.text;
        EXPECT_EQ(cell.ProgressText, c.progressText) << c.text;
    }
}

// Text without markup does not reset the kind, so the checkbox keeps its last state. For a button,
// only clearing the flag returns the cell to stdctText.
TEST(TableDataTest, PlainTextKeepsTheKindTheCellHad)
{
    TKorvexPravelTableDataCell cell;
    cell.SetText("{checkbox:true}");
    cell.SetText("word");
    EXPECT_EQ(cell.Text(), "word");
    EXPECT_EQ(cell.CellType, stdctCheckbox);
    EXPECT_EQ(cell.CheckState(), cbChecked);

    TKorvexPravelTableDataCell button;
    button.SetIsButton(true);
    button.SetText("Open");
    EXPECT_TRUE(button.IsButton());
    button.SetIsButton(false);
    EXPECT_EQ(button.CellType, stdctText);
}

// A definite state rewrites the text as checkbox markup and makes the cell a checkbox. cbGrayed
// changes only the reported state and leaves the "false" markup in place.
TEST(TableDataTest, CheckStateWritesItsMarkupAndGrayedChangesNothingElse)
{
    TKorvexPravelTableDataCell cell;
    cell.SetText("x");
    cell.SetCheckState(cbUnchecked);
    EXPECT_EQ(cell.Text(), "{checkbox:false}");
    EXPECT_EQ(cell.CellType, stdctCheckbox);
    cell.SetCheckState(cbGrayed);
    EXPECT_EQ(cell.Text(), "{checkbox:false}");
    EXPECT_EQ(cell.CheckState(), cbGrayed);
}

// The cases fix string-list rules: commas and unquoted spaces separate items, and surrounding
// blanks are trimmed. Doubled quotes inside quotes give one quote, and an unclosed quote runs to
// the end. Empty input gives no items, while a trailing comma gives a trailing empty item.
TEST(TableDataTest, CommaTextSplitsLikeAStringList)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,b c", {"a", "b", "c"}},
        {"\"b c\",d", {"b c", "d"}},
        {"\"a, b\",\"x \"\"y\"\"\"", {"a, b", "x \"y\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"  a  ,  b  ", {"a", "b"}},
        {"", {}},
        {"\"open", {"open"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
}

// Join has to quote anything Split would break apart (commas, quotes, spaces, edge blanks, empty
// items) so each list comes back unchanged. The single empty item matters because empty text alone
// splits to no items.
TEST(TableDataTest, CommaTextRoundTripsAnyItems)
{
    const std::vector<std::vector<std::string>> lists = {
        {"a", "b c", "d,e", "f\"g", ""},
        {"{checkbox:true}", "  lead", "trail  "},
        {""},
    };
    for (const auto& items : lists)
        EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items) << JoinCommaText(items);
}

// AddTextRow splits comma text and parses each item's markup. AddPlainRow stores each item as
// given, so markup, commas and quotes stay literal.
TEST(TableDataTest, AddTextRowAppliesMarkupAndAddPlainRowNever)
{
    TKorvexPravelTableData data;
    auto& category = data.AddCategory("Files", "");
    auto& marked = category.AddTextRow("name,{checkbox:true},{progress:30}");
    ASSERT_EQ(marked.Cells.Count(), 3);
    EXPECT_EQ(marked.Cells.GetCell(1)->CellType, stdctCheckbox);
    EXPECT_EQ(marked.Cells.GetCell(2)->CellType, stdctProgress);

    // Each entry would be parsed or split if it went through the markup path.
    const std::vector<std::string> hostile = {"{checkbox:true}", "{progress:40}", "{options}-x", "a,b \"c\""};
    auto& plain = category.AddPlainRow(hostile);
    ASSERT_EQ(plain.Cells.Count(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plain.Cells.GetCell(i)->Text(), hostile[static_cast<std::size_t>(i)]);
        EXPECT_EQ(plain.Cells.GetCell(i)->CellType, stdctText);
    }
    EXPECT_EQ(plain.Cells.GetCell(0)->CheckState(), cbGrayed);
}

// Setters and GetCellAction grow Cells to index + 1 entries: SetCellChecked(3) gives 4 cells and
// GetCellAction(5) gives 6. GetCell does not grow the row and returns null for any index outside
// 0..Count()-1.
TEST(TableDataTest, CellOperationsGrowTheRow)
{
    TKorvexPravelTableData data;
    auto& row = data.AddCategory("c", "").AddTextRow("only");
    row.SetCellChecked(3, true);
    ASSERT_EQ(row.Cells.Count(), 4);
    EXPECT_EQ(row.Cells.GetCell(3)->Text(), "{checkbox:true}");
    EXPECT_TRUE(row.IsCellCheckbox(3));
    EXPECT_FALSE(row.IsCellCheckbox(1));
    EXPECT_EQ(row.GetCellAction(5), nullptr);
    EXPECT_EQ(row.Cells.Count(), 6);
    EXPECT_EQ(row.Cells.GetCell(6), nullptr);
    EXPECT_EQ(row.Cells.GetCell(-1), nullptr);
}

// The action's caption is parsed as cell markup. The cell must drop an action once it is
// destroyed, so Action() reads null after the temporary's scope ends.
TEST(TableDataTest, CellActionCaptionBecomesMarkedUpText)
{
    QAction action("{checkbox:false}");
    TKorvexPravelTableDataCell cell;
    cell.SetAction(&action);
    EXPECT_EQ(cell.Action(), &action);
    EXPECT_EQ(cell.CellType, stdctCheckbox);
    {
        QAction temporary("gone");
        cell.SetAction(&temporary);
    }
    EXPECT_EQ(cell.Action(), nullptr) << "a deleted action must not stay referenced";
}

// Records each owner callback as a string, in order, so a test can compare the exact sequence.
class RecordingOwner : public ITableDataOwner {
public:
    void TableDataLayoutChanged(TKorvexPravelTableDataCategory& ACategory) override
    {
        events.push_back("layout " + ACategory.Caption());
    }
    void TableDataControlVisibility(TKorvexPravelTableDataCategory& ACategory) override
    {
        // Opened() is read during the call, so the record shows the state the category had when
        // the visibility was reported.
        events.push_back(std::string("control ") + (ACategory.Opened() ? "shown" : "hidden"));
    }
    std::vector<std::string> events;
};

// OnGetCategoryOpenedState is asked for every new category. OnCategoryChanged and then
// OnDataChanged(k3tdtCategory) fire only for a non-empty caption, and the second category reports
// index 1.
TEST(TableDataTest, CategoryEventsFollowTheirSetters)
{
    RecordingOwner owner;
    TKorvexPravelTableData data(&owner);
    std::vector<std::string> changes;
    std::int32_t openedAsked = 0;
    data.OnDataChanged = [&](TKorvexPravelTableDataType kind) { changes.push_back("data " + std::to_string(kind)); };
    data.OnCategoryChanged = [&](std::int32_t index, TKorvexPravelTableDataCategory&) {
        changes.push_back("category " + std::to_string(index));
    };
    data.OnGetCategoryOpenedState = [&](TKorvexPravelTableDataCategory& c) {
        ++openedAsked;
        c.SetOpened(true);
    };

    data.AddCategory("", "first");
    EXPECT_TRUE(changes.empty()) << "an empty caption changes nothing";
    EXPECT_EQ(openedAsked, 1);
    auto& second = data.AddCategory("Second", "second");
    EXPECT_EQ(changes, (std::vector<std::string>{"category 1", "data " + std::to_string(k3tdtCategory)}));
    EXPECT_EQ(openedAsked, 2);

    owner.events.clear();
    second.SetShowHeaders(true); // unchanged: no notification
    second.SetShowHeaders(false);
    second.SetCollapsible(false);
    second.ShowCount = false; // a plain field
    // Only the two real changes reach the owner: hiding headers and turning off collapsing each
    // report one layout change.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout Second", "layout Second"}));

    owner.events.clear();
    // Without a Control, only the layout change is reported. Once Control is non-null, opening
    // also reports the control's visibility between two layout events.
    second.SetOpened(false);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout Second"}));
    int host = 0;
    second.Control = reinterpret_cast<QWidget*>(&host); // only compared, never used by the data
    second.SetOpened(true);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"layout Second", "control shown", "layout Second"}));

    changes.clear();
    // A new row reports k3tdtEntry alone, with no category event.
    second.AddTextRow("a,b");
    EXPECT_EQ(changes, (std::vector<std::string>{"data " + std::to_string(k3tdtEntry)}));
    // GetCategory returns null both for index Count() and for negative indexes.
    EXPECT_EQ(data.GetCategory(data.Count()), nullptr);
    EXPECT_EQ(data.GetCategory(-1), nullptr);
}

// A data object that always supplies two cells: the caption, then checkbox markup taken from
// checked. The row reads these when it is created and again on RefreshRow.
class TwoCells : public TKorvexPravelTableDataRowDataObject {
public:
    using TKorvexPravelTableDataRowDataObject::TKorvexPravelTableDataRowDataObject;
    std::int32_t GetCellCount() const override { return 2; }
    std::string GetCellText(std::int32_t AIndex) const override
    {
        return AIndex == 0 ? caption : (checked ? "{checkbox:true}" : "{checkbox:false}");
    }
    std::string caption = "Option";
    bool checked = false;
};

TEST(TableDataTest, DataObjectFillsAndRefreshesItsRow)
{
    TKorvexPravelTableData data;
    auto& category = data.AddCategory("Settings", "");
    // The class record pairs a name with a factory, which the row calls with itself to create its
    // data object. AddRow then owns that object and fills its cells from it.
    const TKorvexPravelRowDataObjectClass twoCells{
        "TwoCells", [](TKorvexPravelTableDataRow* row) { return std::make_unique<TwoCells>(row); }};
    auto& row = category.AddRow(&twoCells);
    ASSERT_TRUE(row.OwnsDataObject);
    ASSERT_EQ(row.Cells.Count(), 2);
    EXPECT_EQ(row.Cells.GetCell(0)->Text(), "Option");
    EXPECT_FALSE(row.GetCellChecked(1));

    auto* object = static_cast<TwoCells*>(row.DataObject());
    object->checked = true;
    object->caption = "Renamed";
    object->RefreshRow();
    EXPECT_EQ(row.Cells.GetCell(0)->Text(), "Renamed");
    EXPECT_TRUE(row.GetCellChecked(1));

    // The row now has five cells, and the refresh rewrites only the object's two, leaving the
    // extra cells in place.
    row.Cells.EnsureIndex(4);
    object->RefreshRow();
    EXPECT_EQ(row.Cells.Count(), 5) << "a refresh never shrinks the row";
}

// A fixture with every kind of category: 0 closed data with rows, 1 opened data with two rows,
// 2 opened data without rows, 3 opened picture, 4 opened data with one row.
class TableFocusTest : public testing::Test {
protected:
    // Categories stay closed unless SetOpened(true) is called. The picture category has no rows;
    // its body is the part that can take focus.
    void SetUp() override
    {
        auto& closed = data.AddCategory("closed", "");
        closed.AddTextRow("x");
        auto& opened = data.AddCategory("opened", "");
        opened.SetOpened(true);
        opened.AddTextRow("a");
        opened.AddTextRow("b");
        data.AddCategory("empty", "").SetOpened(true);
        auto& picture = data.AddCategory("picture", "");
        picture.Mode = tcmPicture;
        picture.SetOpened(true);
        auto& last = data.AddCategory("last", "");
        last.SetOpened(true);
        last.AddTextRow("z");
    }
    TKorvexPravelTableData data;
};

using Hit = TKorvexPravelTableHit;

// Going down, the walk stops at each caption and at the rows of opened data categories only. It
// skips the closed category's row, the empty category and the picture body. At the end FocusNext
// returns false and the focus stays on the last entry.
TEST_F(TableFocusTest, DownWalksEveryFocusableElementAndStopsAtTheEnd)
{
    const Hit expected[] = {
        {thkCategoryCaption, 0, -1, -1}, {thkCategoryCaption, 1, -1, -1}, {thkEntry, 1, 0, -1},
        {thkEntry, 1, 1, -1},            {thkCategoryCaption, 2, -1, -1}, {thkCategoryCaption, 3, -1, -1},
        {thkCategoryCaption, 4, -1, -1}, {thkEntry, 4, 0, -1},
    };
    Hit focus = Hit::Initial();
    for (const Hit& next : expected) {
        ASSERT_TRUE(data.FocusNext(focus));
        EXPECT_EQ(focus, next);
    }
    EXPECT_FALSE(data.FocusNext(focus));
    EXPECT_EQ(focus, (Hit{thkEntry, 4, 0, -1}));
}

// Unlike the walk down, the walk up stops at the picture's body (thkCategoryBody, index 0) before
// its caption. From the first caption it returns to Hit::Initial(), and only then does it fail.
TEST_F(TableFocusTest, UpWalksBackIncludingThePictureBody)
{
    const Hit expected[] = {
        {thkCategoryCaption, 4, -1, -1}, {thkCategoryBody, 3, 0, -1},    {thkCategoryCaption, 3, -1, -1},
        {thkCategoryCaption, 2, -1, -1}, {thkEntry, 1, 1, -1},           {thkEntry, 1, 0, -1},
        {thkCategoryCaption, 1, -1, -1}, {thkCategoryCaption, 0, -1, -1}, Hit::Initial(),
    };
    Hit focus{thkEntry, 4, 0, -1};
    for (const Hit& next : expected) {
        ASSERT_TRUE(data.FocusPrevious(focus));
        EXPECT_EQ(focus, next);
    }
    EXPECT_FALSE(data.FocusPrevious(focus));
}

// Left moves from an entry to its icon; from the icon it closes the category and focuses its
// caption. Right on a closed caption opens it and focuses its first row. Right refuses an opened
// caption and an empty data category, but focuses a picture's body. Category index 17 is out of
// range, so every move fails.
TEST_F(TableFocusTest, LeftAndRightCloseAndOpenWithoutLeavingTheCategory)
{
    Hit focus{thkEntry, 1, 1, -1};
    ASSERT_TRUE(data.FocusLeft(focus));
    EXPECT_EQ(focus, (Hit{thkEntryIcon, 1, 1, -1}));
    ASSERT_TRUE(data.FocusRight(focus));
    EXPECT_EQ(focus, (Hit{thkEntry, 1, 1, -1}));
    focus.Kind = thkEntryIcon;
    ASSERT_TRUE(data.FocusLeft(focus));
    EXPECT_EQ(focus, (Hit{thkCategoryCaption, 1, -1, -1}));
    EXPECT_FALSE(data[1].Opened());
    EXPECT_FALSE(data.FocusLeft(focus)) << "a closed caption does not move";
    ASSERT_TRUE(data.FocusRight(focus));
    EXPECT_EQ(focus, (Hit{thkEntry, 1, 0, -1}));
    EXPECT_TRUE(data[1].Opened());
    focus = {thkCategoryCaption, 1, -1, -1};
    EXPECT_FALSE(data.FocusRight(focus)) << "an opened category is not entered by Right";

    data[2].SetOpened(false);
    focus = {thkCategoryCaption, 2, -1, -1};
    EXPECT_FALSE(data.FocusRight(focus)) << "an empty data category cannot be opened by Right";

    data[3].SetOpened(false);
    focus = {thkCategoryCaption, 3, -1, -1};
    ASSERT_TRUE(data.FocusRight(focus));
    EXPECT_EQ(focus, (Hit{thkCategoryBody, 3, 0, -1})) << "a picture category's body takes the focus";

    focus = {thkCategoryCaption, 17, -1, -1};
    EXPECT_FALSE(data.FocusLeft(focus));
    EXPECT_FALSE(data.FocusRight(focus));
    EXPECT_FALSE(data.FocusNext(focus));
}

// A two-row counters table has no caption to show: the keyboard walks its rows only and cannot
// close it. 0: hidden caption, fixed open, two rows; 1: shown caption, one row; 2: hidden caption,
// opened, no rows.
TEST(TableDataTest, HiddenCaptionsAreNeverFocusedAndFixedCategoriesStayOpen)
{
    TKorvexPravelTableData data;
    auto& counters = data.AddCategory("counters", "");
    counters.SetShowCategoryCaption(false);
    counters.SetCollapsible(false);
    counters.SetOpened(true);
    counters.AddTextRow("a");
    counters.AddTextRow("b");
    auto& shown = data.AddCategory("shown", "");
    shown.SetOpened(true);
    shown.AddTextRow("z");
    auto& tail = data.AddCategory("tail", "");
    tail.SetShowCategoryCaption(false);
    tail.SetOpened(true);

    // Pairs a move method with a start and the hits expected after each step, so down and up share
    // one loop.
    struct Walk {
        const char* name;
        bool (TKorvexPravelTableData::*move)(Hit&) const;
        Hit from;
        std::vector<Hit> stops;
    };
    const Walk walks[] = {
        {"down", &TKorvexPravelTableData::FocusNext, Hit::Initial(),
         {{thkEntry, 0, 0, -1}, {thkEntry, 0, 1, -1}, {thkCategoryCaption, 1, -1, -1}, {thkEntry, 1, 0, -1}}},
        {"up", &TKorvexPravelTableData::FocusPrevious, {thkEntry, 1, 0, -1},
         {{thkCategoryCaption, 1, -1, -1}, {thkEntry, 0, 1, -1}, {thkEntry, 0, 0, -1}, Hit::Initial()}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        Hit focus = walk.from;
        for (const Hit& next : walk.stops) {
            ASSERT_TRUE((data.*walk.move)(focus));
            EXPECT_EQ(focus, next);
        }
        // A failed move must leave the focus exactly where it was.
        const Hit last = focus;
        EXPECT_FALSE((data.*walk.move)(focus)) << "nothing shown is left to go to";
        EXPECT_EQ(focus, last);
    }

    // Category 0 cannot be collapsed, so Left from its icon returns false and the category and
    // focus stay as they were.
    Hit focus{thkEntry, 0, 0, -1};
    ASSERT_TRUE(data.FocusLeft(focus));
    EXPECT_EQ(focus, (Hit{thkEntryIcon, 0, 0, -1}));
    EXPECT_FALSE(data.FocusLeft(focus)) << "a category a click cannot close stays open";
    EXPECT_TRUE(data[0].Opened());
    EXPECT_EQ(focus, (Hit{thkEntryIcon, 0, 0, -1}));
}

// A thkNone hit with leftover indexes is reset to Hit::Initial() even though the move fails.
TEST(TableDataTest, FocusOnAnEmptyTableStaysInitialAndAStrayKindResets)
{
    TKorvexPravelTableData data;
    Hit focus = Hit::Initial();
    EXPECT_FALSE(data.FocusNext(focus));
    EXPECT_EQ(focus, Hit::Initial());
    focus = {thkNone, 0, 0, 0};
    EXPECT_FALSE(data.FocusNext(focus));
    EXPECT_EQ(focus, Hit::Initial());
}

// Each header column is as wide as its longest caption or cell text, counted in characters. Column
// 0 gets 15 from "{checkbox:true}", column 1 gets 7 from "3456789", and "ä.txt" counts as 5. Each
// padded cell is followed by one space, and cells beyond the headers are written without padding.
// A category with a hidden caption and hidden headers writes only its rows, and every category
// ends with an empty line.
TEST(TableDataTest, TextFormPadsColumnsToTheirLongestText)
{
    TKorvexPravelTableHeaderList headers;
    headers.AddHeader("Name", -1, taLeftJustify);
    headers.AddHeader("Size", -1, taRightJustify);
    TKorvexPravelTableData data;
    auto& files = data.AddCategory("Files", "");
    files.AddPlainRow({"ä.txt", "12"});
    files.AddPlainRow({"longer.bin", "3456789", "extra"});
    auto& hidden = data.AddCategory("Hidden caption", "");
    hidden.SetShowCategoryCaption(false);
    hidden.SetShowHeaders(false);
    hidden.AddTextRow("{checkbox:true}");

    const TKorvexPravelTableTextWidths widths = data.ComputeTextWidths(headers);
    EXPECT_EQ(widths, (TKorvexPravelTableTextWidths{15, 7}));
    std::vector<std::string> lines;
    data.AppendAsText(lines, headers, widths);
    const std::vector<std::string> expected = {
        "Files",
        "Name               Size ",
        "ä.txt                12 ",
        "longer.bin      3456789 extra ",
        "",
        "{checkbox:true} ",
        "",
    };
    EXPECT_EQ(lines, expected);
}

// Inserting at 1 shifts "c" to 2. The inserted header reads MaxWidth -1 whatever width it was
// given. Reading past the end, or inserting past Count(), throws std::out_of_range.
TEST(TableDataTest, HeaderListInsertsInPlaceAndRefusesBadIndexes)
{
    TKorvexPravelTableHeaderList headers;
    headers.AddHeader("a", 10, taLeftJustify);
    headers.AddHeader("c", 30, taLeftJustify);
    headers.InsertHeader(1, "b", 20, taCenter);
    EXPECT_EQ(headers.GetHeader(1).Caption, "b");
    EXPECT_EQ(headers.GetHeader(1).MaxWidth, -1);
    EXPECT_EQ(headers.GetHeader(2).Caption, "c");
    EXPECT_THROW((void)headers.GetHeader(3), std::out_of_range);
    EXPECT_THROW(headers.InsertHeader(5, "x", 1, taLeftJustify), std::out_of_range);
}

// Assign copies captions, opened state, rows with TextID and Status, and cells with their parsed
// progress. Each copied row's Category() points into the copy, not into the source.
TEST(TableDataTest, AssignCopiesRowsAndCellsButNotDataObjects)
{
    TKorvexPravelTableData source;
    auto& category = source.AddCategory("Src", "id");
    category.SetOpened(true);
    auto& row = category.AddTextRow("a,{progress:3/4}");
    row.TextID = "/tmp/a";
    row.Status = desNegative;
    TKorvexPravelTableData copy;
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy[0].Caption(), "Src");
    EXPECT_TRUE(copy[0].Opened());
    ASSERT_EQ(copy[0].RowCount(), 1);
    const auto& copied = copy[0].Rows[0];
    EXPECT_EQ(copied.TextID, "/tmp/a");
    EXPECT_EQ(copied.Status, desNegative);
    EXPECT_EQ(copied.Category(), &copy[0]);
    // The "3/4" progress markup arrives already parsed: 3 * 100 / 4 = 75.
    EXPECT_DOUBLE_EQ(copied.Cells.GetCell(1)->Progress, 75);
}

} // namespace
