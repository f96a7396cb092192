/*
 * Drives the table control with synthetic Qt events and checks what it does in response.
 * RecordingTable logs the entry, cell and icon hooks. Small helpers send mouse, key and wheel
 * events. The fixture builds two categories and shows the table. Positions are read from the
 * painter's geometry, so a test must show and paint the table before calling EntryPoint or reading
 * hit areas. The tests then check focus, hover, hook order, stored open states, heights, header
 * actions and pixel colours.
 */
#include "controls/table/Table.h"

#include "TableTestLook.h"
#include "controls/DesignUnits.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Hit = TKorvexPravelTableHit;

// Records the hooks the frames override.
class RecordingTable : public TKorvexPravelTable {
public:
    // Every instance uses the fixed test look, so the pixel figures in these tests do not follow
    // the style record.
    RecordingTable() { SetLook(TestLook96()); }
    // Hooks append here in call order, as "entry X", "cell X N" or "icon X", where X is the row's
    // TextID. Tests compare the whole list.
    std::vector<std::string> calls;

protected:
    void DoEntryClick(TKorvexPravelTableDataRow& AEntry) override
    {
        calls.push_back("entry " + AEntry.TextID);
        // The base is called after recording, so its own entry handling still runs.
        TKorvexPravelTable::DoEntryClick(AEntry);
    }
    // Only the cell index is recorded, and unlike DoEntryClick the base is not called.
    void DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACell, std::int32_t, std::int32_t) override
    {
        calls.push_back("cell " + AEntry.TextID + " " + std::to_string(ACell));
    }
    void DoEntryIconClick(TKorvexPravelTableDataRow& AEntry) override { calls.push_back("icon " + AEntry.TextID); }
};

// Tests click with a release alone, with no press sent first. The local position is also mapped to
// global coordinates for the event.
void Release(QWidget& AWidget, QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonRelease, AAt, AWidget.mapToGlobal(AAt), AButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&AWidget, &event);
}

// A move with no button held, used to drive hover tracking.
void Move(QWidget& AWidget, QPoint AAt)
{
    QMouseEvent event(QEvent::MouseMove, AAt, AWidget.mapToGlobal(AAt), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&AWidget, &event);
}

// A new QKeyEvent starts accepted, so false means the table ignored the key. The tests read that
// as the key not being consumed.
bool Press(QWidget& AWidget, int AKey)
{
    QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
    QApplication::sendEvent(&AWidget, &event);
    return event.isAccepted();
}

