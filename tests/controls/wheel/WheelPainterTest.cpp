#include "controls/wheel/WheelPainter.h"
#include "controls/ScreenDpi.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Draws a wheel of the default design at the screen resolution and probes its base layer.
class WheelPainterTest : public testing::Test {
protected:
    void SetUp() override
    {
        design.OuterShadow = wsmNone;   // probes read plain ring colours
    }

    void Render(bool focused = false, bool hovered = false)
    {
        painter.SetRuntimeSettings(runtime);
        painter.SetDesignSettings(design);
        const int side = design.ScaledDiameter();
        painter.AttachSize(side, side);
        painter.Focused = focused;
        painter.Hovered = hovered;
        painter.Render(true);
    }

    // The base-layer pixel at angle fraction T (0 at 6 o'clock, clockwise) and radius R.
    QColor At(double t, double r) const
    {
        const double c = (painter.BitmapWidth - 1) * 0.5;
        const double a = 2 * std::numbers::pi * t;
        const int x = static_cast<int>(std::lround(c - r * std::sin(a)));
        const int y = static_cast<int>(std::lround(c + r * std::cos(a)));
        return QColor::fromRgba(painter.BaseBitmap.pixel(x, y));
    }
    double MidOuter() const { return (painter.Radii().R0 + painter.Radii().R1) / 2.0; }
    double MidInner() const { return (painter.Radii().R2 + painter.Radii().R3) / 2.0; }
    QColor Background() const { return At(0.125, painter.BitmapWidth * 0.7); }

    // The protected complete colours have no red; the incomplete grey has plenty.
    static bool IsComplete(const QColor& c) { return c.red() == 0 && c.blue() == 255; }
    // Within the share of the gradient one hundredth of a turn covers at PROGRESS.
    static void ExpectNear(const QColor& actual, const QColor& expected, double progress)
    {
        const int tolerance = static_cast<int>(255 * 0.01 / progress) + 2;
        EXPECT_NEAR(actual.red(), expected.red(), tolerance) << progress;
        EXPECT_NEAR(actual.green(), expected.green(), tolerance) << progress;
        EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << progress;
    }
    static bool IsIncomplete(const QColor& c) { return c == QColor(0xD7, 0xDC, 0xDC); }

    TKorvexWheelDesignSettings design;
    TKorvexWheelRuntimeSettings runtime;
    TKorvexPravelWheelBitmapCreator painter;
};

TEST_F(WheelPainterTest, RadiiAndTextLinesFollowTheDesignAtTheScreenResolution)
{
    Render();
    const TWheelRadii expected = ScreenDpiY() == 144 ? TWheelRadii{211, 173, 164, 160} : TWheelRadii{141, 116, 110, 107};
    if (ScreenDpiY() == 96 || ScreenDpiY() == 144) {
        EXPECT_EQ(painter.Radii(), expected);
    }
    const TWheelTextRects& two = painter.TextRects(txmTwoLines);
    EXPECT_EQ(two.Left, (painter.BitmapWidth - 2 * painter.Radii().R1) / 2);
    EXPECT_EQ(two.Right, two.Left + 2 * painter.Radii().R1);
    EXPECT_EQ(two.UpperBottom, design.StandardText.Upper.ScaledFontBottomLine());
    EXPECT_EQ(two.LowerTop, design.StandardText.Lower.ScaledFontBottomLine());
    if (ScreenDpiY() == 96) {
        EXPECT_EQ(two.Left, 25);
        EXPECT_EQ(two.UpperBottom, 146);
        EXPECT_EQ(two.LowerTop, 169);
        EXPECT_EQ(painter.TextRects(txmLevel).UpperBottom, 122);
    }
}

TEST_F(WheelPainterTest, CompleteShareGrowsClockwiseFromSixOClock)
{
    runtime.TickMode = tmNone;
    for (const double progress : {0.0, 0.25, 0.5, 1.0}) {
        runtime.OuterProgress = progress;
        Render();
        for (const double t : {0.05, 0.2, 0.3, 0.45, 0.55, 0.7, 0.95}) {
            const QColor c = At(t, MidOuter());
            if (t < progress)
                EXPECT_TRUE(!IsIncomplete(c) && c != Background()) << "p " << progress << " at " << t;
            else
                EXPECT_TRUE(IsIncomplete(c)) << "p " << progress << " at " << t << ": " << c.name().toStdString();
        }
        if (progress == 0.0)
            continue;
        // The start colour sits at 6 o'clock, the end colour where the complete share ends.
        TColor start = 0;
        TColor end = 0;
        design.GetCompleteColors(progress, start, end);
        ExpectNear(At(0.01, MidOuter()), ToQColor(start), progress);
        ExpectNear(At(progress - 0.01, MidOuter()), ToQColor(end), progress);
    }
}

TEST_F(WheelPainterTest, TickGapsCutTheOuterRing)
{
    struct Case {
        std::int32_t mode;
        int count;
        std::array<double, 3> gaps;
        std::array<double, 3> solid;
    };
    const std::array cases{
        // 36 ticks, 10 degrees apart, the first at 3 o'clock.
        Case{tmProgress, 36, {0.75, 0.25, 0.75 + 1.0 / 36}, {0.75 + 0.5 / 36, 0.25 + 0.5 / 36, 0.5 + 0.5 / 36}},
        // 7 ticks draw only 3 lines: 6 gaps, none where a seventh would be.
        Case{tmProgress, 7, {0.75, 0.75 - 1.0 / 7, 0.25 - 2.0 / 7}, {0.75 + 1.0 / 7, 0.75 + 0.5 / 7, 0.5}},
        // Status ticks at 6 o'clock and 120 degrees either side.
        Case{tmStatus, 3, {0.0, 1.0 / 3, 2.0 / 3}, {1.0 / 6, 0.5, 5.0 / 6}},
    };
    for (const auto& c : cases) {
        runtime.TickMode = c.mode;
        design.TickCount = c.count;
        design.StatusTickCount = c.count;
        Render();
        for (const double t : c.gaps)
            EXPECT_EQ(At(t, MidOuter()), Background()) << c.count << " gap at " << t;
        for (const double t : c.solid)
            EXPECT_TRUE(IsComplete(At(t, MidOuter()))) << c.count << " ring at " << t;
    }
}

TEST_F(WheelPainterTest, InnerRingHasOneGapAtSixOClockAndVanishesWhenOff)
{
    runtime.InnerProgress = 0.5;
    Render();
    EXPECT_TRUE(IsComplete(At(0.25, MidInner())));       // 9 o'clock: the complete half
    EXPECT_TRUE(IsIncomplete(At(0.75, MidInner())));     // 3 o'clock: the incomplete half
    // The gap line stands at x = round(cx) - width / 2, just left of the centre line.
    const int gapX = static_cast<int>(std::nearbyint((painter.BitmapWidth - 1) * 0.5)) - design.ScaledStatusTickWidth() / 2;
    const int gapY = static_cast<int>(std::lround((painter.BitmapWidth - 1) * 0.5 + MidInner()));
    EXPECT_EQ(QColor::fromRgba(painter.BaseBitmap.pixel(gapX, gapY)), Background());
    runtime.ShowInnerWheel = false;
    Render();
    for (const double t : {0.25, 0.75})
        EXPECT_EQ(At(t, MidInner()), Background()) << t;
}

TEST_F(WheelPainterTest, ContinuousArcBrightensTowardsItsHead)
{
    runtime.TickMode = tmContinuous;
    runtime.OuterProgress = 0.0;   // ignored by the arc
    runtime.ContinuousPosition = 0.3;
    Render();
    // v = t + 0.3 (wrapped): the arc covers t from 0.7 to 0.95, its head at 0.95.
    const QColor tail = At(0.72, MidOuter());
    const QColor head = At(0.94, MidOuter());
    EXPECT_TRUE(IsIncomplete(At(0.5 + 0.5 / 36, MidOuter())));   // between two tick gaps
    EXPECT_GT(tail.red(), head.red());
    EXPECT_LT(head.red(), 0x20);
    EXPECT_GT(head.blue(), 250);
}

TEST_F(WheelPainterTest, FocusAndHoverDiscsFillTheInside)
{
    design.FocusMode = fhmWheelBackground;
    design.HoverMode = fhmWheelBackground;
    runtime.TextMode = txmNone;
    Render(true, false);
    EXPECT_EQ(At(0.3, 10), QColor(0x00, 0xC8, 0xFF));   // focus colour
    Render(true, true);
    EXPECT_EQ(At(0.3, 10), QColor(0x00, 0x96, 0xFF));   // hover is drawn over focus
    Render(false, false);
    EXPECT_EQ(At(0.3, 10), Background());
}

TEST_F(WheelPainterTest, SilhouetteShadeDarkensTheRimAwayFromTheLight)
{
    design.OuterShadow = wsmSilhouette;
    runtime.TickMode = tmNone;
    Render();
    const double rim = painter.Radii().R0 - 1.5;
    // The light sits below right of the centre: the upper-left rim is in shade, the lower right not.
    const QColor shaded = At(0.375, rim);
    const QColor lit = At(0.875, rim);
    EXPECT_LT(shaded.blue(), lit.blue());
    EXPECT_EQ(lit.blue(), 255);
}

TEST_F(WheelPainterTest, ZeroShadowOffsetAndZeroSizeDoNotFail)
{
    design.OuterShadow = wsmSilhouette;
    design.OuterShadowOffset = 0.0;   // would divide by zero
    Render();
    EXPECT_TRUE(IsComplete(At(0.875, MidOuter())));
    painter.AttachSize(0, 0);
    painter.Render(true);   // nothing to draw
}

} // namespace

// The mask is applied without the raster painter (which waits for its thread pool): every pixel
// must come out as the painter's destination-in drawing makes it, at every alpha.
TEST(WheelMaskTest, ApplyMaskGivesWhatThePainterGivesToTheBit)
{
    constexpr int kSide = 256;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    QImage mask(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return seed >> 8;
    };
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Every alpha of the mask on each row; the image's pixels premultiplied at random.
            const auto alpha = static_cast<int>(next() & 0xFF);
            image.setPixel(x, y, qPremultiply(qRgba(int(next() & 0xFF), int(next() & 0xFF), int(next() & 0xFF), alpha)));
            mask.setPixel(x, y, qPremultiply(qRgba(200, 100, 50, x)));
        }
    }
    QImage byPainter = image.copy();
    {
        QPainter p(&byPainter);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    ApplyMask(image, mask);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            ASSERT_EQ(image.pixel(x, y), byPainter.pixel(x, y)) << "at " << x << "," << y;
}
