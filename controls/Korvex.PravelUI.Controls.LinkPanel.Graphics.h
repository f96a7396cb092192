#pragma once

// Rows and hit test of the link panel: one row per shown link, hidden links take no row.

#include "controls/EdgeRect.h"

#include <vector>

// Hidden links get an empty rectangle.
[[nodiscard]] inline bool IsHiddenLinkRect(const EdgeRect& r)
{
    return r.Top == r.Bottom;
}

// Room for every link, hidden or not, then half a link and LinkWidth pixels below.
[[nodiscard]] int LinkPanelHeight(int linkCount, int linkHeight, int linkWidth);

// One rectangle per link in list order; VISIBLE says which links are shown.
[[nodiscard]] std::vector<EdgeRect> LayoutLinkPanel(const std::vector<bool>& visible, int width,
                                                         int linkHeight);

// The link under (x, y), or -1. Rectangles hold their left and top edges only; where several hold
// the point the last one wins. Rectangles that do not match the link count hit nothing.
[[nodiscard]] int LinkPanelHitTest(const std::vector<EdgeRect>& rects, int linkCount, int x, int y);
