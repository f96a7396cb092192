/*
 * Builds three picture scenes for the menu bar, the status buttons and the link panel. Each scene
 * makes a throwaway host widget on the stack, creates the control under it with the style's
 * design, applies the style and grabs the control into an image. MoveMouse fakes the pointer with
 * enter and move events sent straight to a control, so a hovered state shows in the next grab
 * without a real cursor. Stack then lays the separate grabs top to bottom on one sheet in the
 * window colour.
 */
#include "BarAndPanelScenes.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <vector>

#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/style/StyleApplier.h"

namespace {

// Pictures stacked top to bottom on the window colour, GAP pixels apart.
QImage Stack(const std::vector<QImage>& parts, const TKorvex3Style& style, int gap)
{
    // The sheet is as wide as the widest part plus a gap on each side. Its height starts at one
    // gap and adds each part's height plus a gap: parts 30 and 40 high with gap 8 give 8 + 38 + 48
    // = 94. An empty list gives a sheet 2 * gap wide and gap high.
    int w = 0;
    int h = gap;
    for (const QImage& part : parts) {
        w = std::max(w, part.width());
        h += part.height() + gap;
    }
    QImage sheet(w + 2 * gap, h, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(ToQColor(style.Window.BackgroundColor));
    QPainter p(&sheet);
    int y = gap;
    for (const QImage& part : parts) {
        // Every part is left-aligned at x = gap, so narrower parts leave window colour to their
        // right.
        p.drawImage(gap, y, part);
        y += part.height() + gap;
    }
    return sheet;
}

// Both events go through sendEvent, so the control has handled them before this returns. The enter
// event comes first so that the control knows the pointer is inside before the move places it.
void MoveMouse(QWidget& w, QPoint at)
{
    const QPointF local(at);
    QEnterEvent enter(local, local, w.mapToGlobal(local));
    QCoreApplication::sendEvent(&w, &enter);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
}

// One bar on a window of the style's width: frameless (system buttons) or framed, optionally with
// the mouse over entry HOVER.
QImage OneBar(const TKorvex3Style& style, bool frameless, int hover, bool dropDowns)
{
    QWidget form;
    if (frameless)
        form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    form.resize(style.Window.ScaledWidth(), style.Window.ScaledHeight());
    // The three actions become the bar's entries in this order, so entry indices 0, 1 and 2 are
    // Settings, Help and About.
    QAction settings(QStringLiteral("Settings")), help(QStringLiteral("Help")), about(QStringLiteral("About"));
    QMenu menu;
    TKorvexPravelMenuBar* bar = TKorvexPravelMenuBar::CreateWithDesign(&form, style.MenuBar, {&settings, &help, &about});
    bar->SetIconResourceName(QStringLiteral("LOGO-POSITIVE"));
    bar->SetIconResourceNameDark(QStringLiteral("LOGO-NEGATIVE"));
    // The style says which logo it shows (the dark palettes show the light-shaped one).
    ApplyStyleToControlTree(&form, style);
    // The design is set again after the style walk, so the bar ends up with exactly the style's
    // menu bar design.
    bar->SetDesignSettings(style.MenuBar);
    if (dropDowns) {
        // Entries 0 and 1 share one empty menu. It is only attached to them and is never opened
        // here.
        bar->MenuItems().Items(0)->SetSubMenu(&menu);
        bar->MenuItems().Items(1)->SetSubMenu(&menu);
    }
    // This first grab paints the bar once, so Painter().Geometry is read below only after a paint.
    bar->grab();
    if (hover >= 0) {
        // HOVER must be a valid entry index. The pointer goes to the entry's horizontal centre at
        // half the bar's height: Left 100 and Right 180 give x = 140.
        const EdgeRect r = bar->Painter().Geometry.Items[hover];
        MoveMouse(*bar, QPoint((r.Left + r.Right) / 2, bar->height() / 2));
    }
    return bar->grab().toImage();
}

} // namespace

QImage MenuBarScene(const TKorvex3Style& style)
{
    // Four bars 8 pixels apart: frameless, framed, frameless with Help hovered, and frameless with
    // Settings hovered. The last two also have their drop-down menus attached.
    return Stack({OneBar(style, true, -1, false), OneBar(style, false, -1, false), OneBar(style, true, 1, true),
                  OneBar(style, true, 0, true)},
                 style, 8);
}

QImage StatusButtonScene(const TKorvex3Style& style)
{
    std::vector<QImage> parts;
    // Each of the three levels gets its own panel, and the panels are stacked in the order listed
    // here.
    const struct {
        double progress;
        const char* title;
        const char* sub;
    } levels[] = {{0.2, "Checking for updates...", ""}, {0.5, "Up to date", "Version 3.0"},
                  {0.9, "Sibling product", "Installed and running"}};
    for (const auto& level : levels) {
        QWidget form;
        // The form is twice the width and three times the height of one status button, which
        // leaves room for the panel's two buttons.
        form.resize(style.StatusButton.ScaledWidth() * 2, style.StatusButton.ScaledHeight() * 3);
        TKorvexPravelStatusButtonPanel* panel = TKorvexPravelStatusButtonPanel::CreateWithDesign(&form, style.StatusButton);
        panel->SetColor(style.Window.BackgroundColor);
        TKorvexPravelStatusButton* first = panel->AddStatusButton(QString::fromUtf8(level.title));
        first->SetSubTitle(QString::fromUtf8(level.sub));
        first->SetProgress(level.progress);
        TKorvexPravelStatusButton* second = panel->AddStatusButton(QStringLiteral("Second button"));
        // The second button shows the complement of the first: a level of 0.2 gives it 0.8.
        second->SetProgress(1 - level.progress);
        for (TKorvexPravelStatusButton* b : {first, second}) {
            b->SetCompleteColorCritical(0x002300FF);
            b->SetCompleteColorWarning(0x0000C8FF);
            b->SetCompleteColorGood(style.StatusButton.CompleteColorGood);
        }
        MoveMouse(*second, QPoint(80, 10)); // hover mode 4: the text takes the hover colour
        parts.push_back(panel->grab().toImage());
    }
    return Stack(parts, style, 8);
}

QImage LinkPanelScene(const TKorvex3Style& style)
{
    QWidget form;
    form.resize(style.Window.ScaledWidth(), style.Window.ScaledHeight());
    QAction visit(QStringLiteral("Visit website")), hidden(QStringLiteral("Hidden link")), start(QStringLiteral("Start")),
        manual(QStringLiteral("Manual"));
    // The hidden action is left out of the panel. That makes "Start" the second visible line, and
    // one link height plus 5 pixels down falls on it.
    hidden.setVisible(false);
    TKorvexPravelLinkPanel* panel =
        TKorvexPravelLinkPanel::CreateWithDesign(&form, style.LinkPanel, {&visit, &hidden, &start, &manual});
    ApplyStyleToControlTree(&form, style);
    // The panel is painted once before the hover, as OneBar does, and is grabbed again afterwards.
    panel->grab();
    MoveMouse(*panel, QPoint(10, style.LinkPanel.ScaledLinkHeight() + 5)); // over "Start"
    return panel->grab().toImage();
}
