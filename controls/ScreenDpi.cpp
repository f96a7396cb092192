#include "controls/ScreenDpi.h"

#include <QGuiApplication>
#include <QScreen>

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
    s.known = true;
}

} // namespace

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
