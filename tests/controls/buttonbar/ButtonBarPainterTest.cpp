#include "controls/buttonbar/ButtonBarPainter.h"
#include "controls/buttonbar/ButtonBar.h"
#include "controls/IconNames.h"
#include "controls/ScreenDpi.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <Qt>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <ostream>

void PrintTo(const EdgeRect& r, std::ostream* os) { *os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")"; }

namespace {

// The default design's sizes at 96 dpi: shadow 10, collapsed 52, expanded 161, icon 69, icon
// row 131, six slots over 880 px, jumper 30 x 9 at 16, text buttons.
TButtonBarMetrics Metrics96(int width, int height)
{
    TButtonBarMetrics m;
    m.Width = width;
    m.Height = height;
    m.ShadowHeight = 10;
    m.CollapsedHeight = 52;
    m.ExpandedHeight = 161;
    m.IconHeight = 69;
    m.IconRowHeight = 131;
    m.MaxHorizontalCount = 6;
    m.ReferenceWidth = 880;
    m.JumperWidth = 30;
    m.JumperHeight = 9;
    m.JumperTopOffset = 16;
    m.PageViewButtonMode = 3;
    m.Dpi = 96;
    m.SubMenuMultiRow = true;
    m.SubMenuSpreadSingleRowWidth = true;
    return m;
}

TEST(ButtonBarLayoutTest, CollapsedBarAt96Dpi)
{
    const TButtonBarLayout l = ButtonBarLayout(Metrics96(880, 52), 0, -1);
    EXPECT_EQ(l.Grip, (EdgeRect{0, 44, 880, 52}));
    EXPECT_EQ(l.Jumper, (EdgeRect{425, 26, 455, 36}));
    // Text buttons 100 wide, 40 from the right edge, 10 apart, in the visible 42 px.
    EXPECT_EQ(l.Close, (EdgeRect{740, 20, 840, 41}));
    EXPECT_EQ(l.Apply, (EdgeRect{630, 20, 730, 41}));
    EXPECT_EQ(l.Home, (EdgeRect{520, 20, 620, 41}));
    EXPECT_EQ(l.Caption, (EdgeRect{40, 10, 740, 39}));
    ASSERT_EQ(l.MainText.size(), 6u);
    EXPECT_EQ(l.MainText[0], (EdgeRect{0, 10, 146, 52}));
    EXPECT_EQ(l.MainText[5], (EdgeRect{730, 10, 876, 52}));
    EXPECT_EQ(l.MainIcon[1], (EdgeRect{184, -59, 253, 10}));
    EXPECT_TRUE(l.SubText.empty());
}

TEST(ButtonBarLayoutTest, SquarePageViewButtonsSitAtTheRightEdge)
{
    TButtonBarMetrics m = Metrics96(880, 52);
    m.PageViewButtonMode = 1;
    const TButtonBarLayout l = ButtonBarLayout(m, 0, -1);
    EXPECT_EQ(l.Close, (EdgeRect{849, 20, 870, 41}));
    EXPECT_EQ(l.Apply, (EdgeRect{818, 20, 839, 41}));
    EXPECT_EQ(l.Home, (EdgeRect{787, 20, 808, 41}));
}

TEST(ButtonBarLayoutTest, PageViewButtonsScaleAt144Dpi)
{
    // 144 dpi: shadow 15, collapsed 78; visible 63, squares 32, gap 15.
    TButtonBarMetrics m = Metrics96(1320, 78);
    m.Dpi = 144;
    m.ShadowHeight = 15;
    m.CollapsedHeight = 78;
    const TButtonBarLayout l = ButtonBarLayout(m, 0, -1);
    EXPECT_EQ(l.Close, (EdgeRect{1110, 30, 1260, 62}));
    EXPECT_EQ(l.Caption, (EdgeRect{60, 15, 1110, 58}));
    EXPECT_EQ(l.Grip, (EdgeRect{0, 70, 1320, 78}));
}

TEST(ButtonBarLayoutTest, SlotsSqueezeOnANarrowBarAndHitTestsIncludeEdges)
{
    struct Case {
        int width, x, y, slot;
    };
    constexpr std::array cases{
        Case{880, 600, 30, 4},    // slot 4 of 146-px slots, whatever the number of items
        Case{880, 146, 30, 0},    // a shared edge belongs to the first slot
        Case{880, 147, 30, 1},
        Case{880, 877, 30, -1},   // right of the last slot
        Case{880, 100, 53, -1},   // below the bar
        Case{880, 100, -59, 0},   // the icon's top edge counts
        Case{600, 450, 30, 4},    // 100-px slots on a 600-px bar
        Case{600, 599, 30, 5},
        Case{600, 601, 30, -1},
    };
    for (const auto& c : cases) {
        const TButtonBarLayout l = ButtonBarLayout(Metrics96(c.width, 52), 0, -1);
        EXPECT_EQ(ButtonBarHitSlot(l.MainText, l.MainIcon, c.x, c.y), c.slot)
            << c.width << ": " << c.x << "," << c.y;
    }
}

TEST(ButtonBarLayoutTest, SubItemsFillRowsOrSpreadOverTheReferenceWidth)
{
    struct Case {
        int count;
        bool multiRow, spread;
        int index;
        EdgeRect text;
    };
    // Sub-item bar of 453 px (two rows): the first row's captions span 250..292.
    const std::array cases{
        Case{8, true, true, 0, {0, 250, 146, 292}},
        Case{8, true, true, 6, {0, 119, 146, 161}},      // second row, column 0, 131 px higher
        Case{8, true, true, 7, {146, 119, 292, 161}},
        Case{3, true, true, 2, {586, 250, 879, 292}},    // spread: 880 / 3 = 293 wide
        Case{3, true, false, 2, {292, 250, 438, 292}},   // not spread: three of six slots
        Case{8, false, true, 7, {770, 250, 880, 292}},   // single row: 880 / 8 = 110 wide
    };
    for (const auto& c : cases) {
        TButtonBarMetrics m = Metrics96(880, 453);
        m.SubMenuMultiRow = c.multiRow;
        m.SubMenuSpreadSingleRowWidth = c.spread;
        const TButtonBarLayout l = ButtonBarLayout(m, 0, c.count);
        ASSERT_EQ(l.SubText.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(l.SubText[c.index], c.text) << c.count << " #" << c.index;
        const EdgeRect& icon = l.SubIcon[c.index];
        EXPECT_EQ(icon.Bottom, c.text.Top);
        EXPECT_EQ(icon.Left, c.text.Left + (c.text.Right - c.text.Left - 69) / 2);
        EXPECT_EQ(ButtonBarHitSlot(l.SubText, l.SubIcon, c.text.Left + 1, c.text.Bottom), c.index);
    }
}

TEST(ButtonBarLayoutTest, ZeroCountsNeverDivide)
{
    TButtonBarMetrics m = Metrics96(880, 322);
    m.MaxHorizontalCount = 0;   // from a style file: counts as 1
    m.SubMenuMultiRow = false;
    const TButtonBarLayout l = ButtonBarLayout(m, 0, 0);
    ASSERT_EQ(l.MainText.size(), 1u);
    EXPECT_EQ(l.MainText[0], (EdgeRect{0, 280, 880, 322}));
    EXPECT_TRUE(l.SubText.empty());
    EXPECT_EQ(ButtonBarSubItemRows(true, true, 7, 0), 7);
}

TEST(ButtonBarLayoutTest, JumperFollowsTheAnimationOffset)
{
    EXPECT_EQ(ButtonBarJumperRect(Metrics96(880, 161), 109), (EdgeRect{425, 135, 455, 145}));
}

} // namespace

namespace {

// The base layer of a bar in MODE, HEIGHT high, with one item showing ICON.
QImage RenderBar(std::int32_t mode, int height, std::int32_t icon, std::int32_t animationOffset = 0)
{
    TKorvexButtonBarMainItems items;
    TKorvexButtonBarMainItem* item = items.Add();
    item->Caption = "Shred files";
    item->Icon = icon;
    TKorvex3ButtonBarBitmapCreator painter;
    painter.SetDesignSettings(DefaultStyle().ButtonBar);
    painter.SetMainItems(&items);
    TKorvexButtonBarRuntimeSettings runtime;
    runtime.AnimationOffset = animationOffset;
    painter.SetRuntime(runtime, mode, "");
    painter.AttachSize(N(ScreenDpiY() * 880 / 96.0), height);
    painter.Render(true);
    return painter.BaseBitmap;
}

TEST(ButtonBarPainterTest, IconsShowOnlyBelowTheVisibleTopOfTheBar)
{
    const TKorvexButtonBarDesignSettings& d = DefaultStyle().ButtonBar;
    const int C = d.ScaledCollapsedBarHeight();
    const int E = d.ScaledExpandedBarHeight();
    // Expanded at rest: the icon is drawn.
    EXPECT_NE(RenderBar(kButtonBarExpanded, E, siButtonBarShredder), RenderBar(kButtonBarExpanded, E, siNone));
    // Collapsed: the icon square lies above the visible bar and leaves no trace.
    EXPECT_EQ(RenderBar(kButtonBarCollapsed, C, siButtonBarShredder), RenderBar(kButtonBarCollapsed, C, siNone));
    // Expanding with the content still pushed down by the whole height change: nothing shows yet.
    EXPECT_EQ(RenderBar(kButtonBarExpanded, E, siButtonBarShredder, E - C),
              RenderBar(kButtonBarExpanded, E, siNone, E - C));
}

} // namespace

namespace {

// The rows of IMAGE between LEFT and RIGHT that hold ink darker than the bar's background.
std::pair<int, int> InkRows(const QImage& image, int left, int right)
{
    const QColor background = image.pixelColor(left, image.height() - 12);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 90) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    return {top, bottom};
}

// In page view the page's caption stands on the line of the text buttons: the same word drawn as
// the caption and as "Back" covers the same rows, at 96 and 144 dpi.
TEST(ButtonBarPainterTest, PageCaptionSharesItsBaselineWithBack)
{
    StartStyles({});
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pin(dpi);
        TKorvex3ButtonBarBitmapCreator painter;
        TKorvexButtonBarDesignSettings design = DefaultStyle().ButtonBar;
        ASSERT_TRUE(design.PageViewButtonMode == 3 || design.PageViewButtonMode == 4);
        painter.SetDesignSettings(design);
        painter.SetTexts("Apply", "Back", "Home");
        TKorvexButtonBarRuntimeSettings runtime;
        runtime.ShowClose = true;
        painter.SetRuntime(runtime, kButtonBarPageView, "Back");
        painter.AttachSize(N(dpi * 880 / 96.0), design.ScaledCollapsedBarHeight());
        painter.Render(true);
        const EdgeRect& close = painter.Geometry().Close;
        const QRect caption = painter.CaptionArea();
        const auto captionRows = InkRows(painter.BaseBitmap, caption.left(), caption.left() + (close.Right - close.Left));
        const auto closeRows = InkRows(painter.BaseBitmap, close.Left, close.Right);
        ASSERT_GE(closeRows.first, 0) << dpi;
        EXPECT_EQ(captionRows, closeRows) << dpi;
    }
}

} // namespace
