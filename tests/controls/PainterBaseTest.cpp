/*
 * Tests the base bitmap painter that controls draw with: text drawn into a rectangle on the base
 * or overlay layer, debug outlines, composing the overlay over the base over the background
 * colour, drawing the layers straight onto a surface, tracking whether the overlay changed,
 * recolouring icons, and scroll-offset visibility. Each test builds a PlainPainter and sizes its
 * layers with AttachSize or AttachControlPart. It then paints into BaseBitmap and OverlayBitmap,
 * directly or through DrawTextInRect, and reads pixels back. Text tests register the shipped fonts
 * first, so the test font's face is available.
 */
#include "controls/PainterBase.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "controls/style/ShippedFonts.h"

namespace {

// Smallest concrete painter: Layout does nothing, so only the base class's drawing is exercised.
class PlainPainter : public TKorvexPravelControlBitmapCreator {
public:
    void Layout() override {}
};

// Count of pixels in RECT of IMAGE that differ from fully transparent.
int InkIn(const QImage& image, const QRect& rect)
{
    int ink = 0;
    // Both loops include bottom() and right(), because a QRect's bottom and right are the last
    // pixel inside it, not one past.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ink += qAlpha(image.pixel(x, y)) != 0 ? 1 : 0;
        }
    }
    return ink;
}

// Regular shipped face at size 20 with three distinct colours; in the first test the plain text
// shows red, focused text green and hovered text blue.
TKorvexFontDesignSettings TestFont()
{
    return MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 20, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, clNone);
}

// Twelve Ws in a 60 x 30 box: any text overflowing the box would show as ink outside it, which the
// second check counts.
TEST(PainterBaseTest, TextStaysInsideItsRectangleOnTheChosenLayerInTheChosenColour)
{
    RegisterShippedFonts();
    PlainPainter p;
    p.AttachSize(200, 60);
    const QRect box(20, 10, 60, 30);
    const struct {
        bool focused;
        bool hovered;
        bool onOverlay;
        bool expectOverlay;
        QColor color;
    } cases[] = {
        {false, false, false, false, QColor(255, 0, 0)},
        {true, true, false, true, QColor(0, 255, 0)},   // focus wins over hover
        {false, true, false, true, QColor(0, 0, 255)},
        {false, false, true, true, QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        // Both layers are reset for every case, so ink from an earlier case can't be counted.
        p.BaseBitmap.fill(Qt::transparent);
        p.ClearOverlay();
        // Per the cases, focus, hover or an explicit overlay request puts the text on the overlay;
        // only the plain case stays on the base.
        p.DrawTextInRect(box, QStringLiteral("WWWWWWWWWWWW"), TestFont(), TKorvexTextAlign::Start,
                         TKorvexTextAlign::Center, c.focused, c.hovered, c.onOverlay, false);
        const QImage& drawn = c.expectOverlay ? p.OverlayBitmap : p.BaseBitmap;
        const QImage& other = c.expectOverlay ? p.BaseBitmap : p.OverlayBitmap;
        // More than 50 inked pixels shows text was really drawn, not clipped away entirely.
        EXPECT_GT(InkIn(drawn, box), 50);
        EXPECT_EQ(InkIn(drawn, QRect(0, 0, 200, 60)), InkIn(drawn, box)) << "ink outside the box";
        EXPECT_EQ(InkIn(other, QRect(0, 0, 200, 60)), 0);
        // The most opaque pixel carries the text colour.
        QColor solid;
        // Takes the first fully opaque pixel, because antialiased edge pixels are partly
        // transparent and carry a blended colour.
        for (int y = box.top(); y <= box.bottom() && !solid.isValid(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (qAlpha(drawn.pixel(x, y)) == 255) {
                    solid = drawn.pixelColor(x, y);
                    break;
                }
            }
        }
        EXPECT_EQ(solid, c.color);
    }
}

// The same text is drawn twice in a 60-px box, once cut off and once elided; ink in the last 10
// columns, 50 to 59, is compared.
TEST(PainterBaseTest, EllipsisShortensWhereCuttingDoesNot)
{
    RegisterShippedFonts();
    PlainPainter p;
    p.AttachSize(200, 60);
    const QRect box(0, 0, 60, 40);
    p.DrawTextInRect(box, QStringLiteral("WWWWWWWWWWWW"), TestFont(), TKorvexTextAlign::Start,
                     TKorvexTextAlign::Center, false, false, false, false);
    const int cut = InkIn(p.BaseBitmap, QRect(50, 0, 10, 40));
    // Only the base is cleared, since these plain draws touch the base alone.
    p.BaseBitmap.fill(Qt::transparent);
    p.DrawTextInRect(box, QStringLiteral("WWWWWWWWWWWW"), TestFont(), TKorvexTextAlign::Start,
                     TKorvexTextAlign::Center, false, false, false, true);
    const int elided = InkIn(p.BaseBitmap, QRect(50, 0, 10, 40));
    EXPECT_GT(cut, 0);
    EXPECT_LT(elided, cut); // the dots are thinner than a cut-off W
}

// With DebugRects on, DrawTextInRect outlines each box; five boxes 24 px apart run the four-colour
// cycle and wrap back to green on the fifth.
TEST(PainterBaseTest, DebugOutlinesCycleGreenRedYellowBlueFromTheFirstBox)
{
    PlainPainter p;
    p.AttachSize(120, 20);
    p.DebugRects = true;
    // The first Render starts a fresh cycle, as the reset of DebugRectCounter checked at the end
    // shows.
    p.Render(true);
    for (int i = 0; i < 5; ++i) {
        p.DrawTextInRect(QRect(i * 24, 0, 20, 20), QString(), TestFont(), TKorvexTextAlign::Start,
                         TKorvexTextAlign::Start, false, false, false, false);
    }
    const QColor expected[] = {QColor(0, 128, 0), QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255),
                               QColor(0, 128, 0)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.BaseBitmap.pixelColor(i * 24, 10), expected[i]) << "box " << i + 1;
        // The middle of each 20-px box is still transparent, so only its border was drawn.
        EXPECT_EQ(qAlpha(p.BaseBitmap.pixel(i * 24 + 10, 10)), 0) << "outline only";
    }
    p.Render(true); // a new render starts at green again
    EXPECT_EQ(p.DebugRectCounter, 0);
}

