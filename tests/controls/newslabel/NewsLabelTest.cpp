/*
 * Renders the news label's painter into images and checks them by counting pixels. Ink finds
 * anything off the background, Near finds one colour, and OffBlend finds colours that are no mix
 * of background and ink. Render sets size, hover and focus, runs a full render, composes the
 * layers and returns the output bitmap, so each image reflects its own arguments. The last test
 * drives the widget itself for repaint marking and click reporting.
 */
#include "controls/newslabel/NewsLabel.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Pixels of IMAGE inside [x0,x1) x [y0,y1) that differ from BACKGROUND.
int Ink(const QImage& image, int x0, int y0, int x1, int y1, QRgb background)
{
    int count = 0;
    // Alpha is forced opaque on both sides, so only the colour decides.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += (image.pixel(x, y) | 0xFF000000) != (background | 0xFF000000);
    return count;
}

// Pixels close to COLOR (each channel within 40).
int Near(const QImage& image, int x0, int y0, int x1, int y1, const QColor& color)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Each channel must be within 40, and the bool sum adds 1 for each matching pixel.
            const QColor c(image.pixel(x, y));
            count += std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
                std::abs(c.blue() - color.blue()) < 40;
        }
    return count;
}

// Pixels that are not a mix of BACKGROUND and INK (a third colour showing through).
int OffBlend(const QImage& image, int x0, int y0, int x1, int y1, const QColor& background, const QColor& ink)
{
    const int b[3] = {background.red(), background.green(), background.blue()};
    const int k[3] = {ink.red(), ink.green(), ink.blue()};
    // The blend fraction is read from the channel where ink and background differ most, the first
    // one winning a tie.
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        widest = std::abs(k[i] - b[i]) > std::abs(k[widest] - b[widest]) ? i : widest;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const QColor c(image.pixel(x, y));
            const int p[3] = {c.red(), c.green(), c.blue()};
            // Example: a white background and ink (0, 0, 255) make red the widest channel. Pixel
            // (128, 128, 255) gives t = (128 - 255) / (0 - 255) = 0.498, and green's expected 255
            // - 0.498 * 255 = 128 matches, so the pixel counts as mixed.
            const double t = double(p[widest] - b[widest]) / (k[widest] - b[widest]);
            // t may stray 2% outside 0..1 and each channel 6 levels off the line, to allow for
            // rounding.
            bool mixed = t > -0.02 && t < 1.02;
            for (int i = 0; i < 3; ++i)
                mixed = mixed && std::abs(p[i] - (b[i] + t * (k[i] - b[i]))) <= 6;
            count += !mixed;
        }
    return count;
}

QImage Render(TKorvex3NewsLabelBitmapCreator& painter, int w, int h, bool hovered, bool focused)
{
    // The flags are set before Render so the full render draws the requested state. The bitmap is
    // read only after ComposeLayers.
    painter.AttachSize(w, h);
    painter.Hovered = hovered;
    painter.Focused = focused;
    painter.Render(true);
    painter.ComposeLayers();
    return painter.OutputBitmap;
}

} // namespace

TEST(NewsLabelTest, FullRenderWhileHoveredKeepsBothTextsAndHighlightsTheHeader)
{
    TKorvex3NewsLabelBitmapCreator painter;
    painter.SetDesignSettings(DefaultStyle().NewsLabel);
    painter.SetRuntimeSettings({QStringLiteral("Latest news"), QStringLiteral("News from today")});
    const QImage plain = Render(painter, 300, 60, false, false);
    const QImage hovered = Render(painter, 300, 60, true, false);
    const QRgb bg = painter.BackgroundColor().rgb();
    const QColor normal = ToQColor(DefaultStyle().NewsLabel.HeaderFont.FontColor);
    const QColor hover = ToQColor(DefaultStyle().NewsLabel.HeaderFont.FontHoveredColor);

    // The header band: 20 pixels at 96 dpi, more at a higher resolution.
    const int band = painter.Bands.Header.Bottom;
    // The body band below the header must hold text in both images.
    EXPECT_GT(Ink(plain, 0, band, 300, 60, bg), 20);
    EXPECT_GT(Ink(hovered, 0, band, 300, 60, bg), 20) << "the body text vanished";
    // The hover colour appears in the header band only while hovered, and the normal colour shows
    // while not.
    EXPECT_EQ(Near(plain, 0, 0, 300, band, hover), 0);
    EXPECT_GT(Near(hovered, 0, 0, 300, band, hover), 10);
    EXPECT_GT(Near(plain, 0, 0, 300, band, normal), 10);
    // Hover mode 2 draws no frame: the frame's left edge stays empty below the texts.
    EXPECT_EQ(Ink(hovered, 0, 0, painter.Bands.Frame.Left + 6, 60, bg), 0);
    // Hovering changes nothing in the body band: the two images match pixel for pixel below the
    // header.
    EXPECT_EQ(hovered.copy(0, band, 300, 60 - band), plain.copy(0, band, 300, 60 - band));
}