// Shows a window and waits (bounded) until it was painted once: the table sizes its bitmaps
// and measures texts from then on.
void ShowAndPaint(QWidget& AWidget)
{
    AWidget.show();
    QWidget* window = AWidget.window();
    // Polls at most 200 times for up to 10 ms each, until the top-level window has a native handle
    // that is exposed.
    for (int i = 0; i < 200 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // repaint paints synchronously, so geometry and bitmaps exist once this returns.
    AWidget.repaint();
}

// A table id no other test process uses at the same time.
std::string UniqueId(const char* AName)
{
    // Open states are stored per table id, so the process id keeps parallel test runs from reading
    // each other's states.
    return std::string(AName) + "-" + std::to_string(getpid());
}

// A table of 50 rows in a 400 x 200 scroll area: only part of it is ever in view.
RecordingTable* LongTableIn(QScrollArea& AArea)
{
    // 50 rows need far more than 200 pixels, so the table is taller than the area's viewport.
    AArea.resize(400, 200);
    auto* owned = new RecordingTable;
    AArea.setWidget(owned);
    // Not resizable, so the area scrolls and keeps the table at its own height rather than fitting
    // it to the viewport.
    AArea.setWidgetResizable(false);
    // The height of 10 does not last: FocusScrollsTheParentOnlyWhenOutOfView asserts that the
    // table's height equals its content height after the update ends.
    owned->resize(380, 10);
    // Bracketing the additions defers layout until EndUpdate, so the 50 rows are measured once.
    owned->BeginUpdate();
    owned->Headers().AddHeader("Name", -2, taLeftJustify);
    auto& files = owned->TableData().AddCategory("Files", "");
    files.SetOpened(true);
    for (int i = 0; i < 50; ++i)
        files.AddPlainRow({"file " + std::to_string(i)});
    owned->EndUpdate();
    // setWidget gives the scroll area ownership, so callers must not delete the returned table.
    return owned;
}

class TableControlTest : public testing::Test {
protected:
    void Show()
    {
        // The click test's x positions and the expected column bounds assume this width.
        table.resize(880, 495);
        ShowAndPaint(table);
    }
    // Two categories: "Files" with two rows (TextID a and b), "More" with one row (c).
    void Fill()
    {
        // Both categories are added opened, so every row gets geometry that EntryPoint can read.
        table.BeginUpdate();
        table.Headers().AddHeader("Name", 200, taLeftJustify);
        table.Headers().AddHeader("Size", -2, taRightJustify);
        auto& files = table.TableData().AddCategory("Files", "files");
        files.SetOpened(true);
        // AddPlainRow returns the new row, so its TextID can be set in place for the hook records.
        files.AddPlainRow({"one", "1"}).TextID = "a";
        files.AddPlainRow({"two", "2"}).TextID = "b";
        auto& more = table.TableData().AddCategory("More", "more");
        more.SetOpened(true);
        more.AddPlainRow({"three", "3"}).TextID = "c";
        table.EndUpdate();
    }
    // Filled and shown with ACTION on the title header; a point inside the action.
    QPoint ShowWithHeaderAction(QAction& AAction)
    {
        table.Header().SetText("Results");
        table.Header().SetShow(true);
        table.Header().AddAction(&AAction);
        Fill();
        Show();
        // Actions[0] belongs to the first action ever added to the header. That is AAction only if
        // no other action was added earlier.
        const EdgeRect& hitArea = table.Painter().Geometry().Actions[0].Hit;
        EXPECT_GT(hitArea.Right, hitArea.Left);
        // Two pixels in from the top-left corner, so the point lies inside the hit area rather
        // than on its edge.
        return {hitArea.Left + 2, hitArea.Top + 2};
    }
    QPoint EntryPoint(std::int32_t ACategory, std::int32_t ARow, std::int32_t AX)
    {
        const auto& e = table.Painter().Geometry().Categories[static_cast<std::size_t>(ACategory)]
                            .Entries[static_cast<std::size_t>(ARow)]
                            .Entry;
        // Five pixels below the row's top, so only AX decides between the icon, a cell and the gap
        // between columns.
        return QPoint(AX, e.Top + 5);
    }

    RecordingTable table;
};

TEST_F(TableControlTest, KeysMoveTheFocusAndReportWhetherTheyWereUsed)
{
    Fill();
    Show();
    EXPECT_FALSE(Press(table, Qt::Key_Up)) << "up from the initial focus is not consumed";
    struct Step {
        int key;
        bool consumed;
        Hit focus;
    };
    // A focus is a hit made of a kind followed by indices, with -1 where an index does not apply.
    // Left on an entry moves to its icon and Right moves back. Left on an opened caption closes
    // the category.
    const Step steps[] = {
        {Qt::Key_Down, true, {thkCategoryCaption, 0, -1, -1}},
        {Qt::Key_Right, true, {thkCategoryCaption, 0, -1, -1}}, // opened already: no move, consumed
        {Qt::Key_Down, true, {thkEntry, 0, 0, -1}},
        {Qt::Key_Left, true, {thkEntryIcon, 0, 0, -1}},
        {Qt::Key_Right, true, {thkEntry, 0, 0, -1}},
        {Qt::Key_Down, true, {thkEntry, 0, 1, -1}},
        {Qt::Key_Down, true, {thkCategoryCaption, 1, -1, -1}},
        {Qt::Key_Down, true, {thkEntry, 1, 0, -1}},
        {Qt::Key_Down, false, {thkEntry, 1, 0, -1}}, // the end: not consumed
        {Qt::Key_Return, false, {thkEntry, 1, 0, -1}},
        {Qt::Key_Up, true, {thkCategoryCaption, 1, -1, -1}},
        {Qt::Key_Left, true, {thkCategoryCaption, 1, -1, -1}}, // closes "More"
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Press(table, step.key), step.consumed) << step.key;
        EXPECT_EQ(table.Painter().Focus, step.focus) << step.key;
    }
    // Only the last Left closed a category. The Right on the already opened first caption changed
    // nothing.
    EXPECT_FALSE(table.TableData()[1].Opened());
    EXPECT_TRUE(table.TableData()[0].Opened());
}

