/*
 * Turns the wheel design's sizes into pixels for the current screen dpi, mixes colours, and
 * chooses the outer ring's gradient colours from the progress level. Lengths stored as fractions
 * of a diameter become dpi × diameter × fraction / 96, while absolute sizes go through ScaleByDpi.
 * GetCompleteColors picks the level with GetLevel and blends end colours with Mix.
 */
#include "controls/wheel/WheelDesign.h"

#include <algorithm>

#include "controls/ScreenDpi.h"

std::int32_t TKorvexWheelFontDesignSettings::ScaledFontSize() const { return ScaleByDpi(ScreenDpiY(), FontSize); }

std::int32_t TKorvexWheelFontDesignSettings::ScaledFontTopLine() const
{
    // Example: at 144 dpi with StyleDiameter 282 and FontTopLine 122/282, the result is 144 × 122
    // / 96 = 183.
    return N(double(ScreenDpiY()) * StyleDiameter * FontTopLine / 96.0);
}

std::int32_t TKorvexWheelFontDesignSettings::ScaledFontBottomLine() const
{
    return N(double(ScreenDpiY()) * StyleDiameter * FontBottomLine / 96.0);
}

TKorvexWheelFontDesignSettings MakeWheelFontDesign(const char* name, const char* file, double size,
                                                   std::int32_t tracking, TColor color, double topLine,
                                                   double bottomLine)
{
    // Fields not passed in keep their defaults: StyleDiameter 282, no background colour and the
    // just-shrink size mode.
    TKorvexWheelFontDesignSettings f;
    f.FontName = name;
    f.FontFilename = file;
    f.FontSize = size;
    f.Tracking = tracking;
    f.FontColor = color;
    f.FontTopLine = topLine;
    f.FontBottomLine = bottomLine;
    return f;
}

TColor Mix(TColor a, std::int32_t wa, TColor b, std::int32_t wb)
{
    wa = std::clamp(wa, 0, 255);
    wb = std::clamp(wb, 0, 255);
    // Weight b is tested first, so when both weights are zero the result is a.
    if (wb == 0) {
        return a;
    }
    if (wa == 0) {
        return b;
    }
    const auto channel = [&](std::uint8_t ca, std::uint8_t cb) {
        // Example: weights 204 and 51 on channels 200 and 100 give (40800 + 5100) / 255 = 180.
        return std::uint8_t(N(double(ca * wa + cb * wb) / double(wa + wb)));
    };
    return RGBToColor(channel(RedOf(a), RedOf(b)), channel(GreenOf(a), GreenOf(b)), channel(BlueOf(a), BlueOf(b)));
}

std::int32_t TKorvexWheelDesignSettings::ScaledDiameter() const { return ScaleByDpi(ScreenDpiY(), Diameter); }
std::int32_t TKorvexWheelDesignSettings::ScaledTickWidth() const { return ScaleByDpi(ScreenDpiY(), TickWidth); }
std::int32_t TKorvexWheelDesignSettings::ScaledStatusTickWidth() const
{
    return ScaleByDpi(ScreenDpiY(), StatusTickWidth);
}

std::int32_t TKorvexWheelDesignSettings::ScaledOuterProgressWidth() const
{
    // Example: a ProgressDistance of 6/282 on a diameter of 282 at 144 dpi gives 9 pixels.
    return N(double(ScreenDpiY()) * Diameter * OuterProgressWidth / 96.0);
}

std::int32_t TKorvexWheelDesignSettings::ScaledInnerProgressWidth() const
{
    return N(double(ScreenDpiY()) * Diameter * InnerProgressWidth / 96.0);
}

std::int32_t TKorvexWheelDesignSettings::ScaledProgressDistance() const
{
    return N(double(ScreenDpiY()) * Diameter * ProgressDistance / 96.0);
}

std::int32_t TKorvexWheelDesignSettings::GetLevel(double progress) const
{
    if (progress <= CriticalThreshold) {
        return 0;
    }
    if (progress <= WarningThreshold) {
        return 1;
    }
    return 2;
}

TColor TKorvexWheelDesignSettings::GetCompleteColors(double progress, TColor& start, TColor& end) const
{
    // Example: progress 0.4 with offset 1/3 gives about 0.0667 × 765 ≈ 51.
    const auto weight = [progress](double offset) { return std::clamp(N((progress - offset) * 3 * 255), 0, 255); };
    switch (GetLevel(progress)) {
    case 0:
        start = OuterCompleteColorCriticalStart;
        if (ColorChangeMode == 1) {
            const std::int32_t w = weight(0.0);
            // Mode 1 moves each level's end colour toward the next level's; mode 2 moves it from
            // the previous level's. With thresholds at 1/3 and 2/3, both reach the same colour on
            // each side of a level boundary.
            end = Mix(OuterCompleteColorCriticalEnd, 255 - w, OuterCompleteColorWarningEnd, w);
        } else {
            end = OuterCompleteColorCriticalEnd;
        }
        break;
    case 1:
        start = OuterCompleteColorWarningStart;
        if (ColorChangeMode == 1) {
            const std::int32_t w = weight(1.0 / 3);
            end = Mix(OuterCompleteColorWarningEnd, 255 - w, OuterCompleteColorProtectedEnd, w);
        } else if (ColorChangeMode == 2) {
            const std::int32_t w = weight(1.0 / 3);
            end = Mix(OuterCompleteColorCriticalEnd, 255 - w, OuterCompleteColorWarningEnd, w);
        } else {
            end = OuterCompleteColorWarningEnd;
        }
        break;
    default:
        start = OuterCompleteColorProtectedStart;
        if (ColorChangeMode == 2) {
            const std::int32_t w = weight(2.0 / 3);
            end = Mix(OuterCompleteColorWarningEnd, 255 - w, OuterCompleteColorProtectedEnd, w);
        } else {
            end = OuterCompleteColorProtectedEnd;
        }
        break;
    }
    return end;
}
