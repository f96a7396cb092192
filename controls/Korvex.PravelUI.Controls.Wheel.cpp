/*
 * Computes where the waiting arc stands within its turn, from elapsed seconds, speed, direction
 * and an easing choice.
 */
#include "controls/Korvex.PravelUI.Controls.Wheel.h"

#include <cmath>
#include <numbers>

double WheelContinuousPosition(double seconds, double speed, bool clockwise, int modifier)
{
    const double turns = seconds * speed;
    // Keeps the fractional turn: 10 s at 0.23 turns/s gives 0.3, or 0.7 when clockwise.
    const double f = turns - std::trunc(turns);
    double p = clockwise ? 1.0 - f : f;
    if (modifier == 1) {
        const double pi = std::numbers::pi;
        p = p < 0.5 ? std::fabs(std::sin(pi * p)) : 1.0 - std::fabs(std::sin(pi * p + pi));
    }
    return p;
}
