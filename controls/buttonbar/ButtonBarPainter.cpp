/*
 * Turns the bar's design into scaled pixel sizes, places every part of the bar from those sizes
 * with pure functions, and paints it in two layers. The bitmap creator keeps the design, the
 * runtime state, the mode, the page caption and pointers to item collections it does not own.
 * Layout recomputes the stored rectangles when the design or the opened sub-items change. Render
 * narrows the page-view buttons to their captions, paints the base layer and then the hover and
 * focus marks, and the hit tests read the same rectangles.
 */
#include "controls/buttonbar/ButtonBarPainter.h"

#include "controls/buttonbar/ButtonBar.h"
#include "controls/IconCache.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// For example, at 144 dpi a value of 40 becomes N(60).
int ButtonBarScaled(double dpi, double value) { return N(dpi / 96.0 * value); }

EdgeRect ButtonBarJumperRect(const TButtonBarMetrics& m, int animationOffset)
{
    // The jumper sits JumperTopOffset below the shadow and moves down with the animation offset;
    // with Width 300 and JumperWidth 40 it spans 130 to 170.
    const int top = animationOffset + m.ShadowHeight + m.JumperTopOffset;
    const int left = (m.Width - m.JumperWidth) / 2;
    return {left, top, left + m.JumperWidth, top + m.JumperHeight + 1};
}

namespace {

// Close at the right, then Apply and Home to its left, each GAP apart, all WIDTH wide.
void PlacePageViewButtons(TButtonBarLayout& l, int closeRight, int width, int gap, int top, int bottom)
{
    // Each rectangle ends GAP left of the next: with closeRight 500, width 25 and gap 12, Close
    // spans 475..500, Apply 438..463 and Home 401..426.
    l.Close = {closeRight - width, top, closeRight, bottom};
    l.Apply = {l.Close.Left - gap - width, top, l.Close.Left - gap, bottom};
    l.Home = {l.Apply.Left - gap - width, top, l.Apply.Left - gap, bottom};
}

void PlaceSubItems(const TButtonBarMetrics& m, int x0, int count, TButtonBarLayout& l)
{
    // Sub-item captions end E above the bottom and are as high as the visible collapsed bar, icons
    // right above: with H 200, E 80, C 60, S 10 and I 32, captions span 70..120 and icons 38..70.
    const int textBottom = m.Height - m.ExpandedHeight;
    l.SubTextTemplate = {0, textBottom - (m.CollapsedHeight - m.ShadowHeight), 0, textBottom};
    l.SubIconTemplate = {0, l.SubTextTemplate.Top - m.IconHeight, 0, l.SubTextTemplate.Top};
    const int M = std::max(1, m.MaxHorizontalCount);
    // Fixed columns of ReferenceWidth / M are used when rows are on and the items overflow one row
    // or spreading is off; otherwise the items share the width. With 600 and M 6, three items get
    // 200 each when spread, 100 when not.
    const bool perMaxCount = m.SubMenuMultiRow && (count > M || !m.SubMenuSpreadSingleRowWidth);
    // An opened item without sub-items would divide by zero; it places nothing anyway.
    const int ws = m.ReferenceWidth / (perMaxCount ? M : std::max(1, count));
    for (int j = 0; j < count; ++j) {
        // With rows, item J goes to column J mod M and rises J / M rows: for M 4, item 5 sits in
        // column 1, one IconRowHeight up.
        const int column = m.SubMenuMultiRow ? j % M : j;
        const int rise = m.SubMenuMultiRow ? (j / M) * m.IconRowHeight : 0;
        const int x = x0 + column * ws;
        const int xi = x + (ws - m.IconHeight) / 2;
        l.SubText.push_back({x, l.SubTextTemplate.Top - rise, x + ws, l.SubTextTemplate.Bottom - rise});
        l.SubIcon.push_back({xi, l.SubIconTemplate.Top - rise, xi + m.IconHeight, l.SubIconTemplate.Bottom - rise});
    }
}

} // namespace

