#pragma once

// Design record of the progress wheel, its text lines and the enumerations of its modes.

#include <chrono>
#include <cstdint>
#include <string>

#include "controls/SharedDesign.h"

// Mode fields keep their ordinal as a 32-bit integer (a style file may carry any value); these
// enumerations name the ordinals.
enum TKorvex3WheelTickMode : std::int32_t { tmNone, tmStatus, tmProgress, tmContinuous };
enum TKorvex3WheelTextMode : std::int32_t { txmNone, txmOneLine, txmTwoLines, txmProgress, txmLevel };
enum TKorvex3WheelTextSizeMode : std::int32_t { tsmFixed, tsmBoth, tsmJustShrink };
enum TKorvex3WheelColorMode : std::int32_t { wcmCritical, wcmWarning, wcmProtected };
enum TKorvex3WheelFocusHoverMode : std::int32_t { fhmNone, fhmWheelBackground, fhmInnerCircleColor };
enum TKorvex3WheelGradientMode : std::int32_t { wgmPlain, wgmLinear, wgmCircular };
enum TKorvex3WheelShadowMode : std::int32_t { wsmNone, wsmSilhouette, wsmFrostyAll, wsmFrostyWheel };

// One text line of the wheel, placed in a band measured from the top of a wheel of StyleDiameter.
struct TKorvexWheelFontDesignSettings {
    std::int32_t StyleDiameter = 282;
    std::string FontName;
    std::string FontFilename;
    double FontSize = 0;
    std::int32_t Tracking = 0;
    TColor FontColor = 0;
    TColor BackgroundColor = clNone;
    std::int32_t TextSizeMode = tsmJustShrink;
    double FontTopLine = 0;    // fraction of StyleDiameter
    double FontBottomLine = 0; // fraction of StyleDiameter

    [[nodiscard]] std::int32_t ScaledFontSize() const;
    [[nodiscard]] std::int32_t ScaledFontTopLine() const;
    [[nodiscard]] std::int32_t ScaledFontBottomLine() const;
};

[[nodiscard]] TKorvexWheelFontDesignSettings MakeWheelFontDesign(const char* name, const char* file, double size,
                                                                 std::int32_t tracking, TColor color,
                                                                 double topLine, double bottomLine);

struct TKorvexWheelDesignTextSettings {
    TKorvexWheelFontDesignSettings Upper;
    TKorvexWheelFontDesignSettings Lower;
};

// Alpha-weighted average of two opaque colours: each channel (a x wa + b x wb) / (wa + wb) to the
// nearest integer. Weights are clamped to 0..255; a weight of 0 gives the other colour.
[[nodiscard]] TColor Mix(TColor a, std::int32_t wa, TColor b, std::int32_t wb);

