/*
 * Derives the status button's drawing geometry from its metrics: the centre and radii of the
 * wheel, the text bands, the symbol box, and glyph points scaled from a design radius of 15. It
 * also maps progress to the arc's end angle, to the pie's sweep measured from -π/2, and to one of
 * three levels.
 */
#include "controls/Korvex.PravelUI.Controls.StatusButton.Graphics.h"

#include <cmath>
#include <numbers>

namespace {

int RoundHalfEven(double value)
{
    // std::nearbyint follows the current rounding mode, which by default rounds halves to even:
    // 2.5 becomes 2.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

StatusButtonGeometry LayoutStatusButton(const StatusButtonMetrics& m)
{
    StatusButtonGeometry g;
    const int Hs = m.Height;
    const int Ws = m.Width;
    // Hs / 2 is integer division before the conversion: a height of 51 puts the centre at 25 on
    // both axes.
    g.CenterX = g.CenterY = static_cast<double>(Hs / 2);
    const double r = m.ProgressWidth / 2.0;
    g.OuterRadius = r;
    g.InnerRadius = r - m.WheelWidth;

    // The text starts after the square of side Hs that holds the wheel.
    g.Text = {Hs + m.TextLeftOffset, m.TextTopOffset, Ws - m.TextLeftOffset, Hs - m.TextTopOffset - 1};
    g.TextLower = g.Text;
    g.TextLower.Top = g.Text.Top + (g.Text.Bottom - g.Text.Top) / 2;
    g.Whole = {0, 0, Ws, Hs};

    const int o = RoundHalfEven((1 - m.ProgressWidthFraction) * m.HeightFraction);
    const int d = static_cast<int>(2 * r);
    g.Symbol = {o + 12, o + 15, o + d, o + d};

    // Glyph offsets are design units on a radius of 15: with r = 30, k(5) = 10.
    const auto k = [r](int n) { return static_cast<double>(RoundHalfEven(n * r / 15)); };
    const double cx = g.CenterX;
    const double cy = g.CenterY;
    g.Check0 = {cx - k(5), cy};
    g.Check1 = {cx - k(1), cy + k(4)};
    g.Check2 = {cx + k(6), cy - k(3)};
    g.StrokeTop = {cx, cy - k(6)};
    g.StrokeBottom = {cx, cy + k(2)};
    g.Dot = {cx, cy + k(6)};
    return g;
}

float StatusButtonEndAngle(double progress)
{
    constexpr float pi = std::numbers::pi_v<float>;
    // Progress 0 and 1 are pinned exactly, and both lie whole turns away from the start at -π/2.
    if (progress == 0)
        return -5 * pi / 2;
    if (progress == 1)
        return -pi / 2;
    return static_cast<float>(-2 * pi * progress - pi / 2);
}

double StatusButtonPieSweep(double progress)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    const double start = -std::numbers::pi_v<float> / 2;
    // For progress 0.25 the end angle is -π, and -π minus -π/2 is -π/2, which wraps to 3π/2.
    double sweep = std::fmod(static_cast<double>(StatusButtonEndAngle(progress)) - start, twoPi);
    if (sweep < 0)
        sweep += twoPi;
    // The end angle is single precision: what is left of a turn below that precision is a turn.
    if (sweep < 1e-5 || sweep > twoPi - 1e-5)
        sweep = twoPi;
    return sweep;
}

StatusButtonLevel StatusButtonLevelOf(double progress)
{
    // Boundaries belong to the lower level: exactly 1/3 is Critical.
    if (progress <= 1.0 / 3)
        return StatusButtonLevel::Critical;
    if (progress <= 2.0 / 3)
        return StatusButtonLevel::Warning;
    return StatusButtonLevel::Good;
}
