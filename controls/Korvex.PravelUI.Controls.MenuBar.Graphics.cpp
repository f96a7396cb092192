/*
 * Computes the menu bar's rectangles from its metrics: system buttons at the right, the logo at
 * the left, and items placed right to left. It answers hit tests, focus steps, presses and hover
 * against that geometry. The hit tests compare only x, so the vertical extent of the layout is
 * used only for drawing. MenuBarPress combines an item hit and an arrow hit into one outcome
 * record. The draw helpers paint chevrons, the system glyphs and the fitted logo into a QImage
 * layer.
 */
#include "controls/Korvex.PravelUI.Controls.MenuBar.Graphics.h"

#include "controls/DesignUnits.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

bool HoldsX(const EdgeRect& r, int x)
{
    // Both edges are inclusive, so a point on the shared edge of two neighbours goes to the one
    // tested first.
    return x >= r.Left && x <= r.Right;
}

} // namespace

MenuBarGeometry LayoutMenuBar(const MenuBarMetrics& m, const std::vector<MenuBarItemMetrics>& items)
{
    MenuBarGeometry g;
    const int W = m.Width;
    const int H = m.Height;
    const int s = m.SystemButtonWidth;
    const int gap = m.SystemButtonDistance;
    g.SystemButtonsShown = m.ShowSystemButtons;
    if (g.SystemButtonsShown) {
        // Close sits gap pixels from the right edge and Minimize one gap and one button further
        // left. With W 400, s 20 and gap 4, Close spans 376–396 and Minimize 352–372.
        g.Close = {W - gap - s, m.TopOffset, W - gap, m.TopOffset + s};
        g.Minimize = {W - 2 * gap - 2 * s, m.TopOffset, W - 2 * gap - s, m.TopOffset + s};
    }
    const int n = static_cast<int>(items.size());
    g.Items.assign(items.size(), {});
    g.Arrows.assign(items.size(), {});
    g.PopupX.assign(items.size(), 0);
    g.PopupY.assign(items.size(), 0);

    // Without measuring, items are equal ButtonWidth slots packed against the right edge in list
    // order, and the logo and arrows keep their defaults.
    if (!m.CanMeasure) {
        for (int i = 0; i < n; ++i) {
            // With W 400, ButtonWidth 50 and 3 items, item 0 starts at 250.
            const int left = W - (n - i) * m.ButtonWidth;
            g.Items[i] = {left, 0, left + m.ButtonWidth, H};
        }
        return g;
    }

    g.Logo.Left = m.LeftOffset;
    g.Logo.Top = m.LogoTopOffset;
    g.Logo.Bottom = H - m.LogoTopOffset;
    g.Logo.Right = g.Logo.Left + N((g.Logo.Bottom - g.Logo.Top) * m.LogoAspectRatio);

    // The running position starts three gaps in from the right, and further left of the system
    // buttons when they are shown; the loop walks items from last to first.
    int x = W - 3 * gap;
    if (g.SystemButtonsShown)
        x -= 2 * s;
    for (int i = n - 1; i >= 0; --i) {
        const MenuBarItemMetrics& item = items[i];
        EdgeRect r;
        // The rectangle reaches 16 pixels past the content on both sides, while the running
        // position moves only by the content width plus the spacer, so neighbours overlap.
        r.Right = x - m.ButtonSpacer + 16;
        if (!item.HasIcon) {
            x = r.Right - item.CaptionWidth;
            r.Top = 0;
            r.Bottom = H;
        } else {
            // Icon items are two thirds of the height wide, with a sixth cut from top and bottom:
            // H 30 gives a width of 20, Top 5 and Bottom 25.
            x = r.Right - (2 * H) / 3;
            r.Top = H / 6;
            r.Bottom = H - H / 6;
        }
        r.Left = x - 16;

        // Items without a submenu get a zero-size arrow at their top right corner.
        EdgeRect arrow{r.Right, r.Top, r.Right, r.Top};
        if (item.HasSubMenu) {
            // The arrow takes the right end of the item; the caption part ends where it begins and
            // the item grows to the left instead (the running position stays).
            const int a = N(item.CaptionHeight * 0.8);
            const int b = N(a * 0.6);
            const int top = r.Top + ((r.Bottom - r.Top) - b) / 2;
            arrow = {r.Right - a, top, r.Right, top + b};
            r.Right = arrow.Left;
            r.Left -= N(a * 1.2);
        }
        g.Items[i] = r;
        g.Arrows[i] = arrow;
        // The popup opens at the item's bottom left corner.
        g.PopupX[i] = r.Left;
        g.PopupY[i] = r.Bottom;
    }
    return g;
}

