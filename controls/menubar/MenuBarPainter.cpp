/*
 * Computes menu-bar geometry from plain metrics, decides what a press does, and paints the bar
 * onto a base layer and an overlay. The free functions take numbers and rectangles only.
 * LayoutMenuBar places the logo, system buttons, items and drop-down arrows. The hit tests map an
 * x position to an item index or a special code. MenuBarPress turns a hit into an outcome record
 * that the control carries out. The bitmap creator gathers metrics from its design, font and
 * items, keeps the Geometry, and writes each item's popup point back into the item. Full renders
 * redraw the base; every render rebuilds the overlay.
 */
#include "controls/menubar/MenuBarPainter.h"

#include "controls/DesignUnits.h"
#include "controls/menubar/MenuBarItems.h"
#include "controls/style/ShippedFonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

bool HoldsX(const EdgeRect& r, int x)
{
    // Both ends are inclusive and only x is tested, so a shared edge goes to whichever rectangle
    // is checked first.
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
        // Example: W = 800, s = 30, gap = 10, TopOffset = 5 gives Close {760,5,790,35} and
        // Minimize {720,5,750,35}.
        g.Close = {W - gap - s, m.TopOffset, W - gap, m.TopOffset + s};
        g.Minimize = {W - 2 * gap - 2 * s, m.TopOffset, W - 2 * gap - s, m.TopOffset + s};
    }
    const int n = static_cast<int>(items.size());
    g.Items.assign(items.size(), {});
    g.Arrows.assign(items.size(), {});
    g.PopupX.assign(items.size(), 0);
    g.PopupY.assign(items.size(), 0);

    // With nothing to measure, items fill equal slots flush right, with no logo and with arrows
    // and popup points as assigned above. Example: W = 800, ButtonWidth = 50, n = 3 gives lefts
    // 650, 700 and 750.
    if (!m.CanMeasure) {
        for (int i = 0; i < n; ++i) {
            const int left = W - (n - i) * m.ButtonWidth;
            g.Items[i] = {left, 0, left + m.ButtonWidth, H};
        }
        return g;
    }

    g.Logo.Left = m.LeftOffset;
    g.Logo.Top = m.LogoTopOffset;
    g.Logo.Bottom = H - m.LogoTopOffset;
    // The logo's width follows from its height and the picture's aspect ratio.
    g.Logo.Right = g.Logo.Left + N((g.Logo.Bottom - g.Logo.Top) * m.LogoAspectRatio);

    // Items are placed right to left, starting three gaps from the right edge and further left
    // past both system buttons when they are shown. Example: 800 − 30 − 60 = 710.
    int x = W - 3 * gap;
    if (g.SystemButtonsShown)
        x -= 2 * s;
    for (int i = n - 1; i >= 0; --i) {
        const MenuBarItemMetrics& item = items[i];
        EdgeRect r;
        // Example: x = 710, spacer 20, caption width 40 gives Right 706, x 666, Left 650. The next
        // item's Right is then 662.
        r.Right = x - m.ButtonSpacer + 16;
        if (!item.HasIcon) {
            x = r.Right - item.CaptionWidth;
            r.Top = 0;
            r.Bottom = H;
        } else {
            // Icon items are two thirds of the height wide and inset a sixth at top and bottom.
            // Example: H = 30 gives width 20, top 5, bottom 25.
            x = r.Right - (2 * H) / 3;
            r.Top = H / 6;
            r.Bottom = H - H / 6;
        }
        r.Left = x - 16;

        // Items without a drop-down get a zero-width arrow at their top-right corner. The arrow
        // hit test still widens it, but the control's arrowOpens check rejects it.
        EdgeRect arrow{r.Right, r.Top, r.Right, r.Top};
        if (item.HasSubMenu) {
            // The arrow takes the right end of the item; the caption part ends where it begins and
            // the item grows to the left instead (the running position stays).
            const int a = N(item.CaptionHeight * 0.8);
            // The arrow is 0.8 of the caption height wide and 0.6 of that tall, centred vertically
            // in the item; the item then grows left by 1.2 arrow widths.
            const int b = N(a * 0.6);
            const int top = r.Top + ((r.Bottom - r.Top) - b) / 2;
            arrow = {r.Right - a, top, r.Right, top + b};
            r.Right = arrow.Left;
            r.Left -= N(a * 1.2);
        }
        g.Items[i] = r;
        g.Arrows[i] = arrow;
        // The popup point is the item's bottom-left corner after any arrow growth.
        g.PopupX[i] = r.Left;
        g.PopupY[i] = r.Bottom;
    }
    return g;
}

int MenuBarHitTestItem(const MenuBarGeometry& g, int x)
{
    // Items are checked before the logo and the system buttons, and the first matching item wins.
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
        // The arrow gets 5 pixels of slack on each side, and the first arrow in order wins.
        if (x >= a.Left - 5 && x <= a.Right + 5)
            return static_cast<int>(i);
    }
    return -1;
}