TEST_F(TableControlTest, ClicksReachEntriesCellsAndIconsButNotTheGap)
{
    Fill();
    Show();
    // Columns: Name from 77 to 277, a gap of 10, Size from 287.
    Release(table, EntryPoint(0, 1, 100));
    // In the 277 to 287 gap, with the right button: the entry is recorded again, but no cell is.
    Release(table, EntryPoint(0, 1, 280), Qt::RightButton);
    // Inside Size: entry c, then cell 1.
    Release(table, EntryPoint(1, 0, 500));
    // Left of the first column at 77: only the icon hook runs, with no entry record.
    Release(table, EntryPoint(1, 0, 50));
    const std::vector<std::string> expected = {"entry b", "cell b 0", "entry b", "entry c", "cell c 1", "icon c"};
    EXPECT_EQ(table.calls, expected);
}

TEST_F(TableControlTest, CellActionsRunAfterTheClickAndSurviveARefill)
{
    Fill();
    Show();
    int runs = 0;
    QAction action(QStringLiteral("{checkbox:true}"));
    QObject::connect(&action, &QAction::triggered, [&] { ++runs; });
    // Puts the action on cell 1 of row a. x 400 lies inside that Size column.
    table.TableData()[0].Rows[0].SetCellAction(1, &action);
    Release(table, EntryPoint(0, 0, 400));
    EXPECT_EQ(runs, 1);

    // An owner that clears the table on a click leaves nothing behind to touch.
    table.OnEntryClick = [&](TKorvexPravelTableDataRow&) { table.TableData().Clear(); };
    // The entry hook runs first and empties the data, so the cell action of the removed row is not
    // triggered and runs stays 1.
    Release(table, EntryPoint(0, 0, 400));
    EXPECT_EQ(runs, 1);
}

TEST_F(TableControlTest, CaptionClicksStoreTheOpenStatePerTable)
{
    const std::string id = UniqueId("results");
    table.TableID = id;
    Fill();
    Show();
    EXPECT_TRUE(table.TableData()[0].Opened()) << "nothing stored yet: opened";
    // (100, 10) hits the first category's caption. A mouse click there toggles the category and
    // stores the new state under the table id.
    Release(table, QPoint(100, 10));
    EXPECT_FALSE(table.TableData()[0].Opened());

    // A fresh table with the same id gets the stored closed state back when a category with the
    // same category id is added.
    RecordingTable again;
    again.TableID = id;
    EXPECT_FALSE(again.TableData().AddCategory("Files", "files").Opened()) << "restored closed";
    // With a table id set, a category that has no stored state starts opened.
    EXPECT_TRUE(again.TableData().AddCategory("Other", "other").Opened());

    RecordingTable other;
    other.TableID = UniqueId("templates");
    EXPECT_TRUE(other.TableData().AddCategory("Files", "files").Opened()) << "another table keeps its own";

    // Without a TableID a new category starts closed, unlike the opened default seen with an id
    // above.
    RecordingTable anonymous;
    auto& category = anonymous.TableData().AddCategory("Files", "files");
    EXPECT_FALSE(category.Opened()) << "without a table id nothing is restored";

    // A second caption click reopens the category and overwrites the stored state, which the next
    // fresh table restores.
    Release(table, QPoint(100, 10));
    EXPECT_TRUE(table.TableData()[0].Opened());
    RecordingTable reopened;
    reopened.TableID = id;
    EXPECT_TRUE(reopened.TableData().AddCategory("Files", "files").Opened());
}

