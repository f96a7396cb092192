/*
 * Wheel geometry: nested radii from the outer edge inward, the text area inside the outer ring,
 * the angle under a point as a fraction of a turn, and a text height search driven by a width
 * measure that the caller supplies.
 */
#include "controls/Korvex.PravelUI.Controls.Wheel.Graphics.h"

#include "controls/DesignUnits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TWheelRadii WheelRadii(int width, int outerWidth, int distance, int innerWidth, double scaleFactor)
{
    TWheelRadii r;
    // R0 is half the width. Each inner radius subtracts a ring width scaled by scaleFactor, but
    // distance is subtracted unscaled.
    r.R0 = width / 2;
    r.R1 = r.R0 - N(outerWidth * scaleFactor);
    r.R2 = r.R1 - distance;
    r.R3 = r.R2 - N(innerWidth * scaleFactor);
    return r;
}

int WheelTextLeft(int width, int r1) { return (width - 2 * r1) / 2; }

int WheelFitWidth(int r1) { return N(2.0 * r1 * 0.85); }

double WheelAngleFraction(double cx, double cy, double x, double y)
{
    // The fraction is 0 directly below the centre, 0.25 to its left, 0.5 above and 0.75 to its
    // right.
    double degrees = std::atan2(cy - y, cx - x) * 180.0 / std::numbers::pi + 90.0;
    if (degrees < 0)
        degrees += 360.0;
    return degrees / 360.0;
}

double WheelIncompleteEndAngle(double progress)
{
    // Progress 0 gives 3π/2, 0.5 gives π/2 and 1 gives -π/2.
    return (1.0 - progress) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
}

TWheelFitMode WheelFitModeOf(std::int32_t value)
{
    // Any stored value other than 1 or 2 means Fixed.
    switch (value) {
    case 1: return TWheelFitMode::Both;
    case 2: return TWheelFitMode::JustShrink;
    default: return TWheelFitMode::Fixed;
    }
}

int WheelFitTextHeight(TWheelFitMode mode, int start, int fitWidth, int maxHeight,
                       const std::function<int(int height)>& widthAt)
{
    int h = start;
    auto shrink = [&] {
        // Shrinks in steps of 2 and never goes below 1.
        while (h > 1 && widthAt(h) > fitWidth)
            h = std::max(1, h - 2);
    };
    switch (mode) {
    case TWheelFitMode::Both:
        if (widthAt(h) > fitWidth) {
            shrink();
        } else {
            // Grows by 2 while the text is narrower than fitWidth, then backs off one step. If
            // width first reaches fitWidth at 14 from a start of 10, the result is 12; a start
            // that already fits exactly also drops by 2.
            while (h < maxHeight && widthAt(h) < fitWidth)
                h += 2;
            h = std::max(1, h - 2);
        }
        break;
    case TWheelFitMode::JustShrink:
        shrink();
        break;
    case TWheelFitMode::Fixed:
        break;
    }
    return h;
}