int MenuBarHitTestItem(const MenuBarGeometry& g, int x)
{
    // Items are tested before the logo and the system buttons, so an item that overlaps them wins.
    for (std::size_t i = 0; i < g.Items.size(); ++i) {
        if (HoldsX(g.Items[i], x))
            return static_cast<int>(i);
    }
    if (HoldsX(g.Logo, x))
        return mbiampLogo;
    if (g.SystemButtonsShown) {
        if (HoldsX(g.Close, x))
            return mbiampClose;
        if (HoldsX(g.Minimize, x))
            return mbiampMinimize;
    }
    return mbiampNone;
}

int MenuBarHitTestArrow(const MenuBarGeometry& g, int x)
{
    for (std::size_t i = 0; i < g.Arrows.size(); ++i) {
        const EdgeRect& a = g.Arrows[i];
        // Arrows get 5 pixels of slack on each side, and the first match in list order wins.
        if (x >= a.Left - 5 && x <= a.Right + 5)
            return static_cast<int>(i);
    }
    return -1;
}

int MenuBarNextFocus(int focused, int count, bool forward)
{
    // Both directions wrap. With count 3, forward goes 2 → 0 and backward goes 0 → 2, and from -1
    // (nothing focused) forward gives 0 and backward gives 2.
    if (count <= 0)
        return -1;
    if (forward)
        return (focused < 0 || focused >= count - 1) ? 0 : focused + 1;
    return (focused <= 0 || focused >= count) ? count - 1 : focused - 1;
}

MenuBarPressOutcome MenuBarPress(int hit, int arrow, bool arrowOpens, bool leftButton,
                                 bool replacesTitleBar)
{
    MenuBarPressOutcome out;
    // An arrow hit counts only when arrows may open popups. An open popup also stops a left press
    // on empty space from moving the window.
    const bool popup = arrow >= 0 && arrowOpens;
    // Non-negative hits are item indexes; the other values are compared against the mbiamp codes.
    if (hit >= 0) {
        out.ExecuteItem = hit;
    } else if (hit == mbiampLogo) {
        out.AppTitleClick = true;
        out.SystemMenu = replacesTitleBar;
    } else if (hit == mbiampMinimize) {
        out.Minimize = true;
    } else if (hit == mbiampClose) {
        out.Close = true;
    } else if (hit == mbiampNone && leftButton && replacesTitleBar && !popup) {
        out.MoveWindow = true;
    }
    if (popup)
        out.PopupItem = arrow;
    return out;
}

bool MenuBarHoverState::Move(int hit)
{
    // Returns whether the hover changed, so repeated moves over the same target report nothing;
    // Leave always reports a change.
    if (hit == LastHit)
        return false;
    LastHit = hit;
    Hovered = hit;
    return true;
}

bool MenuBarHoverState::Leave()
{
    LastHit = mbiampNone;
    Hovered = -1;
    return true;
}

void DrawMenuBarChevron(QImage& layer, const EdgeRect& a, const QColor& color)
{
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1));
    // Draws a V from the two top corners of the arrow box to its bottom centre.
    const QPointF bottom((a.Left + a.Right) / 2.0, a.Bottom);
    p.drawLine(QPointF(a.Left, a.Top), bottom);
    p.drawLine(bottom, QPointF(a.Right, a.Top));
}

void DrawMenuBarSystemGlyphs(QImage& layer, const MenuBarGeometry& g, int s, const QColor& color)
{
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1));
    const EdgeRect& m = g.Minimize;
    // s / 2 is integer division, and the 0.5 puts the 1-pixel line on a pixel centre.
    const double y = m.Top + s / 2 + 0.5;
    p.drawLine(QPointF(m.Left, y), QPointF(m.Right, y));
    const EdgeRect& c = g.Close;
    p.drawLine(QPointF(c.Left, c.Top), QPointF(c.Right, c.Bottom));
    p.drawLine(QPointF(c.Left, c.Bottom), QPointF(c.Right, c.Top));
}

void DrawMenuBarLogo(QImage& layer, const EdgeRect& logo, QSvgRenderer& picture)
{
    const QSizeF natural = picture.viewBoxF().size();
    const double w = logo.Right - logo.Left;
    const double h = logo.Bottom - logo.Top;
    // An invalid picture, an empty view box or an empty logo rectangle draws nothing.
    if (!picture.isValid() || natural.isEmpty() || w <= 0 || h <= 0)
        return;
    // Fits the view box into the rectangle while keeping its aspect ratio, then centres it. A
    // 100×50 view box in a 40×40 rectangle gives scale 0.4, and the 40×20 picture is drawn 10
    // pixels down.
    const double scale = std::min(w / natural.width(), h / natural.height());
    const QSizeF size = natural * scale;
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    picture.render(&p, QRectF(logo.Left + (w - size.width()) / 2, logo.Top + (h - size.height()) / 2,
                              size.width(), size.height()));
}
