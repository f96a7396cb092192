/*
 * Tests the unit helpers: N rounds doubles to int32, ScaleByDpi scales a design value for a screen
 * resolution, and ToQColor turns colour values into QColor.
 */
#include "controls/DesignUnits.h"

#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DesignUnitsTest, RoundsHalvesToEven)
{
    struct Case {
        double x;
        std::int32_t expected;
    };
    // Halves go to the even neighbour, for example 2.5 to 2 and 3.5 to 4. Anything off the half
    // goes to the nearest integer, so 2.5001 becomes 3 and -127.6 becomes -128.
    const Case cases[] = {
        {0.5, 0},     {1.5, 2},     {2.5, 2},       {3.5, 4},   {241.5, 242}, {37.5, 38},
        {4.5, 4},     {-0.5, 0},    {-1.5, -2},     {-2.5, -2}, {2.4999, 2},  {2.5001, 3},
        {127.5, 128}, {-127.6, -128}, {0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(N(c.x), c.expected) << c.x;
    }
}

TEST(DesignUnitsTest, SaturatesOutsideTheIntegerRangeAndMapsNaNToZero)
{
    // Results saturate at the int32 limits and NaN becomes 0, while values just inside the range
    // stay exact.
    EXPECT_EQ(N(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(N(-1e12), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(N(std::nan("")), 0);
    EXPECT_EQ(N(2147483646.0), 2147483646);
}

TEST(DesignUnitsTest, ScalesLeftToRightByDpi)
{
    EXPECT_EQ(ScaleByDpi(96, 282), 282);
    // At 144 dpi the value is multiplied by 144 / 96 = 1.5, so 282 becomes 423 exactly, and 161
    // becomes 241.5, which N rounds to 242.
    EXPECT_EQ(ScaleByDpi(144, 282), 423);
    EXPECT_EQ(ScaleByDpi(144, 161), 242); // 241.5 goes to the even neighbour
    EXPECT_EQ(ScaleByDpi(144, 25), 38);   // 37.5 goes to the even neighbour
}

TEST(DesignUnitsTest, ConvertsColoursFromRedInTheLowByte)
{
    // Bytes are read low to high as red, green and blue, and alpha is 255 for every value except
    // clNone, which is fully transparent.
    const QColor c = ToQColor(0x00F5F5F0);
    EXPECT_EQ(c.red(), 0xF0);
    EXPECT_EQ(c.green(), 0xF5);
    EXPECT_EQ(c.blue(), 0xF5);
    EXPECT_EQ(c.alpha(), 255);
    const QColor accent = ToQColor(0x00FF9600);
    EXPECT_EQ(accent.red(), 0x00);
    EXPECT_EQ(accent.green(), 0x96);
    EXPECT_EQ(accent.blue(), 0xFF);
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
}

TEST(DesignUnitsTest, DefaultAndSystemColoursComeFromThePalette)
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(1, 2, 3));
    p.setColor(QPalette::Highlight, QColor(4, 5, 6));
    // clDefault takes the palette's Window colour, and a value with kSystemColorFlag set selects a
    // palette role by its low bits.
    EXPECT_EQ(ToQColor(clDefault, &p), QColor(1, 2, 3));
    EXPECT_EQ(ToQColor(kSystemColorFlag | 13, &p), QColor(4, 5, 6)); // clHighlight
}

} // namespace
