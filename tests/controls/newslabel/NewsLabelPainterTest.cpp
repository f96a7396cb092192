#include "controls/newslabel/NewsLabelPainter.h"

#include <gtest/gtest.h>

TEST(NewsLabelLayoutTest, BandsAreFixedPixelsWhateverTheSize)
{
    struct Case {
        int w, h;
        NewsLabelBands bands;
    };
    const Case cases[] = {
        {300, 60, {{0, 0, 300, 20}, {0, 20, 300, 60}, {4, 0, 292, 56}}},
        // A 30-pixel label keeps a 10-pixel body band.
        {200, 30, {{0, 0, 200, 20}, {0, 20, 200, 30}, {4, 0, 192, 26}}},
    };
    for (const Case& c : cases) {
        const NewsLabelBands b = LayoutNewsLabel(c.w, c.h);
        EXPECT_EQ(b.Header, c.bands.Header);
        EXPECT_EQ(b.Body, c.bands.Body);
        EXPECT_EQ(b.Frame, c.bands.Frame);
    }
}
