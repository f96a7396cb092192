// Renders the drawn table as the screens use it (a results list, a templates list with switches,
// progress bars and option badges, a two-row summary) in the standard, warning and dark styles
// at 96 and 144 dpi, and writes one PNG per picture into the folder given:
//
//   QT_QPA_PLATFORM=offscreen korvex_table_pictures OUTPUT_FOLDER

#include "controls/Korvex.PravelUI.Controls.Table.h"
#include "controls/Korvex3.Style.h"
#include "controls/ScreenDpi.h"
#include "controls/ShippedFonts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

struct Scene {
    const char* name;
    std::function<void(TKorvexPravelTable&, QList<QAction*>&)> fill;
};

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

void Summary(TKorvexPravelTable& ATable, QList<QAction*>&)
{
    ATable.FillTwoRowTable("Shredder", "Files shredded", "Files failed", "1,024", "3");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    DisableToolkitDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    RegisterShippedFonts();
    StartStyles({});
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    const Scene scenes[] = {{"results", Results}, {"templates", Templates}, {"summary", Summary}};
    const std::pair<const char*, TKorvex3Style*> styles[] = {
        {"standard", &DefaultStyle()}, {"warning", &WarningStyle()}, {"dark", &DarkStyle()}};
    for (const std::int32_t dpi : {96, 144}) {
        ScopedScreenDpi pinned(dpi);
        for (const auto& [styleName, style] : styles) {
            for (const Scene& scene : scenes) {
                QWidget window;
                window.resize(style->Window.ScaledWidth(), style->Window.ScaledHeight());
                auto* table = new TKorvexPravelTable(&window);
                table->SetColor(style->Window.BackgroundColor);
                table->SetDesignSettings(style->Table);
                table->SetOptionsViewDesignSettings(style->OptionsView);
                table->SetAlign(alClient);
                QList<QAction*> actions;
                scene.fill(*table, actions);
                window.show();
                table->setFocus();
                const QString file = QStringLiteral("%1/table-%2-%3-%4dpi.png")
                                         .arg(folder, QString::fromLatin1(scene.name),
                                              QString::fromLatin1(styleName))
                                         .arg(dpi);
                if (!window.grab().save(file)) {
                    std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
                    return 1;
                }
            }
        }
    }
    return 0;
}
