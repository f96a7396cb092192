// Picture scenes of the drawn table as the screens use it: a results list, a templates list with
// switches, progress bars and option badges (one row hovered), and a two-row summary.

#include "TableScenes.h"

#include "controls/table/Table.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <functional>
#include <string>

namespace {

void Results(TKorvexPravelTable& ATable, QList<QAction*>& AActions)
{
    ATable.BeginUpdate();
    ATable.Header().SetNumber("7");
    ATable.Header().SetText("files processed");
    ATable.Header().SetShow(true);
    AActions << new QAction(QStringLiteral("Export"), &ATable) << new QAction(QStringLiteral("Clear"), &ATable);
    for (QAction* action : AActions)
        ATable.Header().AddAction(action);
    ATable.Headers().AddHeader("Filename", -1, taLeftJustify);
    ATable.Headers().AddHeader("Status", -1, taRightJustify);
    ATable.SetStatusColumns({1});
    auto& shredded = ATable.TableData().AddCategory("Successfully shredded", "");
    shredded.SetOpened(true);
    for (const char* name : {"/home/ann/Documents/tax-2025.pdf", "/home/ann/Pictures/passport-scan.png",
                             "/home/ann/.mozilla/firefox/x1.default/places.sqlite"})
        shredded.AddPlainRow({name, "shredded"}).Status = desPositive;
    auto& failed = ATable.TableData().AddCategory("Shredding failed", "");
    failed.SetOpened(true);
    failed.SetShowHeaders(false);
    for (const std::string& name : {std::string("{checkbox:true}"), std::string("{progress:40}"),
                                    std::string("name with\na line break <$COUNT> \"quoted\", comma")})
        failed.AddPlainRow({name, "failed"}).Status = desNegative;
    ATable.EndUpdate();
}

void Templates(TKorvexPravelTable& ATable, QList<QAction*>& AActions)
{
    ATable.BeginUpdate();
    ATable.Header().SetText("Templates");
    ATable.Header().SetShow(true);
    ATable.Headers().AddHeader("Template", -1, taLeftJustify).MaxWidth = 260;
    ATable.Headers().AddHeader("Items", 200, taRightJustify);
    ATable.Headers().AddHeader("State", -2, taLeftJustify);
    auto& browsers = ATable.TableData().AddCategory("Browsers", "");
    browsers.SetOpened(true);
    AActions << new QAction(QStringLiteral("Select all <$COUNT>"), &ATable);
    browsers.SetAction(AActions.back());
    browsers.AddTextRow("\"Firefox cache\",\"1234\",{checkbox:true}");
    browsers.AddTextRow("\"Firefox history\",{progress:40},{checkbox:false}");
    browsers.AddTextRow("\"Chrome cookies\",{progress:3/4},{options}+Recommended");
    browsers.AddTextRow("\"Chrome cache\",{progress:-},{options}-Risky");
    browsers.AddTextRow("\"Chrome history\",{progress:100|done},{options}!Check");
    browsers.AddTextRow("\"Temporary files\",\"\",{options}Plain");
    auto& system = ATable.TableData().AddCategory("System", "");
    system.AddTextRow("\"Event logs\",\"7\",{checkbox:true}");
    auto& other = ATable.TableData().AddCategory("Other", "");
    other.SetOpened(true);
    other.SetShowActionAsCount(true);
    other.AddTextRow("\"Recent files\",\"3\",{checkbox:true}");
    // A name longer than its column ends in an ellipsis and spans the empty cell after it.
    other.AddPlainRow({"A template whose title is far too long for its column and keeps going", ""});
    ATable.EndUpdate();
    // The second row hovered, the closed category's caption focused.
    ATable.Painter().Hover = {thkEntry, 0, 1, 0};
    ATable.Painter().Focus = {thkCategoryCaption, 1, -1, -1};
}

// No caption and no action to focus: the keyboard's first stop is the first row.
void Summary(TKorvexPravelTable& ATable, QList<QAction*>&)
{
    ATable.FillTwoRowTable("Shredder", "Files shredded", "Files failed", "1,024", "3");
    (void)ATable.TableData().FocusNext(ATable.Painter().Focus);
    TCustomKorvexControl::SetKeyboardInUse(true);
    ATable.setFocus(Qt::TabFocusReason);
}

// The table fills a window of the style's size, in the style's colours.
QImage RenderTable(const TKorvex3Style& AStyle, const std::function<void(TKorvexPravelTable&, QList<QAction*>&)>& AFill)
{
    QWidget window;
    window.resize(AStyle.Window.ScaledWidth(), AStyle.Window.ScaledHeight());
    auto* table = new TKorvexPravelTable(&window);
    table->SetColor(AStyle.Window.BackgroundColor);
    table->SetDesignSettings(AStyle.Table);
    table->SetOptionsViewDesignSettings(AStyle.OptionsView);
    table->SetAlign(alClient);
    QList<QAction*> actions;
    AFill(*table, actions);
    window.show();
    for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage picture = window.grab().toImage();
    TCustomKorvexControl::SetKeyboardInUse(false);   // a scene's keyboard use ends with it
    return picture;
}

} // namespace

QImage TableResultsScene(const TKorvex3Style& AStyle)
{
    return RenderTable(AStyle, Results);
}

QImage TableTemplatesScene(const TKorvex3Style& AStyle)
{
    return RenderTable(AStyle, Templates);
}

QImage TableSummaryScene(const TKorvex3Style& AStyle)
{
    return RenderTable(AStyle, Summary);
}