// Background shows at x 0 to 9, opaque red base covers 10 to 29, and blue overlay at alpha 128
// covers 20 to 29. At x 25: red 255 * (1 - 128/255) = 127 and blue 255 * 128/255 = 128, fully
// opaque.
TEST(PainterBaseTest, ComposeLayersPutsOverlayOverBaseOverBackground)
{
    PlainPainter p;
    p.AttachSize(30, 10);
    p.BaseBitmap.fill(Qt::transparent);
    p.ClearOverlay();
    {
        QPainter b(&p.BaseBitmap);
        b.fillRect(QRect(10, 0, 20, 10), QColor(255, 0, 0));
        QPainter o(&p.OverlayBitmap);
        o.fillRect(QRect(20, 0, 10, 10), QColor(0, 0, 255, 128));
    }
    p.ComposeLayers();
    // Uncovered pixels take BackgroundColor, so the output has no transparent holes.
    EXPECT_EQ(p.OutputBitmap.pixelColor(5, 5), p.BackgroundColor());
    EXPECT_EQ(p.OutputBitmap.pixelColor(15, 5), QColor(255, 0, 0));
    const QColor mixed = p.OutputBitmap.pixelColor(25, 5);
    EXPECT_NEAR(mixed.red(), 127, 2);
    EXPECT_NEAR(mixed.blue(), 128, 2);
    EXPECT_EQ(mixed.alpha(), 255);
}

