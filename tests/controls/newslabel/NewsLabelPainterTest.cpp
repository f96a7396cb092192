#include "controls/newslabel/NewsLabelPainter.h"

#include "controls/ScreenDpi.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

TEST(NewsLabelLayoutTest, BandsAreFixedAt96DpiAndGrowWithTheScreen)
{
    struct Case {
        int w, h, dpi;
        NewsLabelBands bands;
    };
    const Case cases[] = {
        {300, 60, 96, {{0, 0, 300, 20}, {0, 20, 300, 60}, {4, 0, 292, 56}}},
        // A 30-pixel label keeps a 10-pixel body band.
        {200, 30, 96, {{0, 0, 200, 20}, {0, 20, 200, 30}, {4, 0, 192, 26}}},
        {450, 90, 144, {{0, 0, 450, 30}, {0, 30, 450, 90}, {6, 0, 438, 84}}},
        {600, 120, 192, {{0, 0, 600, 40}, {0, 40, 600, 120}, {8, 0, 584, 112}}},
        // 120 dpi: 25 and 5 pixels.
        {375, 75, 120, {{0, 0, 375, 25}, {0, 25, 375, 75}, {5, 0, 365, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const NewsLabelBands b = LayoutNewsLabel(c.w, c.h, c.dpi);
        EXPECT_EQ(b.Header, c.bands.Header);
        EXPECT_EQ(b.Body, c.bands.Body);
        EXPECT_EQ(b.Frame, c.bands.Frame);
    }
}

namespace {

// The first row of IMAGE's header band [0, BAND) that holds any ink, or -1.
int FirstInkRow(const QImage& image, int band, QRgb background)
{
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000) != (background | 0xFF000000))
                return y;
    return -1;
}

} // namespace

// The header's capitals carry accents above the cap height; they must not touch the band's top
// edge, where they would be cut, at any resolution the header font grows with.
TEST(NewsLabelPainterTest, AccentsOnCapitalsStayInsideTheHeaderBand)
{
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        const ScopedScreenDpi pin(dpi);
        TKorvex3NewsLabelBitmapCreator painter;
        painter.SetDesignSettings(DefaultStyle().NewsLabel);
        painter.SetRuntimeSettings({QString::fromUtf8("ÉÅÜ Ê"), QStringLiteral("Body")});
        const int width = 300 * dpi / 96, height = 60 * dpi / 96;
        painter.AttachSize(width, height);
        painter.Render(true);
        painter.ComposeLayers();
        const int band = painter.Bands.Header.Bottom;
        const int first = FirstInkRow(painter.OutputBitmap, band, painter.BackgroundColor().rgb());
        ASSERT_GE(first, 0) << "no header drawn";
        EXPECT_GT(first, 0) << "the accents reach the band's top edge: they are cut";
        // The font really grew with the screen: the band keeps up with it.
        EXPECT_GE(band, DefaultStyle().NewsLabel.HeaderFont.ScaledFontSize());
    }
}