TButtonBarLayout ButtonBarLayout(const TButtonBarMetrics& m, int animationOffset, int subItemCount)
{
    TButtonBarLayout l;
    const int W = m.Width;
    const int H = m.Height;
    const int S = m.ShadowHeight;
    l.Jumper = ButtonBarJumperRect(m, animationOffset);
    l.Grip = {0, H - 8, W, H};

    // Page view: squares as high as half the visible collapsed bar, or fixed-width text buttons.
    const int visible = m.CollapsedHeight - S;
    // The squares are centred in the visible band below the shadow: for a visible height of 50,
    // side is 25 and gap 12, spanning S + 12 to S + 37.
    const int side = (visible + 1) / 2;
    const int gap = (visible - side) / 2;
    // Text-button modes 3 and 4 start from 100-pixel buttons 40 pixels in from the right, both
    // scaled; Render later narrows them to their captions.
    if (m.PageViewButtonMode == 3 || m.PageViewButtonMode == 4)
        PlacePageViewButtons(l, W - ButtonBarScaled(m.Dpi, 40), ButtonBarScaled(m.Dpi, 100), gap,
                             gap + S, gap + S + side);
    else
        PlacePageViewButtons(l, W - gap, side, gap, gap + S, gap + S + side);
    // The page caption runs from 40 scaled pixels in to Close's left edge, between 42 and 13
    // scaled pixels above the bottom.
    l.Caption = {ButtonBarScaled(m.Dpi, 40), H - ButtonBarScaled(m.Dpi, 42), l.Close.Left,
                 H - ButtonBarScaled(m.Dpi, 13)};

    // Main row: M fixed slots centred on the reference width, squeezed when the bar is narrower.
    const int M = std::max(1, m.MaxHorizontalCount);
    const int rowTop = H - m.CollapsedHeight + S;
    // With ReferenceWidth 600 and M 6, an 800-wide bar gets x0 100 and slots of 100; a 400-wide
    // one gets x0 0 and slots of N(66.67).
    int wd = m.ReferenceWidth / M;
    int x0 = (W - m.ReferenceWidth) / 2;
    if (W < M * wd) {
        x0 = 0;
        wd = N(static_cast<double>(W) / M);
    }
    for (int k = 0; k < M; ++k) {
        const int xi = x0 + k * wd + (wd - m.IconHeight) / 2;
        l.MainText.push_back({x0 + k * wd, rowTop, x0 + (k + 1) * wd, H});
        l.MainIcon.push_back({xi, rowTop - m.IconHeight, xi + m.IconHeight, rowTop});
    }
    // With -1 the sub-item lists stay empty and the templates keep their defaults; with 0 only the
    // templates are set.
    if (subItemCount >= 0)
        PlaceSubItems(m, x0, subItemCount, l);
    return l;
}

int ButtonBarHitSlot(const std::vector<EdgeRect>& text, const std::vector<EdgeRect>& icon, int x, int y)
{
    // Only pairs present in both lists are tried; the width comes from the caption rectangle, so
    // the space between icon and caption also counts.
    const std::size_t n = std::min(text.size(), icon.size());
    for (std::size_t i = 0; i < n; ++i) {
        const EdgeRect area{text[i].Left, icon[i].Top, text[i].Right, text[i].Bottom};
        if (ButtonBarContains(area, x, y))
            return static_cast<int>(i);
    }
    return -1;
}

// ---- painter ----------------------------------------------------------------------------------

