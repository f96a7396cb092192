#include "controls/ScreenDpi.h"

#include "controls/DesignUnits.h"
#include "controls/style/StyleRecord.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>

#include <cmath>
#include <cstdlib>

namespace {

struct DpiState {
    bool known = false;
    bool overridden = false;
    std::int32_t x = 96;
    std::int32_t y = 96;
};

DpiState& State()
{
    static DpiState state;
    return state;
}

void ReadOnce()
{
    DpiState& s = State();
    if (s.known || s.overridden) {
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return; // no screen yet: stay at 96 and ask again next time
    }
    s.x = std::int32_t(std::lround(screen->logicalDotsPerInchX()));
    s.y = std::int32_t(std::lround(screen->logicalDotsPerInchY()));
    // A window larger than the screen would put its menu bar, the only place to move or close
    // it, out of reach: the controls scale down by the same factor in both directions.
    const TKorvex3StyleWindow window;
    const QRect area = screen->availableGeometry();
    const std::int32_t larger = std::max(s.x, s.y);
    const std::int32_t fitting = DpiThatFits(larger, window.Width, window.Height, area.width(), area.height());
    if (fitting < larger) {
        const double factor = static_cast<double>(fitting) / larger;
        s.x = std::max(kLowestFittingDpi, std::int32_t(std::floor(s.x * factor)));
        s.y = std::max(kLowestFittingDpi, std::int32_t(std::floor(s.y * factor)));
    }
    s.known = true;
}

} // namespace

std::int32_t DpiThatFits(std::int32_t dpi, double width, double height, int availableWidth, int availableHeight)
{
    std::int32_t fitting = dpi;
    while (fitting > kLowestFittingDpi &&
           (ScaleByDpi(fitting, width) > availableWidth || ScaleByDpi(fitting, height) > availableHeight))
        --fitting;
    return fitting;
}

std::int32_t ScreenDpiY()
{
    ReadOnce();
    return State().y;
}

std::int32_t ScreenDpiX()
{
    ReadOnce();
    return State().x;
}

ScopedScreenDpi::ScopedScreenDpi(std::int32_t dpi)
    : previousX_(State().x), previousY_(State().y), hadOverride_(State().overridden)
{
    State().overridden = true;
    State().x = dpi;
    State().y = dpi;
}

ScopedScreenDpi::~ScopedScreenDpi()
{
    State().overridden = hadOverride_;
    State().x = previousX_;
    State().y = previousY_;
}

void DisableToolkitDpiScaling() { setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }
