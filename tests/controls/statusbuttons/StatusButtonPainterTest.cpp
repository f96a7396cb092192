/*
 * Checks the pure layout functions the status button is drawn from. LayoutStatusButton turns a
 * metrics record into the circle, the text rectangles, the symbol box and the checkmark points.
 * StatusButtonEndAngle and StatusButtonPieSweep place the progress pie, and StatusButtonLevelOf
 * picks the colour band. Each test walks a table of cases; positions are compared exactly and
 * angles within a tolerance.
 */
#include "controls/statusbuttons/StatusButtonPainter.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

} // namespace

TEST(StatusButtonGeometryTest, CircleTextAndSymbolAt96And144Dpi)
{
    // CenterY is checked against cx as well, so the circle's centre lies at half the height on
    // both axes: 22 at 96 dpi and 33 at 144 dpi.
    struct Case {
        StatusButtonMetrics metrics;
        double cx, r, ri;
        EdgeRect text;
        int lowerTop;
        EdgeRect symbol;
        StatusButtonPoint check0, check2, strokeTop, dot;
    };
    // 96 dpi: 44 x 240, circle 30 wide with a 2-pixel ring, text offsets 6 and N(4.5) = 4.
    // 144 dpi: 66 x 360, circle 45 wide, ring 3, offsets 9 and N(6.75) = 7.
    const Case cases[] = {
        {{44, 240, 30, 2, 6, 4, 30.0 / 44, 44.0 / 495}, 22, 15, 13, {48, 6, 236, 37}, 21,
         {12, 15, 30, 30}, {17, 22}, {28, 19}, {22, 16}, {22, 28}},
        {{66, 360, 45, 3, 9, 7, 30.0 / 44, 44.0 / 495}, 33, 22.5, 19.5, {73, 9, 353, 56}, 32,
         {12, 15, 45, 45}, {25, 33}, {42, 29}, {33, 24}, {33, 42}},
    };
    for (const Case& c : cases) {
        const StatusButtonGeometry g = LayoutStatusButton(c.metrics);
        EXPECT_EQ(g.CenterX, c.cx);
        EXPECT_EQ(g.CenterY, c.cx);
        EXPECT_EQ(g.OuterRadius, c.r);
        // The inner radius is the outer one less the ring: 15 - 2 = 13 at 96 dpi, and 22.5 - 3 =
        // 19.5 at 144 dpi.
        EXPECT_EQ(g.InnerRadius, c.ri);
        // Text starts at the height plus the left offset (44 + 4 = 48) and ends at the width less
        // that offset (240 - 4 = 236); its top is the top offset, 6.
        EXPECT_EQ(g.Text, c.text);
        EXPECT_EQ(g.TextLower, (EdgeRect{c.text.Left, c.lowerTop, c.text.Right, c.text.Bottom}));
        EXPECT_EQ(g.Whole, (EdgeRect{0, 0, c.metrics.Width, c.metrics.Height}));
        EXPECT_EQ(g.Symbol, c.symbol);
        // StrokeTop and Dot share the centre's x, and Check0 lies on the centre's y.
        EXPECT_EQ(g.Check0, c.check0);
        EXPECT_EQ(g.Check2, c.check2);
        EXPECT_EQ(g.StrokeTop, c.strokeTop);
        EXPECT_EQ(g.Dot, c.dot);
    }
}

TEST(StatusButtonGeometryTest, PieRunsFromSixOClockOverTheShareNotYetDone)
{
    struct Case {
        double progress;
        double end;
        double sweep;
    };
    // Between the ends, the pie ends at -pi/2 - 2*pi*progress and sweeps 2*pi*(1 - progress); at
    // 0.25 that gives -pi and 1.5*pi. Both 0 and 1 sweep the whole circle, and their end angles
    // lie a full turn apart.
    const Case cases[] = {
        {0, -5 * pi / 2, 2 * pi}, // nothing done: the full circle in the level colour
        {1, -pi / 2, 2 * pi},     // all done: the full circle too
        {0.25, -pi, 1.5 * pi},
        {0.5, -1.5 * pi, pi},
        {0.75, -2 * pi, pi / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(StatusButtonEndAngle(c.progress), c.end, 1e-6) << c.progress;
        EXPECT_NEAR(StatusButtonPieSweep(c.progress), c.sweep, 1e-5) << c.progress;
    }
}

TEST(StatusButtonGeometryTest, LevelColourGoesByFixedThirds)
{
    struct Case {
        double progress;
        StatusButtonLevel level;
    };
    // Each boundary falls to the lower band: exactly one third is still Critical, and exactly two
    // thirds is still Warning.
    const Case cases[] = {
        {0, StatusButtonLevel::Critical},    {1.0 / 3, StatusButtonLevel::Critical},
        {0.34, StatusButtonLevel::Warning},  {2.0 / 3, StatusButtonLevel::Warning},
        {0.67, StatusButtonLevel::Good},     {1, StatusButtonLevel::Good},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusButtonLevelOf(c.progress), c.level) << c.progress;
}
