#include "controls/ScreenDpi.h"
#include "controls/DesignUnits.h"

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

// The window (880 x 495 at 96 dpi) scales down on a screen too small for it, to the highest
// resolution at which it fits, and keeps the screen's own where it fits already.
TEST(ScreenDpiTest, TheResolutionFallsOnlyAsFarAsTheWindowNeedsToFit)
{
    const struct {
        int dpi, width, height;
        bool fitsAsIs;
    } cases[] = {
        {144, 1024, 600, false}, {96, 800, 600, false}, {144, 800, 600, false}, {96, 1024, 600, true},
        {144, 1920, 1080, true}, {96, 1280, 800, true},  {192, 1920, 1080, true},  {120, 1024, 768, false},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.dpi) + " dpi on " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height);
        const std::int32_t dpi = DpiThatFits(c.dpi, 880, 495, c.width, c.height);
        EXPECT_EQ(dpi == c.dpi, c.fitsAsIs) << what;
        EXPECT_LE(ScaleByDpi(dpi, 880), c.width) << what;
        EXPECT_LE(ScaleByDpi(dpi, 495), c.height) << what;
        // The highest that fits: one more would not.
        if (dpi < c.dpi) {
            EXPECT_TRUE(ScaleByDpi(dpi + 1, 880) > c.width || ScaleByDpi(dpi + 1, 495) > c.height) << what;
        }
    }
    // A screen too small for any sensible size keeps a readable floor.
    EXPECT_EQ(DpiThatFits(96, 880, 495, 100, 100), kLowestFittingDpi);
}

} // namespace