TEST_F(TableControlTest, KeyboardOpeningIsNotStored)
{
    const std::string id = UniqueId("keys");
    table.TableID = id;
    Fill();
    Show();
    // Down focuses the first caption and Left closes it. The category closes, but nothing is
    // stored.
    Press(table, Qt::Key_Down);
    Press(table, Qt::Key_Left);
    ASSERT_FALSE(table.TableData()[0].Opened());
    RecordingTable again;
    again.TableID = id;
    EXPECT_TRUE(again.TableData().AddCategory("Files", "files").Opened());
}

TEST_F(TableControlTest, UpdateBracketDefersTheLayoutButNotTheEvents)
{
    Fill();
    std::vector<TKorvexPravelTableDataType> kinds;
    table.OnDataChanged = [&](TKorvexPravelTableDataType AKind) { kinds.push_back(AKind); };
    const std::int32_t before = table.ContentHeight();
    // Fixed pixel amounts around each category plus 28 per row: Files holds two rows and More
    // holds one.
    EXPECT_EQ(before, 39 + 28 + 2 * 28 + 15 + 39 + 28 + 28 + 15);
    // Outside an update bracket the control sets its own height to its content height.
    EXPECT_EQ(table.height(), before);

    table.BeginUpdate();
    table.TableData()[0].AddPlainRow({"new"});
    // The change event fires at once with k3tdtEntry, even inside the bracket.
    EXPECT_EQ(kinds, std::vector<TKorvexPravelTableDataType>{k3tdtEntry});
    // The layout waits for EndUpdate.
    EXPECT_EQ(table.ContentHeight(), before);
    table.EndUpdate();
    // The new row adds one row height of 28.
    EXPECT_EQ(table.ContentHeight(), before + 28);
    EXPECT_EQ(table.height(), before + 28);

    table.TableData()[0].AddPlainRow({"newer"});
    EXPECT_EQ(table.ContentHeight(), before + 56) << "outside a bracket every change measures";

    table.TableHeightSuffix = 20;
    table.UpdateHeight();
    // The suffix is given in design units, so it is scaled by the screen's vertical dpi before it
    // is added.
    EXPECT_EQ(table.ContentHeight(), before + 56 + ScaleByDpi(ScreenDpiY(), 20));
}

TEST_F(TableControlTest, EntryIconsTurnNumbersOnForGood)
{
    EXPECT_FALSE(table.ShowNumbers());
    table.SetShowEntryIcons(true);
    EXPECT_TRUE(table.ShowNumbers());
    table.SetShowEntryIcons(false);
    // Numbers stay on after icons are turned off again.
    EXPECT_TRUE(table.ShowNumbers());
}

TEST_F(TableControlTest, HeaderRefusesTheDefaultCloseActionAndRunsOnlyUsableActions)
{
    TDefaultCloseAction close(QStringLiteral("Close"));
    // Under the default style settings the default close action is refused with -1.
    EXPECT_EQ(table.Header().AddAction(&close), -1);
    TKorvexTableDesignSettings allowing = DefaultStyle().Table;
    allowing.AllowDefaultCloseAction = true;
    table.SetDesignSettings(allowing);
    table.SetLook(TestLook96());
    // With AllowDefaultCloseAction set, the action is accepted as the first one, at index 0.
    EXPECT_EQ(table.Header().AddAction(&close), 0);

    int runs = 0;
    QAction refresh(QStringLiteral("Refresh"));
    QObject::connect(&refresh, &QAction::triggered, [&] { ++runs; });
    EXPECT_EQ(table.Header().AddAction(&refresh), 1);
    std::vector<TKorvexPravelTableDataType> kinds;
    table.OnDataChanged = [&](TKorvexPravelTableDataType AKind) { kinds.push_back(AKind); };
    refresh.setText(QStringLiteral("Reload"));
    EXPECT_EQ(kinds, std::vector<TKorvexPravelTableDataType>{k3tdtAction}) << "a changed action relays out";

    // Only this first call runs the action. The disabled action, the invisible one and the
    // out-of-range index 7 do nothing.
    table.Header().ExecuteAction(1);
    refresh.setEnabled(false);
    table.Header().ExecuteAction(1);
    refresh.setEnabled(true);
    refresh.setVisible(false);
    table.Header().ExecuteAction(1);
    table.Header().ExecuteAction(7);
    EXPECT_EQ(runs, 1);
}

