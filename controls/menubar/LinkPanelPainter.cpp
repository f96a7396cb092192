/*
 * Lays out the link panel's rows, finds the link under a point, and paints the links onto a base
 * layer and an overlay. Layout turns each item's action visibility into a flag, and
 * LayoutLinkPanel stacks the shown links one row each from the top. Rects are only as current as
 * the last Layout, which runs on SetDesignSettings and on each full render. A full render redraws
 * every shown caption on the base, and each render clears the overlay and redraws only the hovered
 * or focused link.
 */
#include "controls/menubar/LinkPanelPainter.h"

#include <QAction>

#include "controls/menubar/MenuBarItems.h"

int LinkPanelHeight(int linkCount, int linkHeight, int linkWidth)
{
    // Hidden links count too, so the height does not change when a link hides. Example: 4 links of
    // height 20 and width 30 give 80 + 10 + 30 = 120.
    return linkCount * linkHeight + linkHeight / 2 + linkWidth;
}

std::vector<EdgeRect> LayoutLinkPanel(const std::vector<bool>& visible, int width, int linkHeight)
{
    std::vector<EdgeRect> rects(visible.size());
    // Only shown links advance the row, so a hidden link leaves no gap. Example: visible {true,
    // false, true} at height 20 gives rows at 0 and 20, and index 1 keeps the vector's default
    // rectangle.
    int row = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (!visible[i])
            continue;
        rects[i] = {0, row * linkHeight, width, row * linkHeight + linkHeight};
        ++row;
    }
    return rects;
}

int LinkPanelHitTest(const std::vector<EdgeRect>& rects, int linkCount, int x, int y)
{
    if (static_cast<int>(rects.size()) != linkCount)
        return -1;
    int hit = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const EdgeRect& r = rects[i];
        // There is no break, so the last matching rectangle wins. The right and bottom edges are
        // excluded, so y = 20 between rows 0–20 and 20–40 goes to the lower row.
        if (!IsHiddenLinkRect(r) && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            hit = static_cast<int>(i);
    }
    return hit;
}

void TKorvex3LinkPanelBitmapCreator::SetDesignSettings(const TKorvex3LinkPanelDesignSettings& design)
{
    Design = design;
    Layout();
}

void TKorvex3LinkPanelBitmapCreator::Layout()
{
    std::vector<bool> visible;
    // Without an item list the layout is empty. An item with no action counts as shown.
    const int count = Items ? Items->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const QAction* action = Items->Items(i)->Action();
        visible.push_back(action == nullptr || action->isVisible());
    }
    Rects = LayoutLinkPanel(visible, BitmapWidth, Design.ScaledLinkHeight());
}

int TKorvex3LinkPanelBitmapCreator::HitTest(int x, int y) const
{
    return LinkPanelHitTest(Rects, Items ? Items->Count() : 0, x, y);
}

void TKorvex3LinkPanelBitmapCreator::Render(bool full)
{
    TKorvexPravelControlBitmapCreator::Render(full);
    if (full) {
        // Links added or hidden since the last layout take their rows now.
        Layout();
        ClearBase();
        // Shown captions go on the base layer and stay there until the next full render.
        for (std::size_t i = 0; i < Rects.size(); ++i) {
            if (IsHiddenLinkRect(Rects[i]))
                continue;
            DrawTextInRect(ToQRect(Rects[i]), Items->Items(static_cast<int>(i))->Caption(), Design.Font,
                           TKorvexTextAlign::Start, TKorvexTextAlign::Center, false, false, false, false);
        }
    }
    ClearOverlay();
    // If the item count changed since the last layout and this is not a full render, the overlay
    // stays blank rather than indexing past Rects.
    if (!Items || static_cast<int>(Rects.size()) != Items->Count())
        return;
    for (std::size_t i = 0; i < Rects.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool hovered = index == Runtime.HoverIndex;
        // Focus is highlighted only while the control has focus. A link that is both focused and
        // hovered is drawn in the focused style only.
        const bool focused = Focused && index == Runtime.FocusIndex;
        if (IsHiddenLinkRect(Rects[i]) || (!hovered && !focused))
            continue;
        const QRect r = ToQRect(Rects[i]);
        // The patch stops 2 pixels short on the right and bottom. It covers the base-layer text
        // before the highlighted caption is written over it.
        FillBackground(OverlayBitmap, r.adjusted(0, 0, -2, -2));
        DrawTextInRect(r, Items->Items(index)->Caption(), Design.Font, TKorvexTextAlign::Start,
                       TKorvexTextAlign::Center, focused, hovered && !focused, false, false);
    }
}
