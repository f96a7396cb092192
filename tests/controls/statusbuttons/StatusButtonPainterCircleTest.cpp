#include "controls/statusbuttons/StatusButtonPainter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const QColor kBackground(0xF0, 0xF5, 0xF5);
const QColor kCritical(0xFF, 0x00, 0x00);
const QColor kWarning(0x00, 0x00, 0xFF);
const QColor kGood(0x00, 0xC0, 0x00);
const QColor kIncomplete(0xD7, 0xDC, 0xDC);

// The 144-dpi button: its 3-pixel ring has pixels wholly inside it at every angle, so probes miss
// the anti-aliased edges.
StatusButtonGeometry Geometry()
{
    return LayoutStatusButton({66, 360, 45, 3, 9, 7, 30.0 / 44, 44.0 / 495});
}

QImage Circle(double progress, int ticks = 3)
{
    QImage layer(360, 66, QImage::Format_ARGB32_Premultiplied);
    layer.fill(kBackground);
    StatusCircleStyle st;
    st.Progress = progress;
    st.Critical = kCritical;
    st.Warning = kWarning;
    st.Good = kGood;
    st.Incomplete = kIncomplete;
    st.TickCount = ticks;
    st.TickWidth = 4;
    DrawStatusCircle(layer, Geometry(), st);
    return layer;
}

// The pixel in the middle of the ring at DEGREES counter-clockwise from 3 o'clock.
QRgb MidRing(const QImage& image, double degrees)
{
    const StatusButtonGeometry g = Geometry();
    const double radius = (g.OuterRadius + g.InnerRadius) / 2;
    const double a = degrees * std::numbers::pi / 180;
    // The pixel whose centre lies nearest to the point.
    return image.pixel(static_cast<int>(std::floor(g.CenterX + radius * std::cos(a))),
                       static_cast<int>(std::floor(g.CenterY - radius * std::sin(a))));
}

} // namespace

TEST(StatusButtonCircleTest, RingShowsTheLevelColourOverTheShareNotYetDone)
{
    struct Case {
        double progress;
        double degrees;
        QColor colour;
    };
    // Ticks sit at 6 o'clock (-90), 30 and 150 degrees; the probes stay clear of them.
    const Case cases[] = {
        {0, 0, kCritical},     {0, 180, kCritical},  {0, 90, kCritical},  {0, -45, kCritical},
        {0.5, 0, kWarning},    {0.5, -45, kWarning}, {0.5, 60, kWarning}, // 6 -> 3 -> 12 o'clock
        {0.5, 180, kIncomplete}, {0.5, -135, kIncomplete},
        {0.75, -45, kGood},    {0.75, 0 + 10, kIncomplete}, {0.75, 90, kIncomplete},
        {0.75, 180, kIncomplete}, {0.75, -135, kIncomplete},
        {1, 180, kGood},       {1, 0, kGood},
    };
    for (const Case& c : cases) {
        const QImage image = Circle(c.progress);
        EXPECT_EQ(QColor(MidRing(image, c.degrees)), c.colour)
            << "progress " << c.progress << " at " << c.degrees << " degrees";
    }
}

TEST(StatusButtonCircleTest, MaskKeepsOnlyTheRingCutByTheTicks)
{
    const QImage image = Circle(0);
    const StatusButtonGeometry g = Geometry();
    EXPECT_EQ(qAlpha(image.pixel(33, 33)), 0);      // centre
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);        // outside the ring
    EXPECT_EQ(qAlpha(image.pixel(100, 20)), 0);     // the text area is left to the overlay
    EXPECT_EQ(qAlpha(MidRing(image, -90)), 0);      // first tick at 6 o'clock
    EXPECT_EQ(qAlpha(MidRing(image, 30)), 0);
    EXPECT_EQ(qAlpha(MidRing(image, 150)), 0);
    EXPECT_EQ(qAlpha(MidRing(image, -60)), 255);
    // Without ticks the ring is whole at 6 o'clock.
    EXPECT_EQ(QColor(MidRing(Circle(0, 0), -90)), kCritical);
    EXPECT_GT(g.OuterRadius, g.InnerRadius);
}

TEST(StatusButtonCircleTest, SymbolsAreDrawnInsideTheRing)
{
    const StatusButtonGeometry g = Geometry();
    QImage check(66, 66, QImage::Format_ARGB32_Premultiplied);
    check.fill(Qt::transparent);
    QImage mark = check;
    DrawStatusSymbolLines(check, g, true, Qt::black);
    DrawStatusSymbolLines(mark, g, false, Qt::black);
    // Check mark p0 (25,33), p1 (31,39), p2 (42,29); stroke (33,24)-(33,36), dot at (33,42).
    EXPECT_GT(qAlpha(check.pixel(27, 35)), 0);
    EXPECT_GT(qAlpha(check.pixel(36, 34)), 0);
    EXPECT_EQ(qAlpha(check.pixel(33, 26)), 0);
    EXPECT_GT(qAlpha(mark.pixel(32, 30)), 0);
    EXPECT_EQ(qAlpha(mark.pixel(32, 39)), 0); // the gap between stroke and dot
    EXPECT_GT(qAlpha(mark.pixel(32, 42)), 0); // the dot
    EXPECT_EQ(qAlpha(mark.pixel(27, 35)), 0);
}