struct TKorvexWheelDesignSettings : TKorvexReferenceFrame {
    bool DebugRects = false;
    double TopOffset = 29.0 / 495;
    double Diameter = 282; // absolute, pixels at 96 dpi
    double OuterProgressWidth = 25.0 / 282; // fractions of Diameter
    double InnerProgressWidth = 3.0 / 282;
    double ProgressDistance = 6.0 / 282;
    std::int32_t OuterShadow = wsmSilhouette;
    TColor OuterShadowColor = 0x00000000;
    double OuterShadowOpacity = 0.4;
    double OuterShadowOffset = 6.0 / 282;
    double OuterShadowSpread = 0.0;
    bool OuterShadowParallax = false;
    std::int32_t OuterGradientMode = wgmCircular;
    std::int32_t InnerGradientMode = wgmPlain;
    std::int32_t ColorChangeMode = 2; // 0 to 2, see GetCompleteColors
    TColor OuterIncompleteColor = 0x00DCDCD7;
    TColor InnerIncompleteColor = 0x00DCDCD7;
    TColor OuterCompleteColorProtectedStart = 0x00FF9600;
    TColor OuterCompleteColorProtectedEnd = 0x00FFC800;
    TColor OuterCompleteColorWarningStart = 0x00FF9600;
    TColor OuterCompleteColorWarningEnd = 0x00FF00BE;
    TColor OuterCompleteColorCriticalStart = 0x00FF9600;
    TColor OuterCompleteColorCriticalEnd = 0x002300FF;
    TColor InnerCompleteColorStart = 0x00FF9600;
    TColor InnerCompleteColorEnd = 0x00FF9600;
    std::int32_t HoverMode = fhmInnerCircleColor;
    TColor HoverColor = 0x00FF9600;
    TColor HoverTextColor = 0x00FFFFFF;
    std::int32_t FocusMode = fhmInnerCircleColor;
    TColor FocusColor = 0x00FFC800;
    TColor FocusTextColor = 0x00FFFFFF;
    TColor ContinuousColor = 0x00FFC800;
    double ContinuousSpeed = 0.5;
    bool ContinuousClockwise = true;
    std::int32_t ContinuousIntervalMS = 50;
    double ContinuousArcLength = 0.25;
    std::int32_t ContinuousModifier = 0;
    std::int32_t TickCount = 36;
    double TickWidth = 3; // absolute
    std::int32_t StatusTickCount = 3;
    double StatusTickWidth = 4; // absolute
    double CriticalThreshold = 1.0 / 3;
    double WarningThreshold = 2.0 / 3;
    TKorvexWheelDesignTextSettings StandardText{
        MakeWheelFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 33, 0, 0x00545252, 122.0 / 282, 146.0 / 282),
        MakeWheelFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 12, 10, 0x00545252, 160.0 / 282, 169.0 / 282)};
    TKorvexWheelDesignTextSettings ProgressText{
        MakeWheelFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 54, 0, 0x00FF9600, 111.0 / 282, 146.0 / 282),
        MakeWheelFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 12, 10, 0x00545252, 160.0 / 282, 169.0 / 282)};
    TKorvexWheelDesignTextSettings LevelText{
        MakeWheelFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 54, 0, 0x00FF9600, 85.0 / 282, 122.0 / 282),
        MakeWheelFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 33, 10, 0x00545252, 139.0 / 282, 162.0 / 282)};
    std::int32_t LineOneAutoSize = 2;
    TKorvexFontDesignSettings OneLineTextFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 33, 0,
                                                               0x00545252, 0x00545252, 0x00545252, clNone);
    std::chrono::milliseconds AnimateDuration{1000};
    bool AnimateFixedDuration = false;
    std::int32_t AnimationUpdateFrequencyMS = 10;
    TColor TextBackgroundColor = clNone;
    std::int32_t AutoSetPosition = 1;

    [[nodiscard]] std::int32_t ScaledDiameter() const;
    [[nodiscard]] std::int32_t ScaledTickWidth() const;
    [[nodiscard]] std::int32_t ScaledStatusTickWidth() const;
    [[nodiscard]] std::int32_t ScaledTopOffset() const { return ScaleHeight(TopOffset); }
    [[nodiscard]] std::int32_t ScaledOuterProgressWidth() const;
    [[nodiscard]] std::int32_t ScaledInnerProgressWidth() const;
    [[nodiscard]] std::int32_t ScaledProgressDistance() const;

    // Store P / Diameter in the matching fraction.
    void SetInnerProgressWidthPixels(double pixels) { InnerProgressWidth = pixels / Diameter; }
    void SetOuterProgressWidthPixels(double pixels) { OuterProgressWidth = pixels / Diameter; }
    void SetProgressDistancePixels(double pixels) { ProgressDistance = pixels / Diameter; }

    // 0 up to and including CriticalThreshold, 1 up to and including WarningThreshold, else 2
    // (NaN too).
    [[nodiscard]] std::int32_t GetLevel(double progress) const;
    // The start and end colours of the completed part of the outer ring at PROGRESS (0 to 1);
    // returns END. The blend offsets 1/3 and 2/3 are fixed, whatever the thresholds say. A
    // ColorChangeMode outside 0 to 2 gives the level's own end colour.
    TColor GetCompleteColors(double progress, TColor& start, TColor& end) const;
};
