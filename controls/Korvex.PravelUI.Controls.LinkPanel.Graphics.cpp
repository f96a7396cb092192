/*
 * Places one row per shown link from the top down, skips hidden links, and hit-tests points
 * against those rows, while the panel height reserves room for every link.
 */
#include "controls/Korvex.PravelUI.Controls.LinkPanel.Graphics.h"

int LinkPanelHeight(int linkCount, int linkHeight, int linkWidth)
{
    // For example, 4 links of 20 with a width of 3 give 80 + 10 + 3 = 93.
    return linkCount * linkHeight + linkHeight / 2 + linkWidth;
}

std::vector<EdgeRect> LayoutLinkPanel(const std::vector<bool>& visible, int width, int linkHeight)
{
    std::vector<EdgeRect> rects(visible.size());
    int row = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (!visible[i])
            continue;
        // The row counts only shown links: when the second link is hidden, the third starts at
        // linkHeight.
        rects[i] = {0, row * linkHeight, width, row * linkHeight + linkHeight};
        ++row;
    }
    return rects;
}

int LinkPanelHitTest(const std::vector<EdgeRect>& rects, int linkCount, int x, int y)
{
    // A stale layout after links were added or removed returns -1 rather than an index that might
    // be wrong.
    if (static_cast<int>(rects.size()) != linkCount)
        return -1;
    int hit = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const EdgeRect& r = rects[i];
        if (!IsHiddenLinkRect(r) && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            hit = static_cast<int>(i);
    }
    return hit;
}
