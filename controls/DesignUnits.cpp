#include "controls/DesignUnits.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <cmath>
#include <limits>

std::int32_t N(double x) noexcept
{
    if (std::isnan(x)) {
        return 0;
    }
    // nearbyint follows the current rounding mode, which is round-to-nearest-even unless someone
    // changed it; rint-style rounding is exactly the halves-to-even rule the sizes are designed for.
    const double r = std::nearbyint(x);
    if (r >= double(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (r <= double(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return std::int32_t(r);
}

std::int32_t ScaleByDpi(double dpi, double value) noexcept { return N(dpi * value / 96.0); }

namespace {

// System colour index -> the palette role closest to what that system colour shows.
QPalette::ColorRole SystemColorRole(std::uint32_t index)
{
    switch (index) {
    case 5: case 24: return QPalette::Base;                                    // window, info background
    case 8: case 23: return QPalette::Text;                                    // window text, info text
    case 7: case 18: return QPalette::ButtonText;                              // menu text, button text
    case 9: case 19: return QPalette::WindowText;                              // caption texts
    case 13: case 29: return QPalette::Highlight;                              // highlight, menu highlight
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Mid;                                             // button shadow
    case 17: return QPalette::PlaceholderText;                                 // grey text
    case 20: case 22: return QPalette::Light;                                  // button highlight, 3-D light
    case 21: return QPalette::Shadow;                                          // 3-D dark shadow
    case 26: return QPalette::Link;                                            // hot light
    case 4: case 15: case 30: return QPalette::Button;                         // menu, button face, menu bar
    default: return QPalette::Window;
    }
}

} // namespace

QColor ToQColor(TColor c, const QPalette* palette)
{
    if (c == clNone) {
        return QColor(0, 0, 0, 0);
    }
    if (c == clDefault || (c & kSystemColorFlag) != 0) {
        const QPalette p = palette != nullptr ? *palette : QGuiApplication::palette();
        return c == clDefault ? p.color(QPalette::Window) : p.color(SystemColorRole(c & 0xFF));
    }
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