// Drawing the layers straight onto a control gives the pixels a copy of the composed output gives,
// on the formats a window's surface has, at an offset, over an opaque and a see-through background.
TEST(PainterBaseTest, DrawLayersPutsTheComposedOutputsPixels)
{
    // Opaque background on an opaque surface format, opaque on a premultiplied one, and an
    // alpha-100 background on a premultiplied one.
    const struct {
        QColor background;
        QImage::Format surface;
    } cases[] = {
        {QColor(240, 245, 245), QImage::Format_RGB32},
        {QColor(56, 65, 78), QImage::Format_ARGB32_Premultiplied},
        {QColor(20, 120, 200, 100), QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto& c : cases) {
        QWidget control;
        QPalette palette = control.palette();
        palette.setColor(QPalette::Window, c.background);
        control.setPalette(palette);
        PlainPainter p;
        p.AttachControlPart(&control, 40, 12);
        {
            // Soft edges and half-transparent colours on both layers, where rounding would show.
            QPainter b(&p.BaseBitmap);
            b.setRenderHint(QPainter::Antialiasing);
            b.setBrush(QColor(200, 30, 30, 180));
            b.setPen(Qt::NoPen);
            b.drawEllipse(QRectF(2.3, 1.7, 30.4, 9.1));
            QPainter o(&p.OverlayBitmap);
            QLinearGradient ramp(0, 0, 40, 0);
            ramp.setColorAt(0, QColor(0, 0, 255, 0));
            ramp.setColorAt(1, QColor(0, 255, 0, 160));
            o.fillRect(QRect(10, 3, 30, 6), ramp);
        }
        // The surface is larger than the 40 x 12 layers and filled with a marker colour, so both
        // the offset (6, 5) and the untouched border can be checked.
        QImage surface(50, 20, c.surface);
        surface.fill(QColor(7, 200, 99));
        {
            QPainter s(&surface);
            p.DrawLayers(s, QPoint(6, 5));
        }
        // The reference is composed from the same layers after drawing; converting it to the
        // surface's format gives the exact bits the direct draw should have left.
        p.ComposeLayers();
        const QImage expected = p.OutputBitmap.convertToFormat(c.surface);
        int differing = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 40; ++x)
                differing += surface.pixel(x + 6, y + 5) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.background.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(surface.pixelColor(0, 0), QColor(7, 200, 99)) << "outside the layers stays";
    }
}

// An overlay nobody drew on is skipped when the layers are put on the control; any way of changing
// it makes it count, and clearing it makes it transparent again.
TEST(PainterBaseTest, AnOverlayIsDrawnOnceAnythingChangedItUntilItIsCleared)
{
    const QColor ink(0, 0, 255);
    // Each entry changes the overlay in a different way: through a painter, setPixelColor, fill, a
    // raw scanLine pointer, or a painter while another QImage shares the data. All of them must
    // make OverlayIsClear false.
    const std::pair<const char*, std::function<void(QImage&)>> changes[] = {
        {"painter", [&](QImage& image) { QPainter(&image).fillRect(QRect(4, 2, 3, 3), ink); }},
        {"setPixelColor", [&](QImage& image) { image.setPixelColor(5, 3, ink); }},
        {"fill", [&](QImage& image) { image.fill(ink); }},
        {"scanLine",
         [&](QImage& image) { reinterpret_cast<QRgb*>(image.scanLine(3))[5] = ink.rgba(); }},
        {"painter on a shared copy",
         [&](QImage& image) {
             // Holding a copy makes the image data shared, so painting makes Qt detach it first;
             // the change must still be noticed on the overlay itself.
             const QImage kept = image;
             QPainter(&image).fillRect(QRect(4, 2, 3, 3), ink);
         }},
    };
    for (const auto& [name, change] : changes) {
        QWidget control;
        QPalette palette = control.palette();
        palette.setColor(QPalette::Window, QColor(240, 245, 245));
        control.setPalette(palette);
        PlainPainter p;
        p.AttachControlPart(&control, 12, 8);
        // With the base cleared and the overlay empty, the window colour is what shows at the
        // probe pixel.
        p.ClearBase();
        // Draws the layers onto a fresh black surface and reads (5, 3), a pixel that every change
        // in the list writes.
        const auto shown = [&p] {
            QImage surface(12, 8, QImage::Format_RGB32);
            surface.fill(Qt::black);
            QPainter s(&surface);
            p.DrawLayers(s, QPoint(0, 0));
            s.end();
            return surface.pixelColor(5, 3);
        };
        EXPECT_TRUE(p.OverlayIsClear()) << name;
        EXPECT_EQ(InkIn(p.OverlayBitmap, p.OverlayBitmap.rect()), 0) << name << ": a new overlay is transparent";
        EXPECT_EQ(shown(), QColor(240, 245, 245)) << name;

        change(p.OverlayBitmap);
        EXPECT_FALSE(p.OverlayIsClear()) << name;
        EXPECT_EQ(shown(), ink) << name;

        // Clearing must reset the flag and wipe the pixels alike, or an old change would either be
        // skipped or reappear.
        p.ClearOverlay();
        EXPECT_TRUE(p.OverlayIsClear()) << name;
        EXPECT_EQ(InkIn(p.OverlayBitmap, p.OverlayBitmap.rect()), 0) << name;
        EXPECT_EQ(shown(), QColor(240, 245, 245)) << name;
    }
}