TEST_F(TableControlTest, HeaderActionClickedOnTheTitleLine)
{
    int runs = 0;
    QAction refresh(QStringLiteral("Refresh"));
    QObject::connect(&refresh, &QAction::triggered, [&] { ++runs; });
    const QPoint onAction = ShowWithHeaderAction(refresh);
    // A release on the action's hit area triggers it.
    Release(table, onAction);
    EXPECT_EQ(runs, 1);
    Move(table, onAction);
    // For a header action the category index is -1 and the action's index sits in the third field.
    EXPECT_EQ(table.Painter().Hover, (Hit{thkHeaderAction, -1, 0, -1}));
}

// The title header's actions as a row of buttons by keyboard: Tab lands on the first (drawn
// rightmost), the arrows walk the row as drawn and round it, skipping a hidden action, and Enter
// or Space runs the one focused.
TEST_F(TableControlTest, ArrowsWalkTheHeaderActionsAndEnterOrSpaceRunsTheFocusedOne)
{
    std::vector<std::string> runs;
    QAction details(QStringLiteral("Details")), hidden(QStringLiteral("Hidden")), more(QStringLiteral("Add more")),
        files(QStringLiteral("Add files"));
    // Added order is details 0, hidden 1, more 2, then files 3 inside ShowWithHeaderAction.
    hidden.setVisible(false);
    for (QAction* action : {&details, &hidden, &more, &files})
        QObject::connect(action, &QAction::triggered, [&runs, action] { runs.push_back(action->text().toStdString()); });
    table.Header().AddAction(&details);
    table.Header().AddAction(&hidden);
    table.Header().AddAction(&more);
    ShowWithHeaderAction(files);
    // The window must be active for the focus request below to take effect.
    QApplication::setActiveWindow(&table);
    table.clearFocus();   // the shown window gave it the focus; Tab brings it back
    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table.hasFocus());
    const auto focusedAction = [&] { return table.Painter().Focus; };
    // Tab focus lands on action 0, the first one added.
    ASSERT_EQ(focusedAction(), (Hit{thkHeaderAction, -1, 0, -1}));
    // Sends both press and release, a whole keystroke, unlike Press.
    const auto activate = [&](int AKey) {
        QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier);
        QApplication::sendEvent(&table, &press);
        QApplication::sendEvent(&table, &release);
    };
    const struct {
        int key;
        std::int32_t index;
    } steps[] = {{Qt::Key_Left, 2}, {Qt::Key_Left, 3}, {Qt::Key_Left, 0}, {Qt::Key_Right, 3}, {Qt::Key_Right, 2}};
    for (const auto& step : steps) {
        EXPECT_TRUE(Press(table, step.key));
        EXPECT_EQ(focusedAction(), (Hit{thkHeaderAction, -1, step.index, -1})) << step.key;
    }
    // Return runs action 2, "Add more". Left then moves to 3, and Space runs "Add files".
    activate(Qt::Key_Return);
    Press(table, Qt::Key_Left);
    activate(Qt::Key_Space);
    EXPECT_EQ(runs, (std::vector<std::string>{"Add more", "Add files"}));
    // Down leaves the row for the table's rows, as before.
    EXPECT_TRUE(Press(table, Qt::Key_Down));
    EXPECT_EQ(focusedAction(), (Hit{thkCategoryCaption, 0, -1, -1}));
}

