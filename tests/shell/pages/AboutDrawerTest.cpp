#include "shell/pages/AboutDrawer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(AboutLayoutTest, IconIsAFifthWideSquareAndTheTextsStartTwoFifthsIn)
{
    const TAboutLayout layout = AboutLayout(500, 400);
    EXPECT_EQ(layout.Icon, QRect(50, 100, 100, 100));
    EXPECT_EQ(layout.TextX, 200);
    EXPECT_EQ(layout.TextY, 100);
    EXPECT_EQ(layout.CommentsWidth, 200);
    // Integer divisions all the way: 879 / 5 = 175, 175 / 2 = 87.
    const TAboutLayout odd = AboutLayout(879, 495);
    EXPECT_EQ(odd.Icon, QRect(87, 123, 175, 175));
    EXPECT_EQ(odd.TextX, 350);
}

TEST(AboutLayoutTest, TextLinesAdvanceByTheirHeightsWithHalvesToEven)
{
    const TAboutTextTops tops = AboutTextTops(100, {40, 20, 12, 12});
    EXPECT_EQ(tops.Product, 100);
    EXPECT_EQ(tops.Version, 144);    // + N(40 * 1.1)
    EXPECT_EQ(tops.Copyright, 184);  // + 20 + gap N(40 * 0.5)
    EXPECT_EQ(tops.Trademarks, 197); // + N(13.2)
    EXPECT_EQ(tops.Comments, 230);   // + 13 + gap
    // Product height 5: advance N(5.5) = 6, gap N(2.5) = 2; copyright 15: N(16.5) = 16.
    const TAboutTextTops halves = AboutTextTops(0, {5, 10, 15, 15});
    EXPECT_EQ(halves.Version, 6);
    EXPECT_EQ(halves.Copyright, 18);
    EXPECT_EQ(halves.Trademarks, 34);
    EXPECT_EQ(halves.Comments, 52);
}

TEST(AboutIconTest, TheTallestImageWinsAndOnEqualHeightTheDeeperOne)
{
    QImage small(16, 16, QImage::Format_ARGB32);
    QImage indexed(48, 48, QImage::Format_Indexed8);
    QImage deep(48, 48, QImage::Format_ARGB32);
    deep.fill(Qt::red);
    EXPECT_EQ(LargestIconImage({small, indexed, deep}), deep);
    EXPECT_EQ(LargestIconImage({deep, indexed, small}), deep);
    EXPECT_TRUE(LargestIconImage({}).isNull());
    // The program's own icon comes in several sizes; the page draws the largest.
    EXPECT_EQ(LargestIconImage(MainIconImages()).height(), 256);
}

QImage Render(TAboutDrawer& drawer, QSize size)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    drawer.Draw(painter, size);
    return target;
}

TEST(AboutDrawerTest, DrawsBackgroundTextsAndIconAndRerendersOnlyWhenTheCacheIsDropped)
{
    TAboutDrawer drawer;
    ASSERT_FALSE(drawer.ProductName.empty()) << "the version resource names the product";
    drawer.IconLoaded = true;
    drawer.IconBitmap = QImage(64, 64, QImage::Format_ARGB32);
    drawer.IconBitmap.fill(QColor(0, 0, 255));
    drawer.BackgroundColor = RGBToColor(255, 255, 255);
    drawer.FontColor = RGBToColor(0, 0, 0);

    QImage picture = Render(drawer, {500, 400});
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(255, 255, 255));
    EXPECT_EQ(picture.pixelColor(100, 150), QColor(0, 0, 255)) << "icon centre";
    bool inked = false;
    for (int y = 100; y < 140 && !inked; ++y)
        for (int x = 200; x < 300 && !inked; ++x)
            inked = picture.pixelColor(x, y) != QColor(255, 255, 255);
    EXPECT_TRUE(inked) << "the product name is drawn at (200, 100)";

    // A new colour alone keeps the rendered picture; dropping the cache brings the new one.
    drawer.BackgroundColor = RGBToColor(30, 30, 30);
    EXPECT_EQ(Render(drawer, {500, 400}).pixelColor(5, 5), QColor(255, 255, 255));
    drawer.DropCache();
    EXPECT_EQ(Render(drawer, {500, 400}).pixelColor(5, 5), QColor(30, 30, 30));
    // So does a new size.
    drawer.BackgroundColor = RGBToColor(0, 128, 0);
    EXPECT_EQ(Render(drawer, {600, 400}).pixelColor(5, 5), QColor(0, 128, 0));
}

} // namespace