TButtonBarMetrics ButtonBarMetrics(const TKorvexButtonBarDesignSettings& design, int width, int height)
{
    TButtonBarMetrics m;
    m.Width = width;
    m.Height = height;
    m.ShadowHeight = design.ScaledShadowHeight();
    m.CollapsedHeight = design.ScaledCollapsedBarHeight();
    m.ExpandedHeight = design.ScaledExpandedBarHeight();
    m.IconHeight = design.ScaledIconHeight();
    m.IconRowHeight = design.ScaledIconRowHeight();
    // The reference width is scaled by the screen's vertical resolution over 96.
    m.MaxHorizontalCount = std::max(1, design.IconMaxHorizontalCount);
    m.Dpi = ScreenDpiY();
    m.ReferenceWidth = N(m.Dpi * design.ReferenceWidth / 96);
    m.JumperWidth = design.ScaledJumperWidth();
    m.JumperHeight = design.ScaledJumperHeight();
    m.JumperTopOffset = design.ScaledJumperTopOffset();
    m.PageViewButtonMode = design.PageViewButtonMode;
    m.SubMenuMultiRow = design.SubMenuMultiRow;
    m.SubMenuSpreadSingleRowWidth = design.SubMenuSpreadSingleRowWidth;
    return m;
}

namespace {

QColor Colour(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// EdgeRect edges are pixels; a one-pixel line through their centres outlines them exactly.
QRectF OutlineRect(const EdgeRect& r, int grow)
{
    // GROW widens the outline on each side: r 10..20 with grow 2 gives a rectangle from 8.5 with
    // side 14.
    return {r.Left - grow + 0.5, r.Top - grow + 0.5, double(r.Right - r.Left + 2 * grow), double(r.Bottom - r.Top + 2 * grow)};
}

// EdgeRect's right and bottom become QRect's last pixel, so the QRect is exactly Right - Left
// wide.
QRect Area(const EdgeRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

void Outline(QPainter& p, const EdgeRect& r, int grow, TColor c)
{
    p.setPen(QPen(Colour(c), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(OutlineRect(r, grow));
}

QFont BarFont(const TKorvexFontDesignSettings& f, std::int32_t style = 0) { return MakeQFont(f, style); }

} // namespace

void TKorvex3ButtonBarBitmapCreator::SetDesignSettings(const TKorvexButtonBarDesignSettings& design)
{
    // Every rectangle depends on the design, so the placement is redone at once.
    design_ = design;
    Layout();
}

void TKorvex3ButtonBarBitmapCreator::SetOpenedSubItems(const TKorvexButtonBarItems* items)
{
    if (items == openedSubItems_)
        return;
    openedSubItems_ = items;
    Layout();
}

void TKorvex3ButtonBarBitmapCreator::SetRuntime(const TKorvexButtonBarRuntimeSettings& runtime, std::int32_t mode,
                                                const std::string& caption)
{
    // Nothing is relaid out here, so a new animation offset moves the jumper only after
    // UpdateJumperAndGrip or Layout.
    runtime_ = runtime;
    mode_ = mode;
    caption_ = caption;
}

void TKorvex3ButtonBarBitmapCreator::SetTexts(const std::string& apply, const std::string& close, const std::string& home)
{
    textApply_ = apply;
    textClose_ = close;
    textHome_ = home;
}

void TKorvex3ButtonBarBitmapCreator::UpdateJumperAndGrip()
{
    // Only the jumper is refreshed; every other rectangle stays as the last Layout left it.
    layout_.Jumper = ButtonBarJumperRect(ButtonBarMetrics(design_, BitmapWidth, BitmapHeight), runtime_.AnimationOffset);
}

void TKorvex3ButtonBarBitmapCreator::Layout()
{
    const int subCount = openedSubItems_ != nullptr ? openedSubItems_->Count() : -1;
    layout_ = ButtonBarLayout(ButtonBarMetrics(design_, BitmapWidth, BitmapHeight), runtime_.AnimationOffset, subCount);
}

int TKorvex3ButtonBarBitmapCreator::HitMainItem(int x, int y) const
{
    return ButtonBarHitSlot(layout_.MainText, layout_.MainIcon, x, y);
}

int TKorvex3ButtonBarBitmapCreator::HitSubItem(int x, int y) const
{
    return ButtonBarHitSlot(layout_.SubText, layout_.SubIcon, x, y);
}

bool TKorvex3ButtonBarBitmapCreator::Animating() const { return runtime_.AnimationOffset != 0; }

void TKorvex3ButtonBarBitmapCreator::FitPageViewButtons()
{
    // The measured widths are scaled once more by dpi / 96, as the bar has always done: at
    // 144 dpi the buttons come out half as wide again as their captions.
    const QFontMetrics metrics(BarFont(design_.Font));
    const double dpi = ScreenDpiY();
    auto width = [&](const std::string& text) {
        return ButtonBarScaled(dpi, metrics.horizontalAdvance(QString::fromStdString(text)));
    };
    const int gap = ButtonBarScaled(dpi, 40);
    // Close keeps its right edge; each left edge is the right edge minus the measured caption
    // width, and the next button ends 40 scaled pixels further left. Tops and bottoms stay as
    // placed.
    layout_.Close.Left = layout_.Close.Right - width(textClose_);
    layout_.Apply.Right = layout_.Close.Left - gap;
    layout_.Apply.Left = layout_.Apply.Right - width(textApply_);
    layout_.Home.Right = layout_.Apply.Left - gap;
    layout_.Home.Left = layout_.Home.Right - width(textHome_);
}

void TKorvex3ButtonBarBitmapCreator::DrawShadow(QPainter& p, int y)
{
    // The shadow fades from transparent at Y to ShadowAlpha at Y + S, and its last row is
    // overdrawn by a one-pixel UpperLineColor line.
    const int S = design_.ScaledShadowHeight();
    const QColor base = Colour(design_.ShadowColor);
    QColor bottom = base;
    bottom.setAlpha(design_.ShadowAlpha());
    QColor top = base;
    top.setAlpha(0);
    QLinearGradient gradient(0, y, 0, y + S);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(QRect(0, y, BitmapWidth, S), gradient);
    p.fillRect(QRect(0, y + S - 1, BitmapWidth, 1), Colour(design_.UpperLineColor));
}

void TKorvex3ButtonBarBitmapCreator::DrawJumperLines(QPainter& p)
{
    // Without main items there is nothing to expand, so no jumper lines; the lines are 3 pixels
    // apart, offset half a pixel to fill single rows.
    if (MainItemCount() == 0)
        return;
    p.setPen(QPen(Colour(design_.JumperColor), 1));
    const EdgeRect& j = layout_.Jumper;
    for (int k = 0; k < design_.JumperLineCount; ++k)
        p.drawLine(QPointF(j.Left, j.Top + 3 * k + 0.5), QPointF(j.Right, j.Top + 3 * k + 0.5));
}

void TKorvex3ButtonBarBitmapCreator::DrawItem(QPainter& p, const TKorvexButtonBarItem& item, const EdgeRect& text,
                                              const EdgeRect& icon, bool selected, bool hovered)
{
    const bool rest = !Animating();
    // Inset 3 pixels at the sides and 5 at the bottom. At rest, collapsed and page-view bars push
    // caption and frame 5 pixels down; while animating neither moves.
    EdgeRect frame{text.Left + 3, text.Top, text.Right - 3, text.Bottom - 5};
    int captionTop = frame.Top;
    if (rest && (mode_ == kButtonBarCollapsed || mode_ == kButtonBarPageView))
        captionTop = frame.Top = text.Top + 5;
    else if (rest)
        frame.Top = icon.Top - 3;   // the focus frame takes in the icon; the caption stays below it
    const auto& f = design_.Font;
    TColor colour = f.FontColor;
    std::int32_t style = 0;
    // Selection wins over hover; either changes colour and font style, and draws an outline only
    // in mode 2.
    if (selected) {
        colour = f.FontFocusedColor;
        style = f.FontFocusedStyle;
        if (design_.FocusMode == 2)
            Outline(p, frame, 0, design_.FocusColor);
    } else if (hovered) {
        colour = f.FontHoveredColor;
        style = f.FontHoveredStyle;
        if (design_.HoverMode == 2)
            Outline(p, frame, 0, design_.HoverColor);
    }
    p.setFont(BarFont(f, style));
    p.setPen(Colour(colour));
    const EdgeRect caption{frame.Left, captionTop, frame.Right, frame.Bottom};
    // The clip is saved and restored so it does not reach the icon drawn next.
    p.save();
    p.setClipRect(Area(caption));
    p.drawText(Area(caption), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(item.Caption));
    p.restore();
    DrawItemIcon(p, item, icon, selected, hovered);
}

void TKorvex3ButtonBarBitmapCreator::DrawItemIcon(QPainter& p, const TKorvexButtonBarItem& item, const EdgeRect& icon,
                                                  bool selected, bool hovered)
{
    // Numbers outside the known icons, and siNone, draw nothing.
    if (!IsKorvexPravelIcon(item.Icon) || item.Icon == siNone)
        return;
    const auto id = static_cast<TKorvexPravelIcon>(item.Icon);
    // The picture keeps the icon's own proportions, as high as the slot's icon square and
    // centred on it.
    double aspect = 1.0;
    // Without an SVG the icon stays square; a zero-height view box gives width 0 and no drawing. A
    // 48 x 32 box in a 32-high slot gives a 48-wide picture.
    if (QSvgRenderer* svg = IconCache().GetSVG(id)) {
        const QRectF box = svg->viewBoxF();
        aspect = box.height() > 0 ? box.width() / box.height() : 0.0;
    }
    const int height = icon.Bottom - icon.Top;
    const int width = N(height * aspect);
    if (width <= 0 || height <= 0)
        return;
    // Nothing shows above the bar's visible top: icons of a collapsed bar stay hidden and those of
    // an animating bar slide in from under the shadow. A wholly hidden icon is not even read, so
    // a window that opens with its bar collapsed loads no icon picture before its first frame.
    const int visibleTop = runtime_.AnimationOffset + design_.ScaledShadowHeight();
    if (icon.Top + height <= visibleTop)
        return;
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    IconCache().DrawIcon(id, picture, picture.rect());
    const int left = icon.Left + (icon.Right - icon.Left - width) / 2;
    // Rows above the visible top are cleared in the picture: with visibleTop 20 and icon.Top 12
    // the first 8 rows become transparent.
    if (icon.Top < visibleTop) {
        QPainter clear(&picture);
        clear.setCompositionMode(QPainter::CompositionMode_Clear);
        clear.fillRect(QRect(0, 0, width, visibleTop - icon.Top), Qt::transparent);
    }
    if (selected)
        Colorize(picture, design_.FocusColor);
    else if (hovered)
        Colorize(picture, design_.HoverColor);
    p.drawImage(QRect(left, icon.Top, width, height), picture);
}

void TKorvex3ButtonBarBitmapCreator::DrawPageViewButton(QPainter& p, const EdgeRect& b, const std::string& caption,
                                                        TColor line, TColor text)
{
    p.setPen(QPen(Colour(line), 1));
    p.setBrush(Qt::NoBrush);
    // Corners are shifted half a pixel so one-pixel lines fall on whole pixels.
    const QPointF tl(b.Left + 0.5, b.Top + 0.5), tr(b.Right + 0.5, b.Top + 0.5), bl(b.Left + 0.5, b.Bottom + 0.5), br(b.Right + 0.5, b.Bottom + 0.5);
    const QPointF midLeft(b.Left + 0.5, (b.Top + b.Bottom) / 2 + 0.5);
    // Mode 0 draws a cross, modes 1 and 2 a left-pointing chevron, mode 2 adding the right edge;
    // mode 4 fills a 6-pixel-larger background, then writes the caption as mode 3 does.
    switch (design_.PageViewButtonMode) {
    case 0:
        p.drawLine(tl, br);
        p.drawLine(tr, bl);
        break;
    case 1:
    case 2:
        p.drawLine(tr, midLeft);
        p.drawLine(midLeft, br);
        if (design_.PageViewButtonMode == 2)
            p.drawLine(tr, br);
        break;
    case 4:
        if (design_.PageViewButtonColor != clNone)
            p.fillRect(QRect(QPoint(b.Left - 6, b.Top - 6), QPoint(b.Right + 5, b.Bottom + 5)), Colour(design_.PageViewButtonColor));
        [[fallthrough]];
    case 3:
        p.setFont(BarFont(design_.Font));
        p.setPen(Colour(text));
        p.drawText(QRect(QPoint(b.Left, b.Top), QPoint(b.Right - 1, b.Bottom - 1)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(caption));
        break;
    default:
        break;
    }
}

// Beside text buttons the page caption stands on their line, top-aligned in the same font as
// they are, so both share one baseline; beside the drawn squares it is centred in its area.
QRect TKorvex3ButtonBarBitmapCreator::CaptionArea() const
{
    // In text-button modes the caption keeps its horizontal span but takes Close's top and bottom.
    if (design_.PageViewButtonMode != 3 && design_.PageViewButtonMode != 4)
        return Area(layout_.Caption);
    const EdgeRect& line = layout_.Close;
    return QRect(QPoint(layout_.Caption.Left, line.Top), QPoint(layout_.Caption.Right - 1, line.Bottom - 1));
}

int TKorvex3ButtonBarBitmapCreator::CaptionFlags() const
{
    const bool textButtons = design_.PageViewButtonMode == 3 || design_.PageViewButtonMode == 4;
    return int(Qt::AlignLeft | (textButtons ? Qt::AlignTop : Qt::AlignVCenter)) | Qt::TextSingleLine;
}

// A page view with nothing to press (no Back, no jumper) still takes the focus by Tab: its caption
// then shows it the way the buttons beside it do.
void TKorvex3ButtonBarBitmapCreator::DrawCaptionFocus(QPainter& p, int grow)
{
    // Mode 1 rewrites the caption in the focus colour over the base text; mode 2 outlines the
    // text's measured bounds, widened by GROW.
    const bool buttonFocused = runtime_.JumperFocused || runtime_.CloseFocused || runtime_.ApplyFocused || runtime_.HomeFocused;
    if (!Focused || buttonFocused || caption_.empty())
        return;
    const QString caption = QString::fromStdString(caption_);
    if (design_.FocusMode == 1) {
        p.setFont(BarFont(design_.Font));
        p.setPen(Colour(design_.FocusColor));
        p.drawText(CaptionArea(), CaptionFlags(), caption);
    } else if (design_.FocusMode == 2) {
        const QRect text = QFontMetrics(BarFont(design_.Font)).boundingRect(CaptionArea(), CaptionFlags(), caption);
        Outline(p, EdgeRect{text.left(), text.top(), text.right() + 1, text.bottom() + 1}, grow, design_.FocusColor);
    }
}

void TKorvex3ButtonBarBitmapCreator::DrawOverlay()
{
    QPainter p(&OverlayBitmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int grow = design_.FocusDistancePixels;
    // The jumper is marked only with main items and outside a page view that cannot expand; hover
    // wins over focus.
    if (MainItemCount() > 0 && !(mode_ == kButtonBarPageView && !design_.PageViewExpandable)) {
        if (Hovered && runtime_.HoverJumper)
            Outline(p, layout_.Jumper, grow, design_.HoverColor);
        else if (Focused && runtime_.JumperFocused)
            Outline(p, layout_.Jumper, grow, design_.FocusColor);
    }
    if (mode_ != kButtonBarPageView)
        return;
    DrawCaptionFocus(p, grow);
    struct Button {
        bool shown, hover, focus;
        const EdgeRect& rect;
        const std::string& caption;
    };
    const Button buttons[] = {
        {runtime_.ShowClose, runtime_.HoverClose, runtime_.CloseFocused, layout_.Close, textClose_},
        {runtime_.ShowApply, runtime_.HoverApply, runtime_.ApplyFocused, layout_.Apply, textApply_},
        {runtime_.ShowHome, runtime_.HoverHome, runtime_.HomeFocused, layout_.Home, textHome_},
    };
    for (const Button& b : buttons) {
        if (!b.shown)
            continue;
        std::int32_t mode = 0;
        TColor colour = 0;
        // Hover wins over focus; a button with neither keeps mode 0 and no mark. Mode 1 redraws
        // lines and caption in the mark's colour; mode 2 outlines it.
        if (Hovered && b.hover) {
            mode = design_.HoverMode;
            colour = design_.HoverColor;
        } else if (Focused && b.focus) {
            mode = design_.FocusMode;
            colour = design_.FocusColor;
        }
        if (mode == 1)
            DrawPageViewButton(p, b.rect, b.caption, colour, colour);
        else if (mode == 2)
            Outline(p, b.rect, grow, colour);
    }
}

void TKorvex3ButtonBarBitmapCreator::Render(bool full)
{
    // The base class runs first; a zero-sized bitmap then stops all drawing.
    TKorvexPravelControlBitmapCreator::Render(full);
    if (BitmapWidth == 0 || BitmapHeight == 0)
        return;
    // Buttons are narrowed before drawing, so drawing and later hit tests use the fitted widths.
    FitPageViewButtons();
    ClearBase();
    {
        QPainter p(&BaseBitmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        DrawShadow(p, runtime_.AnimationOffset);
        if (mode_ == kButtonBarPageView) {
            if (design_.PageViewExpandable)
                DrawJumperLines(p);
            if (runtime_.ShowClose)
                DrawPageViewButton(p, layout_.Close, textClose_, design_.JumperColor, design_.Font.FontColor);
            if (runtime_.ShowApply)
                DrawPageViewButton(p, layout_.Apply, textApply_, design_.JumperColor, design_.Font.FontColor);
            if (runtime_.ShowHome)
                DrawPageViewButton(p, layout_.Home, textHome_, design_.JumperColor, design_.Font.FontColor);
            p.setFont(BarFont(design_.Font));
            p.setPen(Colour(design_.PageViewTextColor));
            p.drawText(CaptionArea(), CaptionFlags(), QString::fromStdString(caption_));
        } else {
            // Main items beyond the M slots are not drawn; slots without an item stay blank.
            const int slotCount = std::min<int>(MainItemCount(), static_cast<int>(layout_.MainText.size()));
            for (int i = 0; i < slotCount; ++i)
                DrawItem(p, *mainItems_->Items(i), layout_.MainText[i], layout_.MainIcon[i],
                         Focused && runtime_.SelectedIndex == i, runtime_.HoverIndex == i);
            if (mode_ == kButtonBarSubItems && openedSubItems_ != nullptr) {
                DrawShadow(p, layout_.SubTextTemplate.Bottom);
                const int subs = std::min<int>(openedSubItems_->Count(), static_cast<int>(layout_.SubText.size()));
                for (int j = 0; j < subs; ++j)
                    DrawItem(p, *openedSubItems_->Items(j), layout_.SubText[j], layout_.SubIcon[j],
                             Focused && runtime_.SelectedSubIndex == j, runtime_.HoverSubIndex == j);
            }
            // The jumper shows when the bar is open or still sliding, not on a collapsed bar at
            // rest.
            if (mode_ == kButtonBarExpanded || mode_ == kButtonBarSubItems || runtime_.AnimationOffset > 0)
                DrawJumperLines(p);
        }
    }
    ClearOverlay();
    DrawOverlay();
}
