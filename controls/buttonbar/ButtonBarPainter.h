#pragma once

// The button bar painter: places the main items in fixed slots, the opened sub-items in rows above
// them, the jumper, the resize grip and the page-view buttons and caption; draws them into the
// painter layers and answers the bar's hit tests. The placement is a pure function of the scaled
// sizes so tables can test it without a display.

#include "controls/EdgeRect.h"
#include "controls/PainterBase.h"
#include "controls/style/StyleRecord.h"
#include "controls/buttonbar/ButtonBarItems.h"

#include <string>

#include <vector>

class QPainter;

// The scaled sizes (in pixels) and switches the placement depends on.
struct TButtonBarMetrics {
    int Width = 0;                 // W
    int Height = 0;                // H
    int ShadowHeight = 0;          // S
    int CollapsedHeight = 0;       // C
    int ExpandedHeight = 0;        // E
    int IconHeight = 0;            // I
    int IconRowHeight = 0;         // R
    int MaxHorizontalCount = 1;    // M, never below 1
    int ReferenceWidth = 0;        // the design's reference width in pixels
    int JumperWidth = 0;
    int JumperHeight = 0;
    int JumperTopOffset = 0;
    int PageViewButtonMode = 0;
    double Dpi = 96;
    bool SubMenuMultiRow = false;
    bool SubMenuSpreadSingleRowWidth = false;
};

struct TButtonBarLayout {
    EdgeRect Jumper;
    EdgeRect Grip;
    EdgeRect Close;
    EdgeRect Apply;
    EdgeRect Home;
    EdgeRect Caption;
    std::vector<EdgeRect> MainText;   // one per slot (M), whatever the number of main items
    std::vector<EdgeRect> MainIcon;
    EdgeRect SubTextTemplate;
    EdgeRect SubIconTemplate;
    std::vector<EdgeRect> SubText;    // one per opened sub-item
    std::vector<EdgeRect> SubIcon;
};

// The jumper: three short grip lines at the top centre of the visible bar.
EdgeRect ButtonBarJumperRect(const TButtonBarMetrics& m, int animationOffset);
// Places everything. SUBITEMCOUNT is the number of opened sub-items, or -1 when none are open.
TButtonBarLayout ButtonBarLayout(const TButtonBarMetrics& m, int animationOffset, int subItemCount);
// Pixels scaled from 96 dpi: N(DPI / 96 x VALUE).
int ButtonBarScaled(double dpi, double value);

// Whether (X, Y) lies in R, edges included.
inline bool ButtonBarContains(const EdgeRect& r, int x, int y)
{
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}

// The first slot whose icon-top-to-caption-bottom area holds (X, Y), edges included; -1 when none.
int ButtonBarHitSlot(const std::vector<EdgeRect>& text, const std::vector<EdgeRect>& icon, int x, int y);

// The bar state its painter needs, handed over before every render.
struct TKorvexButtonBarRuntimeSettings {
    std::int32_t AnimationOffset = 0;
    std::int32_t SelectedIndex = 0;
    std::int32_t HoverIndex = -1;
    std::int32_t OpenedIndex = -1;
    std::int32_t SelectedSubIndex = -1;
    std::int32_t HoverSubIndex = -1;
    std::int32_t FocusLevel = 0;
    bool HoverJumper = false;
    bool JumperFocused = false;
    bool ShowApply = false;
    bool ApplyFocused = false;
    bool HoverApply = false;
    bool ShowClose = false;
    bool CloseFocused = false;
    bool HoverClose = false;
    bool ShowHome = false;
    bool HomeFocused = false;
    bool HoverHome = false;
};

// The sizes of DESIGN in pixels for a bar of W x H at the screen resolution.
TButtonBarMetrics ButtonBarMetrics(const TKorvexButtonBarDesignSettings& design, int width, int height);

class TKorvex3ButtonBarBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    void SetDesignSettings(const TKorvexButtonBarDesignSettings& design);
    void SetMainItems(const TKorvexButtonBarMainItems* items) { mainItems_ = items; }
    void SetOpenedSubItems(const TKorvexButtonBarItems* items);
    const TKorvexButtonBarItems* OpenedSubItems() const { return openedSubItems_; }
    void SetRuntime(const TKorvexButtonBarRuntimeSettings& runtime, std::int32_t mode, const std::string& caption);
    void SetTexts(const std::string& apply, const std::string& close, const std::string& home);
    // Recomputes the jumper rectangle for the current animation offset.
    void UpdateJumperAndGrip();

    void Layout() override;
    void Render(bool full) override;

    int HitMainItem(int x, int y) const;
    int HitSubItem(int x, int y) const;
    bool HitClose(int x, int y) const { return ButtonBarContains(layout_.Close, x, y); }
    bool HitApply(int x, int y) const { return ButtonBarContains(layout_.Apply, x, y); }
    bool HitHome(int x, int y) const { return ButtonBarContains(layout_.Home, x, y); }
    bool HitJumper(int x, int y) const { return ButtonBarContains(layout_.Jumper, x, y); }
    bool HitGrip(int x, int y) const { return ButtonBarContains(layout_.Grip, x, y); }

    const TButtonBarLayout& Geometry() const { return layout_; }
    // Where the page caption is written, and how (its baseline is the one of "Back").
    [[nodiscard]] QRect CaptionArea() const;
    [[nodiscard]] int CaptionFlags() const;

private:
    void FitPageViewButtons();
    void DrawShadow(QPainter& p, int y);
    void DrawJumperLines(QPainter& p);
    void DrawItem(QPainter& p, const TKorvexButtonBarItem& item, const EdgeRect& text, const EdgeRect& icon,
                  bool selected, bool hovered);
    void DrawItemIcon(QPainter& p, const TKorvexButtonBarItem& item, const EdgeRect& icon, bool selected, bool hovered);
    void DrawPageViewButton(QPainter& p, const EdgeRect& b, const std::string& caption, TColor line, TColor text);
    void DrawCaptionFocus(QPainter& p, int grow);
    void DrawOverlay();
    bool Animating() const;
    int MainItemCount() const { return mainItems_ != nullptr ? mainItems_->Count() : 0; }

    TKorvexButtonBarDesignSettings design_;
    TKorvexButtonBarRuntimeSettings runtime_;
    std::int32_t mode_ = 0;
    std::string caption_;
    std::string textApply_ = "Apply", textClose_ = "Close", textHome_ = "Home";
    const TKorvexButtonBarMainItems* mainItems_ = nullptr;
    const TKorvexButtonBarItems* openedSubItems_ = nullptr;
    TButtonBarLayout layout_;
};