// Example: count 3 forward from 2 gives 0, backward from 0 gives 2. From −1 forward gives 0,
// backward gives 2. A count of 0 gives −1.
int MenuBarNextFocus(int focused, int count, bool forward)
{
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
    const bool popup = arrow >= 0 && arrowOpens;
    // An item hit executes the item even when the click was on its arrow, and the popup below
    // opens as well.
    if (hit >= 0) {
        out.ExecuteItem = hit;
    } else if (hit == mbiampLogo) {
        out.AppTitleClick = true;
        // The system menu opens only when the bar replaces the title bar; the logo callback runs
        // either way.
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
    // Move reports only a changed hit; Leave always reports a change.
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
    // The chevron is a V from the two top corners down to the bottom middle.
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
    // s / 2 is integer division. The extra 0.5 puts the 1-pixel line on a pixel centre. The close
    // glyph is an X from corner to corner.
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
    if (!picture.isValid() || natural.isEmpty() || w <= 0 || h <= 0)
        return;
    // The picture keeps its proportions and is centred. Example: a 100×50 view box in a 60×20
    // rectangle gives scale 0.4, size 40×20 and an x inset of 10.
    const double scale = std::min(w / natural.width(), h / natural.height());
    const QSizeF size = natural * scale;
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    picture.render(&p, QRectF(logo.Left + (w - size.width()) / 2, logo.Top + (h - size.height()) / 2,
                              size.width(), size.height()));
}

TKorvex3MenuBarBitmapCreator::TKorvex3MenuBarBitmapCreator() = default;
TKorvex3MenuBarBitmapCreator::~TKorvex3MenuBarBitmapCreator() = default;

void TKorvex3MenuBarBitmapCreator::SetDesignSettings(const TKorvexMenuBarDesignSettings& design)
{
    Design = design;
    // Before the layout: loading a logo sets the aspect ratio the layout gives it.
    (void)ShownLogo();
    Layout();
}

std::unique_ptr<QSvgRenderer> TKorvex3MenuBarBitmapCreator::LoadLogo(const QString& name)
{
    const QByteArray data = LoadSvgIconResource(name);
    // Returns null for missing or invalid data. The aspect ratio changes only for a valid picture
    // with positive height; otherwise the previous ratio stays.
    if (data.isEmpty())
        return nullptr;
    auto picture = std::make_unique<QSvgRenderer>(data);
    if (!picture->isValid())
        return nullptr;
    const QSizeF size = picture->viewBoxF().size();
    if (size.height() > 0)
        LogoAspectRatio = size.width() / size.height();
    return picture;
}

void TKorvex3MenuBarBitmapCreator::SetLogoName(const QString& name)
{
    LogoName = name;
    // An empty name keeps the previously loaded logo.
    if (!name.isEmpty())
        Logo_ = LoadLogo(name);
}

void TKorvex3MenuBarBitmapCreator::SetDarkLogoName(const QString& name)
{
    DarkLogoName = name;
    // The dark logo loads lazily on the first ShownLogo call in dark mode. Clearing the flag makes
    // a new name load again.
    DarkLogo_.reset();
    DarkLogoLoaded_ = false;
    if (Design.UseDarkLogo)
        (void)ShownLogo();
}

QSvgRenderer* TKorvex3MenuBarBitmapCreator::ShownLogo()
{
    // In dark mode with no dark name, no logo is shown.
    if (!Design.UseDarkLogo)
        return Logo_.get();
    if (!DarkLogoLoaded_) {
        DarkLogoLoaded_ = true;
        if (!DarkLogoName.isEmpty())
            DarkLogo_ = LoadLogo(DarkLogoName);
    }
    return DarkLogo_.get();
}

bool TKorvex3MenuBarBitmapCreator::SystemButtonsShown() const
{
    // The system buttons show when forced, or when the window is frameless. Without a control or
    // parent they never show.
    if (Design.ShowSystemButtons)
        return true;
    if (Control == nullptr || Control->parentWidget() == nullptr)
        return false;
    return Control->window()->windowFlags().testFlag(Qt::FramelessWindowHint);
}

void TKorvex3MenuBarBitmapCreator::Layout()
{
    MenuBarMetrics m;
    m.Width = BitmapWidth;
    m.Height = BitmapHeight;
    m.LeftOffset = Design.ScaledLeftOffset();
    m.TopOffset = Design.ScaledTopOffset();
    m.LogoTopOffset = Design.ScaledLogoTopOffset();
    m.ButtonWidth = Design.ScaledButtonWidth();
    m.ButtonSpacer = Design.ScaledButtonSpacer();
    m.SystemButtonWidth = Design.ScaledSystemButtonWidth();
    m.SystemButtonDistance = Design.ScaledSystemButtonDistance();
    m.LogoAspectRatio = LogoAspectRatio;
    m.ShowSystemButtons = SystemButtonsShown();
    // CanMeasure stays false until the base bitmap exists, which gives the equal-slot fallback.
    m.CanMeasure = !BaseBitmap.isNull();

    std::vector<MenuBarItemMetrics> items;
    const QFontMetrics metrics(MakeQFont(Design.Font));
    const int count = Items ? Items->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const TKorvexPravelMenuBarItem* item = Items->Items(i);
        // Whether an item is an icon is decided by its icon name, not by whether bytes loaded.
        items.push_back({.HasIcon = !item->IconResourceName().isEmpty(),
                         .HasSubMenu = item->SubMenu() != nullptr,
                         .CaptionWidth = metrics.horizontalAdvance(item->Caption()),
                         .CaptionHeight = metrics.height()});
    }
    Geometry = LayoutMenuBar(m, items);
    // The popup points are written back so mousePressEvent can open a menu under its item.
    for (int i = 0; i < count; ++i) {
        Items->Items(i)->PopupX = Geometry.PopupX[i];
        Items->Items(i)->PopupY = Geometry.PopupY[i];
    }
}

