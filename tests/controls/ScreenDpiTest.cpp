#include "controls/ScreenDpi.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// CTest runs every widget test on a screen of the resolution it names in KORVEX_TEST_DPI; this
// proves that the resolution actually reaches the controls unscaled by Qt.
TEST(ScreenDpiTest, ReadsTheScreensRealResolution)
{
    const char* wanted = std::getenv("KORVEX_TEST_DPI");
    if (wanted == nullptr) {
        GTEST_SKIP() << "run outside CTest: no resolution was configured";
    }
    EXPECT_EQ(ScreenDpiY(), std::stoi(wanted));
    EXPECT_EQ(ScreenDpiX(), std::stoi(wanted));
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

TEST(ScreenDpiTest, AnOverrideHoldsForItsScopeOnly)
{
    const std::int32_t before = ScreenDpiY();
    {
        ScopedScreenDpi pin(120);
        EXPECT_EQ(ScreenDpiY(), 120);
        EXPECT_EQ(ScreenDpiX(), 120);
        {
            ScopedScreenDpi inner(192);
            EXPECT_EQ(ScreenDpiY(), 192);
        }
        EXPECT_EQ(ScreenDpiY(), 120);
    }
    EXPECT_EQ(ScreenDpiY(), before);
}

} // namespace
