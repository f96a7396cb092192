/*
 * Checks the menu bar's layout and input rules without a widget. LayoutMenuBar turns bar and item
 * metrics into edge rectangles. The hit tests, focus stepping, press outcome and hover state then
 * work on that geometry or on plain codes. Most expected numbers can be traced from the 96-dpi
 * metrics of BarAt96 and the three items of kItems.
 */
#include "controls/menubar/MenuBarPainter.h"

#include <gtest/gtest.h>

namespace {

// The bar at 96 dpi: 880 wide, 42 high, g = 13, s = 14, spacer 70.
MenuBarMetrics BarAt96(bool systemButtons)
{
    MenuBarMetrics m;
    m.Width = 880;
    m.Height = 42;
    m.LeftOffset = 40;
    m.TopOffset = 14;
    m.LogoTopOffset = 9;
    m.ButtonWidth = 100;
    m.ButtonSpacer = 70;
    m.SystemButtonWidth = 14;
    m.SystemButtonDistance = 13;
    m.LogoAspectRatio = 2.0;
    m.ShowSystemButtons = systemButtons;
    return m;
}

// A text item, an icon item and a text item with a sub-menu.
const std::vector<MenuBarItemMetrics> kItems = {
    {.HasIcon = false, .HasSubMenu = false, .CaptionWidth = 50, .CaptionHeight = 17},
    {.HasIcon = true, .HasSubMenu = false, .CaptionWidth = 0, .CaptionHeight = 17},
    {.HasIcon = false, .HasSubMenu = true, .CaptionWidth = 40, .CaptionHeight = 17},
};

} // namespace

TEST(MenuBarLayoutTest, ItemsAreLaidOutFromTheRightEdge)
{
    const MenuBarGeometry g = LayoutMenuBar(BarAt96(true), kItems);
    // Close sits one distance in from the right edge, and minimize one width and one distance
    // further left: 880 - 13 = 867, 867 - 14 = 853, 853 - 13 = 840, 840 - 14 = 826. Both run down
    // 14 pixels from TopOffset 14.
    EXPECT_EQ(g.Close, (EdgeRect{853, 14, 867, 28}));
    EXPECT_EQ(g.Minimize, (EdgeRect{826, 14, 840, 28}));
    // The logo runs from LogoTopOffset 9 to H - 9 = 33, so it is 24 high. It is 24 *
    // LogoAspectRatio 2.0 = 48 wide, starting at LeftOffset 40.
    EXPECT_EQ(g.Logo, (EdgeRect{40, 9, 88, 33}));
    ASSERT_EQ(g.Items.size(), 3u);
    // The sub-menu item: right edge W - 3g - 2s - spacer + 16 = 759 before the 14-pixel arrow
    // takes its end; the item grows left by N(14 * 1.2) = 17.
    EXPECT_EQ(g.Arrows[2], (EdgeRect{745, 17, 759, 25}));
    // 759 - 40 caption - 16 - 17 = 686, and the arrow then takes the item's right end, 745..759.
    EXPECT_EQ(g.Items[2], (EdgeRect{686, 0, 745, 42}));
    // The icon item is a square band of 2H/3 between H/6 and H - H/6.
    EXPECT_EQ(g.Items[1], (EdgeRect{621, 7, 665, 35}));
    // An item without a sub-menu still gets an arrow, empty at its right edge. That edge is spaced
    // from item 2's left as measured before the 17: 759 - 40 - 16 = 703, and 703 + 16 - 70 + 16 =
    // 665. The item is 44 wide, the 28-pixel square plus 16.
    EXPECT_EQ(g.Arrows[1], (EdgeRect{665, 7, 665, 7}));
    // The text item is its caption 50 plus 16 wide. It ends at 621 + 16 - 70 + 16 = 583, the same
    // step left of the icon item.
    EXPECT_EQ(g.Items[0], (EdgeRect{517, 0, 583, 42}));
    // The drop-down opens at the item's left edge, at the bar's height.
    EXPECT_EQ(g.PopupX[2], 686);
    EXPECT_EQ(g.PopupY[2], 42);
}

