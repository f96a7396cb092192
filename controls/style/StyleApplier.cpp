#include "controls/style/StyleApplier.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>

#include "controls/DesignUnits.h"
#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/table/Table.h"
#include "controls/wheel/Wheel.h"
#include "controls/ScreenDpi.h"

namespace {

// Draws a scroll bar flat from its palette: the track in Window, the handle in Button (Midlight
// while hovered or dragged), the arrows in ButtonText. The platform style tints track and handle
// alike from one palette colour, which leaves no visible handle on a dark track.
class TFlatScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QPalette& palette = bar->palette;
        painter->fillRect(bar->rect, palette.color(QPalette::Window));
        // The handle keeps a margin to the track's edges: 3 pixels at 96 dpi, scaled like every size.
        const int insetX = ScaleByDpi(ScreenDpiX(), 3);
        const int insetY = ScaleByDpi(ScreenDpiY(), 3);
        const QRect handle =
            subControlRect(control, bar, SC_ScrollBarSlider, widget).adjusted(insetX, insetY, -insetX, -insetY);
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) != 0 || (bar->state & State_Sunken) != 0;
        if (handle.isValid() && (bar->state & State_Enabled) != 0) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(active ? QPalette::Midlight : QPalette::Button));
            const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
            painter->drawRoundedRect(handle, radius, radius);
            painter->restore();
        }
        DrawArrow(*bar, SC_ScrollBarSubLine, painter, widget);
        DrawArrow(*bar, SC_ScrollBarAddLine, painter, widget);
    }

private:
    void DrawArrow(const QStyleOptionSlider& bar, SubControl part, QPainter* painter, const QWidget* widget) const
    {
        QStyleOption arrow = bar;
        arrow.rect = subControlRect(CC_ScrollBar, &bar, part, widget);
        if (arrow.rect.isEmpty())
            return;
        arrow.palette.setColor(QPalette::ButtonText, bar.palette.color(QPalette::ButtonText));
        const bool vertical = bar.orientation == Qt::Vertical;
        const PrimitiveElement element = part == SC_ScrollBarSubLine
                                             ? (vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft)
                                             : (vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight);
        drawPrimitive(element, &arrow, painter, widget);
    }
};

// One for the process, owned by the application so it goes before the platform style does.
QStyle* FlatScrollBarStyle()
{
    static QPointer<QStyle> style;
    if (style.isNull() && qApp != nullptr) {
        style = new TFlatScrollBarStyle;
        style->setParent(qApp);
    }
    return style.data();
}

// Track in the window colour, handle a mid tone between the window's text and background, so the
// bar sits in the page in either style instead of glaring in the platform's light grey.
void ApplyToScrollBar(QScrollBar* bar, const TKorvex3Style& style)
{
    const TColor track = style.Window.BackgroundColor;
    const TColor text = style.Window.FontColor;
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, ToQColor(track));
    palette.setColor(QPalette::Button, ToQColor(Mix(text, 100, track, 155)));
    palette.setColor(QPalette::Midlight, ToQColor(Mix(text, 150, track, 105)));
    palette.setColor(QPalette::ButtonText, ToQColor(Mix(text, 180, track, 75)));
    bar->setPalette(palette);
    if (QStyle* flat = FlatScrollBarStyle(); flat != nullptr && bar->style() != flat)
        bar->setStyle(flat);
}

// The drawn controls, most specific first; true when CONTROL was one of them.
bool ApplyToDrawnControl(QWidget* control, const TKorvex3Style& style)
{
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
    if (auto* scrolling = dynamic_cast<TCustomKorvexBGRAControl*>(control); scrolling && scrolling->ScrollBar())
        ApplyToScrollBar(scrolling->ScrollBar(), style);
    return true;
}

} // namespace

void ApplyStyleToControlTree(QWidget* control, const TKorvex3Style& style)
{
    if (control == nullptr || ApplyToDrawnControl(control, style))
        return;
    if (auto* bar = qobject_cast<QScrollBar*>(control)) {
        ApplyToScrollBar(bar, style); // a scroll area's bars, beside the control they scroll
        return;
    }
    if (control->isWindow()) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, ToQColor(style.Window.BackgroundColor));
        palette.setColor(QPalette::WindowText, ToQColor(style.Window.FontColor));
        control->setPalette(palette);
        control->setAutoFillBackground(true);
    }
    if (auto* page = dynamic_cast<IStyleable*>(control))
        page->ApplyStyle(style);
    // A copy: styling may add or remove children (a scroll bar) on the way.
    const QObjectList children = control->children();
    for (QObject* child : children) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            ApplyStyleToControlTree(widget, style);
    }
}
