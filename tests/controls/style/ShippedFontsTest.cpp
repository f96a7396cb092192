/*
 * Checks that the shipped font files, once registered, serve every typeface the styles name. Each
 * name must resolve to a family that Qt matches exactly. The weights must draw plainly different
 * amounts of ink. The names gathered from the three built-in styles, in both the normal and the
 * dyslexic set, must all be present in the font database. InkOf reduces a face's weight to one
 * number, so the weights can be ordered with plain comparisons.
 */
#include "controls/style/ShippedFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "controls/style/StyleRecord.h"

namespace {

// Ink of a line of capitals drawn in FONT: the weights of the shipped faces differ plainly.
int InkOf(const QFont& font)
{
    // A premultiplied ARGB image filled with transparent, so every alpha above zero comes from the
    // drawn glyphs.
    QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(5, 60), QStringLiteral("HHHHHH"));
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is at most 255 per pixel, so the sum stays within 400 * 80 * 255 = 8,160,000
            // and fits an int.
            ink += qAlpha(image.pixel(x, y));
        }
    }
    return ink;
}

// Every typeface the styles name is found by its name among the shipped files (not a fallback),
// and each weight is its own face: thin < extra light < regular < semi-bold < bold.
TEST(ShippedFontsTest, EveryStyleTypefaceResolvesToAShippedFile)
{
    // Stops here if registration fails, since every check below measures the shipped faces.
    ASSERT_TRUE(RegisterShippedFonts());
    const std::string typefaces[] = {kTypefaceThin, kTypefaceExtraLight, kTypefaceRegular, kTypefaceSemiBold,
                                     kDyslexicTypeface};
    for (const std::string& typeface : typefaces) {
        const QFontInfo info(MakeQFont(typeface, 40));
        EXPECT_EQ(info.family(), ResolveFontFamily(typeface)) << typeface;
        EXPECT_TRUE(info.exactMatch()) << typeface;
    }
    const int thin = InkOf(MakeQFont(kTypefaceThin, 40));
    const int extraLight = InkOf(MakeQFont(kTypefaceExtraLight, 40));
    const int regular = InkOf(MakeQFont(kTypefaceRegular, 40));
    const int semiBold = InkOf(MakeQFont(kTypefaceSemiBold, 40));
    // Bold is the regular typeface with the bold style, not a face of its own name, and must be
    // the heaviest of the five.
    const int bold = InkOf(MakeQFont(kTypefaceRegular, 40, kFontStyleBold));
    EXPECT_LT(thin, extraLight);
    EXPECT_LT(extraLight, regular);
    EXPECT_LT(regular, semiBold);
    EXPECT_LT(semiBold, bold);
    const QFontInfo italic(MakeQFont(kTypefaceRegular, 20, kFontStyleItalic));
    EXPECT_TRUE(italic.italic());
    EXPECT_EQ(italic.family(), "Work Sans");
}

TEST(ShippedFontsTest, NamesUsedByTheStylesAreAllShipped)
{
    ASSERT_TRUE(RegisterShippedFonts());
    StartStyles({});
    std::set<std::string> names;
    const auto collect = [&] {
        for (const TKorvex3Style* s : {&DefaultStyle(), &WarningStyle(), &DarkStyle()}) {
            names.insert(s->Window.FontName);
            names.insert(s->About.FontNameSmall);
            names.insert(s->Table.TableDataStatusPositiveFont.FontName);
            names.insert(s->Table.Header.NumberFont.FontName);
            names.insert(s->Wheel.StandardText.Upper.FontName);
            names.insert(s->OptionsView.PlusFont.FontName);
        }
    };
    collect();
    // The dyslexic switch changes the names the styles hold, so a second pass adds them to the
    // same set, where repeats collapse.
    UseDyslexicFonts();
    collect();
    Korvex3StyleTeardown();
    const QStringList families = QFontDatabase::families();
    for (const std::string& name : names) {
        EXPECT_TRUE(families.contains(ResolveFontFamily(name))) << name;
    }
    // Five distinct names over both passes; any style that starts naming another face changes this
    // count.
    EXPECT_EQ(names.size(), 5u);
}

TEST(ShippedFontsTest, PixelSizeIsTheScaledEmHeight)
{
    TKorvexFontDesignSettings f = DefaultStyle().Table.TableDataFont;
    f.FontSize = 12;
    // The font is sized in pixels, so its pixelSize must equal the settings' ScaledFontSize at the
    // current dpi.
    const QFont font = MakeQFont(f, 0);
    EXPECT_EQ(font.pixelSize(), f.ScaledFontSize());
}

} // namespace