TEST(MenuBarLayoutTest, LastItemEndsAtTheSpacerLeftOfTheSystemButtons)
{
    // Equal captions of 60 make each item 76 wide, so only the starting right edge differs between
    // the two cases.
    const std::vector<MenuBarItemMetrics> three(3, {.CaptionWidth = 60, .CaptionHeight = 17});
    struct Case {
        bool systemButtons;
        int right;
    };
    // Without the system buttons only the two widths drop out and the three distances stay: 759
    // with them, 787 without.
    for (const Case c : {Case{true, 880 - 3 * 13 - 2 * 14 - 70 + 16}, Case{false, 880 - 3 * 13 - 70 + 16}}) {
        const MenuBarGeometry g = LayoutMenuBar(BarAt96(c.systemButtons), three);
        EXPECT_EQ(g.Items[2].Right, c.right) << c.systemButtons;
        EXPECT_EQ(g.Items[2].Left, c.right - 60 - 16);
        // Each item ends 38 pixels left of the next one's left edge: spacer 70 less 16 on either
        // side.
        EXPECT_EQ(g.Items[1].Right, g.Items[2].Left + 16 - 70 + 16);
    }
}

TEST(MenuBarLayoutTest, UnmeasuredItemsGetButtonWidthSlotsFromTheRight)
{
    MenuBarMetrics m = BarAt96(false);
    m.CanMeasure = false;
    // With CanMeasure off the captions are ignored. Each item takes a ButtonWidth slot of 100,
    // packed against the right edge with no spacer, so item 1 is 680..780.
    const MenuBarGeometry g = LayoutMenuBar(m, kItems);
    EXPECT_EQ(g.Items[0], (EdgeRect{580, 0, 680, 42}));
    EXPECT_EQ(g.Items[2], (EdgeRect{780, 0, 880, 42}));
}

TEST(MenuBarLayoutTest, HitCodesLookAtXOnlyWithBothEdgesInside)
{
    const MenuBarGeometry shown = LayoutMenuBar(BarAt96(true), kItems);
    const MenuBarGeometry hidden = LayoutMenuBar(BarAt96(false), kItems);
    struct Case {
        int x;
        int withButtons;
        int withoutButtons;
    };
    // Both edges are inclusive: 517 and 583 are item 0, and 584 is nothing. The arrow 745..759 is
    // not part of item 2, so 746 hits nothing. Hidden buttons leave their x free.
    const Case cases[] = {
        // Without the system buttons every item sits 28 pixels further right.
        {517, 0, mbiampNone},
        {583, 0, 0},
        {584, mbiampNone, 0},
        {686, 2, 1},
        {745, 2, 2},
        {746, mbiampNone, 2},
        {40, mbiampLogo, mbiampLogo},
        {88, mbiampLogo, mbiampLogo},
        {89, mbiampNone, mbiampNone},
        {853, mbiampClose, mbiampNone},
        {867, mbiampClose, mbiampNone},
        {826, mbiampMinimize, mbiampNone},
        {840, mbiampMinimize, mbiampNone},
        {841, mbiampNone, mbiampNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarHitTestItem(shown, c.x), c.withButtons) << c.x;
        EXPECT_EQ(MenuBarHitTestItem(hidden, c.x), c.withoutButtons) << c.x;
    }
}

TEST(MenuBarLayoutTest, ArrowZonesReachFivePixelsPastTheArrow)
{
    const MenuBarGeometry g = LayoutMenuBar(BarAt96(true), kItems);
    struct Case {
        int x;
        int arrow;
    };
    // Items without a sub-menu have an empty arrow at their right edge: the zone still exists.
    const Case cases[] = {{577, -1}, {578, 0}, {588, 0}, {589, -1}, {660, 1}, {670, 1},
                          {740, 2}, {764, 2}, {765, -1}, {40, -1}};
    // Each zone is the arrow's span widened by 5 on both sides, inclusive. Item 0's empty arrow at
    // 583 gives 578..588, and item 2's 745..759 gives 740..764.
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarHitTestArrow(g, c.x), c.arrow) << c.x;
}

