#include "controls/wheel/WheelPainter.h"
#include "controls/style/ShippedFonts.h"
#include "controls/style/StyleRecord.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(WheelGeometryTest, AngleFractionStartsAtSixOClockAndGrowsClockwise)
{
    struct Case {
        double x, y, fraction;
    };
    // Centre (10, 10); points one step away in each direction and on the diagonals.
    constexpr std::array cases{
        Case{10, 20, 0.0},     // 6 o'clock
        Case{0, 20, 0.125},    // between 6 and 9
        Case{0, 10, 0.25},     // 9
        Case{10, 0, 0.5},      // 12
        Case{20, 10, 0.75},    // 3
        Case{20, 20, 0.875},   // between 3 and 6
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WheelAngleFraction(10, 10, c.x, c.y), c.fraction, 1e-12) << c.x << "," << c.y;
    // Just right of 6 o'clock the fraction is close to a full turn, never negative.
    EXPECT_GT(WheelAngleFraction(10, 10, 10.01, 20), 0.999);
}

TEST(WheelGeometryTest, IncompletePieEndsWhereTheCompleteShareEnds)
{
    constexpr double pi = std::numbers::pi;
    struct Case {
        double progress, end;
    };
    constexpr std::array cases{
        Case{0.0, 1.5 * pi},   // the full circle back to 6 o'clock
        Case{0.25, pi},        // 9 o'clock: the quarter 6 to 9 stays complete
        Case{0.5, pi / 2},     // 12 o'clock
        Case{0.75, 0.0},       // 3 o'clock
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WheelIncompleteEndAngle(c.progress), c.end, 1e-12) << c.progress;
}

TEST(WheelGeometryTest, RadiiScaleTheRingWidthsButNotTheirDistance)
{
    struct Case {
        int width, outer, distance, inner;
        double scale;
        TWheelRadii radii;
        int textLeft, fitWidth;
    };
    const std::array cases{
        Case{282, 25, 6, 3, 1.0, {141, 116, 110, 107}, 25, 197},   // 96 dpi
        Case{423, 38, 9, 4, 1.0, {211, 173, 164, 160}, 38, 294},   // 144 dpi
        Case{282, 25, 6, 3, 2.0, {141, 91, 85, 79}, 50, 155},      // widths doubled, distance kept
        Case{283, 25, 6, 3, 0.5, {141, 129, 123, 121}, 12, 219},   // N(12.5) = 12, N(1.5) = 2
    };
    for (const auto& c : cases) {
        const TWheelRadii r = WheelRadii(c.width, c.outer, c.distance, c.inner, c.scale);
        EXPECT_EQ(r, c.radii) << c.width << " x" << c.scale;
        EXPECT_EQ(WheelTextLeft(c.width, r.R1), c.textLeft);
        EXPECT_EQ(WheelFitWidth(r.R1), c.fitWidth);
    }
}

// A measurer whose width does not depend on the height, as in the layout tests' fake: it shows
// exactly where the fitting loops stop.
int FixedWidth(const std::string& text) { return 7 * static_cast<int>(text.size()); }

TEST(WheelGeometryTest, FittingEndsForEveryTextAndMode)
{
    struct Case {
        TWheelFitMode mode;
        std::string text;
        int fitWidth, maxHeight, height;
    };
    const std::array cases{
        // Exactly as wide as the fit width: the grow-then-step-back rule ends 2 smaller.
        Case{TWheelFitMode::Both, std::string(28, 'x'), 196, 100, 31},
        // Empty text: growth stops at the cap, then steps back once.
        Case{TWheelFitMode::Both, "", 197, 60, 59},
        // Never fits: shrinking stops at 1 px.
        Case{TWheelFitMode::Both, std::string(40, 'x'), 197, 60, 1},
        Case{TWheelFitMode::JustShrink, std::string(40, 'x'), 197, 60, 1},
        // Fits: just-shrink and fixed keep the design height.
        Case{TWheelFitMode::JustShrink, "short", 197, 60, 33},
        Case{TWheelFitMode::Fixed, std::string(40, 'x'), 197, 60, 33},
    };
    for (const auto& c : cases) {
        const int h = WheelFitTextHeight(c.mode, 33, c.fitWidth, c.maxHeight,
                                         [&](int) { return FixedWidth(c.text); });
        EXPECT_EQ(h, c.height) << static_cast<int>(c.mode) << " '" << c.text << "'";
    }
}