TEST_F(TableControlTest, LeavingEndsTheHoverHighlight)
{
    QAction details(QStringLiteral("Details"));
    Move(table, ShowWithHeaderAction(details));
    ASSERT_EQ(table.Painter().Hover, (Hit{thkHeaderAction, -1, 0, -1}));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&table, &leave);
    // Leave clears the hover to an empty hit even though no move left the action.
    EXPECT_EQ(table.Painter().Hover, Hit{});
}

TEST_F(TableControlTest, TwoRowTableShowsLabelsAndValuesAsGiven)
{
    const std::string address = "\"Ann, B.\" <ann@example.org>";
    table.FillTwoRowTable("Name warden", "Testing for breaches...", "Monitored user", "{progress:50}", address);
    ASSERT_EQ(table.TableData().Count(), 1);
    const auto& category = table.TableData()[0];
    EXPECT_EQ(category.Caption(), "Name warden");
    EXPECT_FALSE(category.ShowHeaders());
    EXPECT_FALSE(category.ShowCategoryCaption());
    EXPECT_FALSE(category.Collapsible());
    EXPECT_TRUE(category.Opened());
    ASSERT_EQ(category.RowCount(), 2);
    EXPECT_EQ(category.Rows[0].Cells.Count(), 2);
    // A value written in braces stays a plain text cell and is not turned into another cell type.
    EXPECT_EQ(category.Rows[0].Cells.GetCell(1)->CellType, stdctText);
    EXPECT_EQ(category.Rows[1].Cells.Count(), 2);
    // The value is stored unchanged, quotes and comma included.
    EXPECT_EQ(category.Rows[1].Cells.GetCell(1)->Text(), address);
    EXPECT_EQ(table.Headers().GetHeader(1).Align, taRightJustify);
    EXPECT_TRUE(table.Header().Show());
    // One category shows neither caption nor headers, yet the same fixed amounts as in the update
    // test surround its two 28-pixel rows.
    EXPECT_EQ(table.ContentHeight(), 39 + 2 * 28 + 15);

    const std::string text = table.AsText();
    // AsText starts with the category caption followed by an empty line.
    EXPECT_EQ(text.substr(0, 13), "Name warden\n\n");
    // The label "Monitored user" has 14 characters and is padded with 10 spaces to 24, and the
    // line ends with a blank before the newline.
    EXPECT_NE(text.find("Monitored user          " + address + " \n"), std::string::npos) << text;
}

TEST_F(TableControlTest, FocusScrollsTheParentOnlyWhenOutOfView)
{
    QScrollArea area;
    RecordingTable* owned = LongTableIn(area);
    ShowAndPaint(area);
    owned->repaint();
    // The area is not resizable, so the table's own height equals its content height.
    ASSERT_EQ(owned->height(), owned->ContentHeight());

    for (int i = 0; i < 5; ++i)
        Press(*owned, Qt::Key_Down);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0) << "row 3 is in view";
    for (int i = 0; i < 20; ++i)
        Press(*owned, Qt::Key_Down);
    const std::int32_t top = owned->Painter().GetFocusTop();
    const int position = area.verticalScrollBar()->value();
    EXPECT_GT(position, 0);
    // After 20 more Downs, the focused row's top must lie between the scroll position and the
    // position plus the viewport height.
    EXPECT_LE(position, top);
    EXPECT_LE(top, position + area.viewport()->height()) << "the focused row is in view";
    owned->repaint();
    // Bitmaps cover at most the area's 200-pixel height, not the whole table.
    EXPECT_LE(owned->Painter().BitmapHeight, 200) << "only the visible part gets bitmaps";
}