TEST(NewsLabelTest, TheHighlightedHeaderHidesTheOneBelowIt)
{
    TKorvex3NewsLabelBitmapCreator painter;
    painter.SetDesignSettings(DefaultStyle().NewsLabel);
    painter.SetRuntimeSettings({QStringLiteral("Latest news"), QStringLiteral("News from today")});
    const auto& font = DefaultStyle().NewsLabel.HeaderFont;
    const struct {
        bool hovered, focused;
        QColor ink;
    } cases[] = {{true, false, ToQColor(font.FontHoveredColor)}, {false, true, ToQColor(font.FontFocusedColor)}};
    for (const auto& c : cases) {
        (void)Render(painter, 300, 60, false, false); // the header in its normal colour on the base
        // Render(false) follows a full render at the same size. OffBlend finding no third colour
        // means the normal header underneath does not show through the highlighted one.
        painter.Hovered = c.hovered;
        painter.Focused = c.focused;
        painter.Render(false);
        painter.ComposeLayers();
        const QImage shown = painter.OutputBitmap;
        const int band = painter.Bands.Header.Bottom;
        EXPECT_GT(Near(shown, 0, 0, 300, band, c.ink), 10);
        EXPECT_EQ(OffBlend(shown, 0, 0, 300, band, painter.BackgroundColor(), c.ink), 0) << c.hovered;
    }
}

TEST(NewsLabelTest, FrameModeOutlinesTheFrameAndShortLabelsClipTheBody)
{
    TKorvexNewsLabelDesignSettings design = DefaultStyle().NewsLabel;
    design.HoverMode = 1;
    TKorvex3NewsLabelBitmapCreator painter;
    painter.SetDesignSettings(design);
    painter.SetRuntimeSettings({QString(), QStringLiteral("Body")});
    // With HoverMode 1 and an empty header, only the body and the frame are drawn.
    const QImage framed = Render(painter, 200, 60, true, false);
    const QRgb bg = painter.BackgroundColor().rgb();
    const int left = painter.Bands.Frame.Left; // 4 at 96 dpi
    EXPECT_GT(Ink(framed, left, 10, left + 1, 50, bg), 10); // left edge of the dotted frame
    EXPECT_EQ(Ink(framed, 0, 0, left, 60, bg), 0);          // nothing left of it

    // A label 10 pixels higher than the header band keeps a 10-pixel body band; a text taller than
    // that stays inside it.
    const int band = painter.Bands.Header.Bottom;
    design.TextFont.FontSize = 30;
    painter.SetDesignSettings(design);
    const QImage clipped = Render(painter, 200, band + 10, false, false);
    // The header text is empty, so any ink in the header band would be body text spilling upward.
    // Yet some body ink must remain below it.
    EXPECT_EQ(Ink(clipped, 0, 0, 200, band, bg), 0);
    EXPECT_GT(Ink(clipped, 0, band, 200, band + 10, bg), 0);
}

TEST(NewsLabelTest, SettingTheSameTextStillRepaintsAndAClickIsReported)
{
    TKorvexPravelNewsLabel label;
    label.resize(200, 50);
    label.SetHeaderText(QStringLiteral("Same"));
    label.grab(); // paints and clears the dirty flag
    ASSERT_FALSE(label.BitmapDirty());
    // The text equals the current one, yet the bitmap is marked dirty again.
    label.SetHeaderText(QStringLiteral("Same"));
    EXPECT_TRUE(label.BitmapDirty());

    int clicks = 0;
    label.OnClick = [&clicks] { ++clicks; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // A press and a release at the same point make one click, and OnClick is set before the events
    // arrive.
    QCoreApplication::sendEvent(&label, &press);
    QCoreApplication::sendEvent(&label, &release);
    EXPECT_EQ(clicks, 1);
}
