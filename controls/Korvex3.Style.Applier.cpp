/*
 * Styles a widget tree top-down. A drawn control recognised by ApplyToDrawnControl takes its own
 * design record, some kinds also the window background colour, and its children are left alone.
 * Other widgets that are windows get the style's window colours, IStyleable widgets get
 * ApplyStyle, then each widget child is styled the same way.
 */
#include "controls/Korvex3.Style.Applier.h"

#include <QPalette>
#include <QWidget>

#include "controls/Korvex.PravelUI.Controls.ButtonBar.h"
#include "controls/Korvex.PravelUI.Controls.LinkPanel.h"
#include "controls/Korvex.PravelUI.Controls.MenuBar.h"
#include "controls/Korvex.PravelUI.Controls.NewsLabel.h"
#include "controls/Korvex.PravelUI.Controls.StatusButton.h"
#include "controls/Korvex.PravelUI.Controls.Table.h"
#include "controls/Korvex.PravelUI.Controls.Wheel.h"

namespace {

// The drawn controls, most specific first; true when CONTROL was one of them.
bool ApplyToDrawnControl(QWidget* control, const TKorvex3Style& style)
{
    // The window background goes to every control below that takes SetColor.
    const TColor window = style.Window.BackgroundColor;
    if (auto* wheel = dynamic_cast<TCustomKorvexPravelWheel*>(control)) {
        wheel->SetDesignSettings(style.Wheel);
    } else if (auto* buttons = dynamic_cast<TKorvexPravelButtonBar*>(control)) {
        buttons->SetDesignSettings(style.ButtonBar);
    } else if (auto* panel = qobject_cast<TKorvexPravelStatusButtonPanel*>(control)) {
        panel->SetColor(window);
    } else if (auto* button = qobject_cast<TKorvexPravelStatusButton*>(control)) {
        button->SetColor(window);
        button->SetDesignSettings(style.StatusButton);
    } else if (auto* news = qobject_cast<TKorvexPravelNewsLabel*>(control)) {
        news->SetDesignSettings(style.NewsLabel);
    } else if (auto* table = dynamic_cast<TCustomKorvexPravelTable*>(control)) {
        table->SetDesignSettings(style.Table);
        table->SetColor(window);
    } else if (auto* bar = qobject_cast<TKorvexPravelMenuBar*>(control)) {
        bar->SetColor(window);
        bar->SetDesignSettings(style.MenuBar);
    } else if (auto* links = qobject_cast<TKorvexPravelLinkPanel*>(control)) {
        links->SetColor(window);
        links->SetDesignSettings(style.LinkPanel);
    } else {
        return false;
    }
    return true;
}

} // namespace

void ApplyStyleToControlTree(QWidget* control, const TKorvex3Style& style)
{
    // A null pointer is ignored; a drawn control ends the descent here, so widgets inside it keep
    // what they had.
    if (control == nullptr || ApplyToDrawnControl(control, style))
        return;
    // Only top-level windows get palette colours; auto-fill makes Qt paint the Window colour
    // behind them.
    if (control->isWindow()) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, ToQColor(style.Window.BackgroundColor));
        palette.setColor(QPalette::WindowText, ToQColor(style.Window.FontColor));
        control->setPalette(palette);
        control->setAutoFillBackground(true);
    }
    // Pages with their own styling run it after the palette is set, and their children are still
    // visited below.
    if (auto* page = dynamic_cast<IStyleable*>(control))
        page->ApplyStyle(style);
    // A copy: styling may add or remove children (a scroll bar) on the way.
    const QObjectList children = control->children();
    for (QObject* child : children) {
        // Children that are not widgets, such as layouts or timers, are skipped.
        if (auto* widget = qobject_cast<QWidget*>(child))
            ApplyStyleToControlTree(widget, style);
    }
}
