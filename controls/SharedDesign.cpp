/*
 * Turns reference-frame fractions and font sizes into pixels at the screen's resolution, and
 * builds font records for the built-in styles.
 */
#include "controls/SharedDesign.h"

#include "controls/ScreenDpi.h"

std::int32_t TKorvexReferenceFrame::ScaleHeight(double fraction) const
{
    // At 96 dpi the fraction 14/495 gives 14 px; at 144 dpi it gives 21.
    return N(double(ScreenDpiY()) * ReferenceHeight * fraction / 96.0);
}

std::int32_t TKorvexReferenceFrame::ScaleWidth(double fraction) const
{
    // Widths use the vertical resolution here too, so both sides scale by one factor;
    // ScaleWidthHorizontal takes the horizontal one.
    return N(double(ScreenDpiY()) * ReferenceWidth * fraction / 96.0);
}

std::int32_t TKorvexReferenceFrame::ScaleWidthHorizontal(double fraction) const
{
    return N(double(ScreenDpiX()) * ReferenceWidth * fraction / 96.0);
}

std::int32_t TKorvexFontDesignSettings::ScaledFontSize() const { return ScaleByDpi(ScreenDpiY(), FontSize); }

TKorvexFontDesignSettings MakeFontDesign(const char* name, const char* file, double size, std::int32_t tracking,
                                         TColor color, TColor focused, TColor hovered, TColor background)
{
    TKorvexFontDesignSettings f;
    f.FontName = name;
    f.FontFilename = file;
    f.FontSize = size;
    f.Tracking = tracking;
    f.FontColor = color;
    f.FontFocusedColor = focused;
    f.FontHoveredColor = hovered;
    f.BackgroundColor = background;
    return f;
}