TEST(WheelGeometryTest, FittingFollowsAWidthThatGrowsWithTheHeight)
{
    // Width 10 per unit of height: 197 allows 19, so both-ways fitting from 33 shrinks to 19 and
    // from 11 grows to 21 (first width >= 197) and steps back to 19.
    const auto width = [](int h) { return 10 * h; };
    EXPECT_EQ(WheelFitTextHeight(TWheelFitMode::Both, 33, 197, 200, width), 19);
    EXPECT_EQ(WheelFitTextHeight(TWheelFitMode::Both, 11, 197, 200, width), 19);
    EXPECT_EQ(WheelFitTextHeight(TWheelFitMode::JustShrink, 34, 197, 200, width), 18);
}

// The fitting rule measured step by step, every height on the way: what the guessing search must
// match.
int SteppedFitHeight(TWheelFitMode mode, int start, int fitWidth, int maxHeight, const std::function<int(int)>& widthAt)
{
    int h = start;
    auto shrink = [&] {
        while (h > 1 && widthAt(h) > fitWidth)
            h = std::max(1, h - 2);
    };
    if (mode == TWheelFitMode::Both) {
        if (widthAt(h) > fitWidth) {
            shrink();
        } else {
            while (h < maxHeight && widthAt(h) < fitWidth)
                h += 2;
            h = std::max(1, h - 2);
        }
    } else if (mode == TWheelFitMode::JustShrink) {
        shrink();
    }
    return h;
}

TEST(WheelGeometryTest, GuessingFitMatchesTheSteppedFitForEveryWidthCurve)
{
    struct Curve {
        const char* name;
        std::function<int(int)> width;
    };
    // Proportional, with an offset either way, curved, flat, in coarse stairs, and empty: the
    // guess is right, too small or too large, or useless.
    const std::vector<Curve> curves{
        {"10h", [](int h) { return 10 * h; }},
        {"7h+40", [](int h) { return 7 * h + 40; }},
        {"12h-60", [](int h) { return std::max(0, 12 * h - 60); }},
        {"h^2/3", [](int h) { return h * h / 3; }},
        {"sqrt", [](int h) { return static_cast<int>(60 * std::sqrt(std::max(0, h))); }},
        {"flat", [](int) { return 150; }},
        {"stairs", [](int h) { return 45 * (h / 7); }},
        {"empty", [](int) { return 0; }},
    };
    for (const auto& curve : curves)
        for (const TWheelFitMode mode : {TWheelFitMode::Both, TWheelFitMode::JustShrink, TWheelFitMode::Fixed})
            for (const int start : {-1, 0, 1, 2, 3, 11, 20, 33, 34, 57})
                for (const int fitWidth : {-5, 0, 1, 150, 197, 294, 1000})
                    for (const int maxHeight : {1, 33, 60, 282}) {
                        const int expected = SteppedFitHeight(mode, start, fitWidth, maxHeight, curve.width);
                        EXPECT_EQ(WheelFitTextHeight(mode, start, fitWidth, maxHeight, curve.width), expected)
                            << curve.name << " mode " << static_cast<int>(mode) << " from " << start << " into "
                            << fitWidth << " up to " << maxHeight;
                    }
}

