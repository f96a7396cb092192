#pragma once

// Rows and hit test of the link panel: one row per shown link, hidden links take no row.

#include "controls/EdgeRect.h"
#include "controls/PainterBase.h"
#include "controls/style/StyleRecord.h"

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

class TKorvexPravelMenuBarItemList;

struct TKorvex3LinkPanelRuntimeSettings {
    int FocusIndex = -1;
    int HoverIndex = -1;
};

// Draws each shown link as one line of text on the base layer; the hovered (or focused) link is
// written again on the overlay in its highlight colour over a patch of the panel's colour.
class TKorvex3LinkPanelBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    void SetDesignSettings(const TKorvex3LinkPanelDesignSettings& design);
    void SetRuntimeSettings(const TKorvex3LinkPanelRuntimeSettings& runtime) { Runtime = runtime; }
    void Layout() override;
    void Render(bool full) override;
    [[nodiscard]] int HitTest(int x, int y) const;

    TKorvex3LinkPanelDesignSettings Design;
    TKorvex3LinkPanelRuntimeSettings Runtime;
    const TKorvexPravelMenuBarItemList* Items = nullptr; // the panel's, not owned
    std::vector<EdgeRect> Rects;
};