// Colorize recolours in place. The grey pixel takes the accent's hue and saturation at its own
// lightness of 128. Black and white stay, since lightness 0 and 255 look the same at any hue, and
// the alpha-100 pixel keeps its alpha.
TEST(PainterBaseTest, ColorizeTakesHueAndSaturationKeepsLightnessAndAlpha)
{
    QImage icon(4, 1, QImage::Format_ARGB32_Premultiplied);
    icon.setPixelColor(0, 0, QColor(128, 128, 128));
    icon.setPixelColor(1, 0, QColor(0, 0, 0));
    icon.setPixelColor(2, 0, QColor(255, 255, 255));
    icon.setPixelColor(3, 0, QColor(128, 128, 128, 100));
    TKorvexPravelControlBitmapCreator::Colorize(icon, 0x00FF9600); // an orange-blue accent: R 0, G 150, B 255
    const QColor accent(0, 150, 255);
    const QColor grey = icon.pixelColor(0, 0);
    EXPECT_NEAR(grey.hslHue(), accent.hslHue(), 2);
    EXPECT_NEAR(grey.hslSaturation(), accent.hslSaturation(), 3);
    EXPECT_NEAR(grey.lightness(), 128, 2);
    EXPECT_EQ(icon.pixelColor(1, 0), QColor(0, 0, 0));
    EXPECT_EQ(icon.pixelColor(2, 0), QColor(255, 255, 255));
    const QColor faint = icon.pixelColor(3, 0);
    EXPECT_EQ(faint.alpha(), 100);
    // The wider hue tolerance allows for the precision a premultiplied pixel at alpha 100 loses.
    EXPECT_NEAR(faint.hslHue(), accent.hslHue(), 4);
}

// With ScrollOffset 50, ToScrolled moves a rect up by 50, and a rect counts as visible when any of
// its shifted rows falls in 0 to 99. Rows 40 to 49 shift to -10 to -1, hidden; rows 41 to 50 shift
// to -9 to 0, visible.
TEST(PainterBaseTest, VisibilityAndScrollingShiftByTheScrollOffset)
{
    PlainPainter p;
    p.AttachSize(100, 100);
    p.ScrollOffset = 50;
    EXPECT_EQ(p.ToScrolled(QRect(0, 60, 10, 10)), QRect(0, 10, 10, 10));
    const struct {
        QRect rect;
        bool alreadyScrolled;
        bool visible;
    } cases[] = {
        {QRect(0, 40, 10, 10), false, false},  // ends at 50, scrolled to 0
        {QRect(0, 41, 10, 10), false, true},   // last row reaches the top
        {QRect(0, 149, 10, 10), false, true},  // first row at the bottom
        {QRect(0, 150, 10, 10), false, false},
        {QRect(0, 90, 10, 20), true, true},
        {QRect(0, 100, 10, 20), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.IsRectVisible(c.rect, c.alreadyScrolled), c.visible) << c.rect.top();
    }
}

} // namespace