TEST(MenuBarLayoutTest, KeyboardFocusWrapsBothWays)
{
    struct Case {
        int focused;
        int count;
        bool forward;
        int next;
    };
    // No focus (-1), or an index past the end, starts from the first item going right and from the
    // last going left. An empty bar yields -1 either way.
    const Case cases[] = {
        {-1, 3, false, 2}, {0, 3, false, 2}, {2, 3, false, 1}, {1, 3, false, 0},
        {-1, 3, true, 0},  {2, 3, true, 0},  {0, 3, true, 1},  {-1, 0, true, -1},
        {-1, 0, false, -1}, {5, 3, true, 0}, {5, 3, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarNextFocus(c.focused, c.count, c.forward), c.next)
            << c.focused << "/" << c.count << (c.forward ? " right" : " left");
}

TEST(MenuBarLayoutTest, PressOutcomeFollowsTheHitCode)
{
    struct Case {
        int hit, arrow;
        bool arrowOpens, left, replaces;
        MenuBarPressOutcome out;
    };
    // hit is an item index or an mbiamp code, and arrow is an arrow zone index or -1. An arrow
    // zone opens its menu only with arrowOpens. Empty bar moves the window only when left and
    // replaces are both true, and the logo asks for the system menu only with replaces.
    const Case cases[] = {
        {1, -1, false, true, true, {.ExecuteItem = 1}},
        {mbiampLogo, -1, false, true, true, {.AppTitleClick = true, .SystemMenu = true}},
        {mbiampLogo, -1, false, true, false, {.AppTitleClick = true}},
        {mbiampMinimize, -1, false, true, true, {.Minimize = true}},
        {mbiampClose, -1, false, false, true, {.Close = true}},
        {mbiampNone, -1, false, true, true, {.MoveWindow = true}},
        {mbiampNone, -1, false, false, true, {}},
        {mbiampNone, -1, false, true, false, {}},
        // Just right of an item without a drop-down menu: its arrow zone opens nothing.
        {mbiampNone, 0, false, true, true, {.MoveWindow = true}},
        // On a drop-down arrow: the menu opens and the window stays put.
        {mbiampNone, 2, true, true, true, {.PopupItem = 2}},
        {2, 2, true, true, true, {.ExecuteItem = 2, .PopupItem = 2}},
    };
    for (const Case& c : cases) {
        const MenuBarPressOutcome o = MenuBarPress(c.hit, c.arrow, c.arrowOpens, c.left, c.replaces);
        SCOPED_TRACE(testing::Message() << "hit " << c.hit << " arrow " << c.arrow);
        // Fields are compared one by one so a failure names the field that differs.
        EXPECT_EQ(o.ExecuteItem, c.out.ExecuteItem);
        EXPECT_EQ(o.AppTitleClick, c.out.AppTitleClick);
        EXPECT_EQ(o.SystemMenu, c.out.SystemMenu);
        EXPECT_EQ(o.Minimize, c.out.Minimize);
        EXPECT_EQ(o.Close, c.out.Close);
        EXPECT_EQ(o.MoveWindow, c.out.MoveWindow);
        EXPECT_EQ(o.PopupItem, c.out.PopupItem);
    }
}

TEST(MenuBarLayoutTest, LeavingForgetsTheLastHitSoTheSameItemLightsUpAgain)
{
    // Move reports whether the hovered code changed, the cue for a repaint. Leave resets it to -1,
    // so the next Move over the same item counts as a change.
    MenuBarHoverState hover;
    EXPECT_TRUE(hover.Move(1));
    EXPECT_EQ(hover.Hovered, 1);
    EXPECT_FALSE(hover.Move(1)); // moving within the item repaints nothing
    EXPECT_TRUE(hover.Leave());
    EXPECT_EQ(hover.Hovered, -1);
    // Re-entering over the same item highlights it at once.
    EXPECT_TRUE(hover.Move(1));
    EXPECT_EQ(hover.Hovered, 1);
    EXPECT_TRUE(hover.Move(mbiampLogo));
    EXPECT_EQ(hover.Hovered, mbiampLogo);
}
