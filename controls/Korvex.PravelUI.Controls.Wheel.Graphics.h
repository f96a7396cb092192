#pragma once

// The wheel painter: rings, shadows, ticks, texts and icon of the progress wheel, drawn into the
// painter layers. The geometry and fitting rules are pure functions so tables can test them.

#include <cstdint>
#include <functional>

// The four ring radii of a wheel W pixels wide: R0 outer edge of the outer ring, R1 its inner edge,
// R2 outer edge of the inner ring, R3 its inner edge.
struct TWheelRadii {
    int R0 = 0;
    int R1 = 0;
    int R2 = 0;
    int R3 = 0;
    bool operator==(const TWheelRadii&) const = default;
};

// OUTERWIDTH, DISTANCE and INNERWIDTH are scaled pixel sizes; the ring widths follow SCALEFACTOR,
// the distance between the rings does not.
TWheelRadii WheelRadii(int width, int outerWidth, int distance, int innerWidth, double scaleFactor);

// Left edge of every text rectangle: the texts span the inside of the outer ring.
int WheelTextLeft(int width, int r1);
// The width a text line is fitted to: 85 % of the inner diameter of the outer ring.
int WheelFitWidth(int r1);

// Where a pixel lies around the centre, as a share of a full turn: 0 at 6 o'clock, growing
// clockwise on screen (0.25 at 9, 0.5 at 12, 0.75 at 3 o'clock).
double WheelAngleFraction(double cx, double cy, double x, double y);

// The pie that covers the incomplete share of a ring with progress P runs counter-clockwise from
// 6 o'clock (-pi/2) to this angle, in radians.
double WheelIncompleteEndAngle(double progress);

// How a line of text is sized to the fit width.
enum class TWheelFitMode { Fixed = 0, Both = 1, JustShrink = 2 };
TWheelFitMode WheelFitModeOf(std::int32_t value);

// Fits a font height for a text whose width at height h is WIDTHAT(h). Starts from START and steps
// by 2. Growth stops at MAXHEIGHT (an empty text would otherwise grow for ever) and shrinking stops
// at 1 px (a text that never fits would otherwise shrink for ever).
int WheelFitTextHeight(TWheelFitMode mode, int start, int fitWidth, int maxHeight,
                       const std::function<int(int height)>& widthAt);