void TKorvex3MenuBarBitmapCreator::DrawItem(int index, bool focused, bool hovered)
{
    const TKorvexPravelMenuBarItem* item = Items->Items(index);
    const EdgeRect& r = Geometry.Items[index];
    // An item with an icon name whose bytes are empty or invalid draws nothing at all.
    if (item->IconResourceName().isEmpty()) {
        DrawTextInRect(ToQRect(r), item->Caption(), Design.Font, TKorvexTextAlign::Center, TKorvexTextAlign::Center,
                       focused, hovered, true, false);
        if (item->SubMenu() != nullptr) {
            const TColor color = focused ? Design.Font.FontFocusedColor
                : hovered                ? Design.Font.FontHoveredColor
                                         : Design.LineColor;
            // On the overlay, which every render redraws, so a highlight never outlives itself.
            DrawMenuBarChevron(OverlayBitmap, Geometry.Arrows[index], ToQColor(color));
        }
        return;
    }
    QSvgRenderer icon(item->IconData());
    if (!icon.isValid())
        return;
    // The icon is drawn as a square of the rectangle's height from its top-left. Example: H = 30
    // gives a side of 20 at top 5.
    const int side = r.Bottom - r.Top;
    QPainter p(&OverlayBitmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    icon.render(&p, QRectF(r.Left, r.Top, side, side));
}

void TKorvex3MenuBarBitmapCreator::DrawHighlight(int index, bool focused)
{
    // The patch stops 2 pixels short on the right and bottom and hides the plain drawing before
    // the item is redrawn highlighted.
    const QRect shrunk = ToQRect(Geometry.Items[index]).adjusted(0, 0, -2, -2);
    FillBackground(OverlayBitmap, shrunk);
    DrawItem(index, focused, !focused);
    // Mode 1 adds a dotted outline drawn one pixel inside the patch.
    if ((focused ? Design.FocusMode : Design.HoverMode) == 1) {
        QPainter p(&OverlayBitmap);
        p.setPen(QPen(ToQColor(focused ? Design.Font.FontFocusedColor : Design.Font.FontHoveredColor), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(shrunk.adjusted(0, 0, -1, -1));
    }
}

void TKorvex3MenuBarBitmapCreator::Render(bool full)
{
    TKorvexPravelControlBitmapCreator::Render(full);
    // The window may have lost or gained its frame since the last layout.
    if (Geometry.SystemButtonsShown != SystemButtonsShown())
        Layout();
    if (full) {
        ClearBase();
        if (QSvgRenderer* logo = ShownLogo())
            DrawMenuBarLogo(BaseBitmap, Geometry.Logo, *logo);
        QPainter p(&BaseBitmap);
        p.setPen(QPen(ToQColor(Design.LineColor), 1));
        // A line in the design's line colour runs across the bottom row.
        p.drawLine(0, BitmapHeight - 1, BitmapWidth - 1, BitmapHeight - 1);
        p.end();
        // The base keeps them until the next full render.
        if (Geometry.SystemButtonsShown)
            DrawMenuBarSystemGlyphs(BaseBitmap, Geometry, Design.ScaledSystemButtonWidth(), ToQColor(Design.LineColor));
    }
    ClearOverlay();
    // The count is bounded by both sizes, so a render before relayout draws only the items already
    // laid out.
    const int count = Items ? std::min<int>(Items->Count(), static_cast<int>(Geometry.Items.size())) : 0;
    // Every item is drawn plain first, then highlights are drawn over it. Focus wins over hover
    // for the same index, and shows only while the control has focus.
    for (int i = 0; i < count; ++i)
        DrawItem(i, false, false);
    for (int i = 0; i < count; ++i) {
        const bool focused = Focused && i == Runtime.FocusedIndex;
        if (focused)
            DrawHighlight(i, true);
        else if (i == Runtime.HoveredIndex)
            DrawHighlight(i, false);
    }
    if (Design.DebugGuideLines) {
        // The guide lines go on the overlay, so they are redrawn with every render.
        QPainter p(&OverlayBitmap);
        p.setPen(QPen(QColor(0x00, 0x80, 0x00), 1));
        p.drawLine(0, 17, BitmapWidth - 1, 17);
        p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 1));
        p.drawLine(0, 27, BitmapWidth - 1, 27);
    }
}