TEST(WheelGeometryTest, GuessingFitMatchesTheSteppedFitWithTheStylesFonts)
{
    ASSERT_TRUE(RegisterShippedFonts());
    const TKorvexWheelDesignSettings& design = DefaultStyle().Wheel;
    const std::set<std::string> faces{design.OneLineTextFont.FontName, design.StandardText.Upper.FontName,
                                      design.StandardText.Lower.FontName, "OpenDyslexic 3"};
    const std::array<QString, 5> texts{QStringLiteral("Korvex"), QStringLiteral("SHREDDING"), QStringLiteral("100%"),
                                       QStringLiteral("version 3.0"), QStringLiteral("Wipe free space of /home")};
    for (const std::string& face : faces)
        for (const QString& text : texts)
            for (const int fitWidth : {155, 197, 294})
                for (const TWheelFitMode mode : {TWheelFitMode::Both, TWheelFitMode::JustShrink})
                    for (const int start : {9, 33, 50}) {
                        std::set<int> asked;
                        const auto width = [&](int h) {
                            asked.insert(h);
                            return QFontMetrics(MakeQFont(face, std::max(1, h))).horizontalAdvance(text);
                        };
                        const int expected = SteppedFitHeight(mode, start, fitWidth, 282, width);
                        const std::size_t stepped = asked.size();
                        asked.clear();
                        EXPECT_EQ(WheelFitTextHeight(mode, start, fitWidth, 282, width), expected)
                            << face << " '" << text.toStdString() << "' from " << start << " into " << fitWidth;
                        // Real widths grow almost in proportion: a handful of font sizes, however
                        // far the fitted height lies from the design's.
                        EXPECT_LE(asked.size(), 4u) << face << " '" << text.toStdString() << "' from " << start
                                                    << " into " << fitWidth << ", stepping asks " << stepped;
                    }
}

TEST(WheelGeometryTest, RowSpansHoldEveryPixelOfTheBandAndLittleElse)
{
    struct Case {
        int width, height;
        double cx, cy, inner, outer;
    };
    const std::array cases{
        Case{282, 282, 140.5, 140.5, 114, 143},   // the outer band at 96 dpi
        Case{423, 423, 211, 211, 171, 213},       // at 144 dpi
        Case{283, 283, 141, 141, 0, 143},         // a whole disc
        Case{100, 60, 49.5, 29.5, 20, 80},        // the band leaves the picture
        Case{50, 50, 60, -5, 10, 30},             // centre outside the picture
        Case{40, 40, 19.5, 19.5, 8, 8},           // a band of no width
        Case{40, 40, 19.5, 19.5, 12, 5},          // inner beyond outer: nothing
        Case{0, 0, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        const std::vector<TWheelRowSpans> rows = WheelAnnulusRowSpans(c.width, c.height, c.cx, c.cy, c.inner, c.outer);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            const auto& runs = rows[static_cast<std::size_t>(y)].Runs;
            if (runs[0].second >= runs[0].first && runs[1].second >= runs[1].first) {
                EXPECT_LT(runs[0].second, runs[1].first) << "runs out of order in row " << y;
            }
            std::vector<bool> listed(static_cast<std::size_t>(c.width), false);
            rows[static_cast<std::size_t>(y)].ForEach([&](int x) {
                ASSERT_TRUE(x >= 0 && x < c.width) << x << " in row " << y;
                listed[static_cast<std::size_t>(x)] = true;
            });
            for (int x = 0; x < c.width; ++x) {
                const double dx = x - c.cx;
                const double dy = y - c.cy;
                const double d2 = dx * dx + dy * dy;
                const double d = std::sqrt(d2);
                if (d2 >= c.inner * c.inner && d2 <= c.outer * c.outer) {
                    EXPECT_TRUE(listed[static_cast<std::size_t>(x)]) << "pixel " << x << "," << y << " at " << d << " left out";
                }
                if (listed[static_cast<std::size_t>(x)]) {
                    EXPECT_TRUE(d > c.inner - 2 && d < c.outer + 2) << "pixel " << x << "," << y << " at " << d << " listed";
                }
            }
        }
    }
}

TEST(WheelGeometryTest, FitModeOutsideTheKnownValuesIsFixed)
{
    EXPECT_EQ(WheelFitModeOf(1), TWheelFitMode::Both);
    EXPECT_EQ(WheelFitModeOf(2), TWheelFitMode::JustShrink);
    EXPECT_EQ(WheelFitModeOf(7), TWheelFitMode::Fixed);
    EXPECT_EQ(WheelFitModeOf(-1), TWheelFitMode::Fixed);
}

} // namespace
