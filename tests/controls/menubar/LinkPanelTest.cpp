/*
 * Checks the link panel through synthetic mouse events at a fixed 96 dpi, where a row is 28 pixels
 * high and the panel adds 14 plus 240 below its rows. Each test builds the panel from actions,
 * calls grab() so a paint lays out the rows, and only then clicks or hovers, because hit testing
 * uses the rows from the last render. The last test drives the painter alone and reads red pixels
 * from its output bitmap.
 */
#include "controls/menubar/LinkPanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "controls/ScreenDpi.h"

namespace {

void Send(QWidget& w, QEvent::Type type, int x, int y)
{
    // A release reports no button held, while a press or move keeps the left button held, as a
    // real drag would.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // A move changes no button; a press or release names the left one.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void Click(QWidget& w, int x, int y)
{
    Send(w, QEvent::MouseButtonPress, x, y);
    Send(w, QEvent::MouseButtonRelease, x, y);
}

} // namespace

TEST(LinkPanelTest, HiddenLinkTakesNoRowButCountsInTheHeight)
{
    ScopedScreenDpi dpi(96);
    QWidget form;
    form.resize(880, 495);
    QAction visit(QStringLiteral("Visit")), download(QStringLiteral("Download")), start(QStringLiteral("Start"));
    download.setVisible(false);
    int visits = 0, downloads = 0, starts = 0;
    QObject::connect(&visit, &QAction::triggered, [&] { ++visits; });
    QObject::connect(&download, &QAction::triggered, [&] { ++downloads; });
    QObject::connect(&start, &QAction::triggered, [&] { ++starts; });

    TKorvexPravelLinkPanel* panel =
        TKorvexPravelLinkPanel::CreateWithDesign(&form, DefaultStyle().LinkPanel, {&visit, &download, &start, &visit});
    // Four actions are passed with visit twice, so three items remain.
    EXPECT_EQ(panel->MenuItems().Count(), 3); // the repeated action is not added twice
    // The height counts all three links, hidden one included: 3 * 28 + 14 + 240 = 338.
    EXPECT_EQ(panel->geometry(), QRect(40, 27, 240, 3 * 28 + 14 + 240));
    // Without this paint there is no layout, and the clicks below would hit nothing.
    panel->grab();

    Click(*panel, 10, 5);
    // The hidden download link takes no row, so y = 33 lands on start.
    Click(*panel, 10, 28 + 5); // the second row holds the third link
    // y = 61 is past the second and last shown row, which ends at 56.
    Click(*panel, 10, 2 * 28 + 5); // nothing below the shown links
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(downloads, 0);

    // A link shown later gets its row at the next full render.
    download.setVisible(true);
    // Showing download takes effect only at this render, which gives it row 1 and pushes start
    // down.
    panel->grab();
    Click(*panel, 10, 28 + 5);
    EXPECT_EQ(downloads, 1);
}

TEST(LinkPanelTest, EmptyPanelHeightAndHoverFollowsTheMouseUntilItLeaves)
{
    ScopedScreenDpi dpi(96);
    QWidget form;
    TKorvexPravelLinkPanel* panel = TKorvexPravelLinkPanel::CreateWithDesign(&form, DefaultStyle().LinkPanel, {});
    // With no links only the fixed part remains: 14 + 240 = 254.
    EXPECT_EQ(panel->height(), 254);

    QAction a(QStringLiteral("One")), b(QStringLiteral("Two"));
    panel->AddLink(&a);
    panel->AddLink(&b);
    EXPECT_EQ(panel->height(), 2 * 28 + 14 + 240);
    panel->grab();
    Send(*panel, QEvent::MouseMove, 5, 5);
    EXPECT_EQ(panel->HoverIndex(), 0);
    Send(*panel, QEvent::MouseMove, 5, 30);
    EXPECT_EQ(panel->HoverIndex(), 1);
    Send(*panel, QEvent::MouseMove, 5, 100);
    // y = 100 is below both rows (0 to 56), so no link is hovered.
    EXPECT_EQ(panel->HoverIndex(), -1);
    Send(*panel, QEvent::MouseMove, 5, 30);
    QEvent leave(QEvent::Leave);
    // Leave clears the hover even though the last move was over row 1.
    QCoreApplication::sendEvent(panel, &leave);
    EXPECT_EQ(panel->HoverIndex(), -1);
}

TEST(LinkPanelTest, HoveredLinkIsWrittenAgainInTheHoverColour)
{
    TKorvexPravelMenuBarItemList items;
    items.Add()->SetCaption(QStringLiteral("Manual"));
    items.Add()->SetCaption(QStringLiteral("Change log"));
    TKorvex3LinkPanelDesignSettings design = DefaultStyle().LinkPanel;
    design.Font.FontHoveredColor = 0x000000FF; // pure red, easy to find
    TKorvex3LinkPanelBitmapCreator painter;
    painter.Items = &items;
    painter.SetDesignSettings(design);
    painter.AttachSize(240, 100);
    const int lh = design.ScaledLinkHeight();
    const auto redPixels = [&](int row) {
        int n = 0;
        // Counts strongly red pixels inside one row's band of lh pixels.
        for (int y = row * lh; y < (row + 1) * lh; ++y)
            for (int x = 0; x < 240; ++x) {
                const QColor c(painter.OutputBitmap.pixel(x, y));
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    };
    // The second value marks row 1 as hovered, so only its band should hold red text.
    painter.SetRuntimeSettings({-1, 1});
    painter.Render(true);
    painter.ComposeLayers();
    EXPECT_EQ(redPixels(0), 0);
    EXPECT_GT(redPixels(1), 10);
    // With no hovered row the next render must leave row 1 free of red again.
    painter.SetRuntimeSettings({-1, -1});
    painter.Render(false);
    painter.ComposeLayers();
    EXPECT_EQ(redPixels(1), 0);
}
