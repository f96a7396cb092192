#include "controls/menubar/LinkPanelPainter.h"

#include <gtest/gtest.h>

TEST(LinkPanelLayoutTest, HeightCountsEveryLinkThenHalfALinkAndTheLinkWidth)
{
    EXPECT_EQ(LinkPanelHeight(0, 28, 240), 254); // an empty panel at 96 dpi
    EXPECT_EQ(LinkPanelHeight(3, 28, 240), 338);
    EXPECT_EQ(LinkPanelHeight(2, 42, 360), 84 + 21 + 360); // 144 dpi
}

TEST(LinkPanelLayoutTest, HiddenLinksTakeNoRowAndCannotBeHit)
{
    const std::vector<EdgeRect> rects = LayoutLinkPanel({true, false, true}, 240, 28);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (EdgeRect{0, 0, 240, 28}));
    EXPECT_TRUE(IsHiddenLinkRect(rects[1]));
    EXPECT_EQ(rects[2], (EdgeRect{0, 28, 240, 56})); // no gap for the hidden link

    struct Case {
        int x, y, hit;
    };
    // Left and top edges belong to a row; right and bottom edges do not.
    const Case cases[] = {{0, 0, 0},   {239, 27, 0}, {240, 10, -1}, {10, 28, 2},
                          {10, 55, 2}, {10, 56, -1}, {-1, 5, -1},   {0, 0 - 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(LinkPanelHitTest(rects, 3, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(LinkPanelLayoutTest, OverlappingRowsGoToTheLastAndAStaleLayoutHitsNothing)
{
    const std::vector<EdgeRect> rects = {{0, 0, 100, 28}, {0, 10, 100, 38}};
    EXPECT_EQ(LinkPanelHitTest(rects, 2, 5, 20), 1);
    EXPECT_EQ(LinkPanelHitTest(rects, 2, 5, 5), 0);
    // A link was added after the last layout.
    EXPECT_EQ(LinkPanelHitTest(rects, 3, 5, 5), -1);
}