// A page styled while hidden (the window restyles every page in its history) must show the new
// colour when it comes back, also when only part of a long table is in view.
TEST_F(TableControlTest, ColourSetWhileHiddenShowsOnTheNextPaint)
{
    QScrollArea area;
    RecordingTable* owned = LongTableIn(area);
    const QColor light = Bgr(0x00F5F5F5);
    const QColor dark = Bgr(0x004E4138);
    // SetColor takes the same packed value that Bgr converts, so pixels can be compared against
    // light and dark directly.
    owned->SetColor(0x00F5F5F5);
    ShowAndPaint(area);
    ASSERT_LT(owned->visibleRegion().boundingRect().height(), owned->height()) << "only part of it is in view";
    // The right end of the first visible rows holds no text: only background.
    const QPoint probe(owned->width() - 4, 150);
    EXPECT_EQ(owned->grab().toImage().pixelColor(probe), light);

    area.hide();
    // The colour changes while the area is hidden, then the area is shown and painted again.
    owned->SetColor(0x004E4138);
    ShowAndPaint(area);
    // The viewport is grabbed, so the pixel is the one the area actually shows. The area is
    // unscrolled here, so the probe's table coordinates also hold in the viewport.
    const QImage shown = area.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(probe), dark) << "background stayed " << shown.pixelColor(probe).name().toStdString();
}

} // namespace

namespace {

void Wheel(QWidget& AWidget, QPoint AAt, int ADelta)
{
    // A vertical turn of ADelta in angle units, where Qt counts 120 per notch. There is no pixel
    // delta, no scroll phase and no inversion.
    QWheelEvent event(QPointF(AAt), QPointF(AWidget.mapToGlobal(AAt)), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&AWidget, &event);
}

} // namespace

// A wheel turn moves other rows under the still pointer: no row stays lit that is no longer under
// it, whether the page around the table scrolls or the table scrolls itself.
TEST_F(TableControlTest, AWheelTurnLeavesNoStaleRowHover)
{
    QScrollArea area;
    RecordingTable* owned = LongTableIn(area);
    ShowAndPaint(area);
    const auto& entries = owned->Painter().Geometry().Categories[0].Entries;
    const QPoint atRow3(100, entries[3].Entry.Top + 5);
    Move(*owned, atRow3);
    ASSERT_EQ(owned->Painter().Hover.EntryIndex, 3);
    // The page takes the turn the table does not use and moves the table under the pointer.
    Wheel(*owned, atRow3, -120);
    // The area is scrolled by hand by 120 pixels, as the page does with the turn. The hover must
    // clear even though the pointer never moved.
    area.verticalScrollBar()->setValue(120);
    EXPECT_EQ(owned->Painter().Hover, Hit{});

    // A table filling its page scrolls itself: the hover moves to the row now under the pointer.
    QWidget page;
    page.resize(880, 200);
    auto* filling = new RecordingTable;
    filling->setParent(&page);
    // alClient makes the table fill the 880 x 200 page, so 40 rows overflow and the table scrolls
    // with its own bar.
    filling->SetAlign(alClient);
    filling->Headers().AddHeader("Name", -2, taLeftJustify);
    auto& many = filling->TableData().AddCategory("Files", "");
    many.SetOpened(true);
    for (int i = 0; i < 40; ++i)
        many.AddPlainRow({"row " + std::to_string(i)});
    ShowAndPaint(page);
    const QPoint at(100, filling->Painter().Geometry().Categories[0].Entries[1].Entry.Top + 5);
    Move(*filling, at);
    ASSERT_EQ(filling->Painter().Hover.EntryIndex, 1);
    Wheel(*filling, at, -120);
    // The table's own scroll bar is one of its child widgets.
    const QScrollBar* own = filling->findChild<QScrollBar*>();
    ASSERT_NE(own, nullptr);
    // Hit testing works in content coordinates, so the scroll offset is added to the pointer's y.
    const Hit now = filling->Painter().HitTest(at.x(), at.y() + own->value());
    ASSERT_GT(now.EntryIndex, 1) << "the table scrolled";
    EXPECT_EQ(filling->Painter().Hover, now);
}
