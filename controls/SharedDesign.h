#pragma once

// Design records shared by many controls: the font record, the check-box, progress-bar and
// option-view looks, and the margins of a drawn control.
//
// Sizes are designed for a window of 880 x 495 pixels at 96 dpi. A record's scaled getters turn
// them into pixels at the screen's resolution: N(dpi x reference x fraction / 96), evaluated left
// to right in double, N rounding halves to even.

#include <cstdint>
#include <string>

#include "controls/DesignUnits.h"

// The four typefaces the styles name, with the files that carry them.
inline constexpr const char* kTypefaceRegular = "Work Sans";
inline constexpr const char* kTypefaceRegularFile = "WorkSans-Regular.ttf";
inline constexpr const char* kTypefaceThin = "Work Sans Thin";
inline constexpr const char* kTypefaceThinFile = "WorkSans-Thin.ttf";
inline constexpr const char* kTypefaceSemiBold = "Work Sans SemiBold";
inline constexpr const char* kTypefaceSemiBoldFile = "WorkSans-SemiBold.ttf";
inline constexpr const char* kTypefaceExtraLight = "Work Sans ExtraLight";
inline constexpr const char* kTypefaceExtraLightFile = "WorkSans-ExtraLight.ttf";

// Style bits of the focused and hovered font styles.
inline constexpr std::int32_t kFontStyleBold = 1;
inline constexpr std::int32_t kFontStyleItalic = 2;
inline constexpr std::int32_t kFontStyleUnderline = 4;
inline constexpr std::int32_t kFontStyleStrikeOut = 8;

// The 880 x 495 reference frame every relative size is a fraction of.
struct TKorvexReferenceFrame {
    std::int32_t ReferenceWidth = 880;
    std::int32_t ReferenceHeight = 495;

    // N(dpi(vertical) x ReferenceHeight x fraction / 96).
    [[nodiscard]] std::int32_t ScaleHeight(double fraction) const;
    // N(dpi(vertical) x ReferenceWidth x fraction / 96).
    [[nodiscard]] std::int32_t ScaleWidth(double fraction) const;
    // N(dpi(horizontal) x ReferenceWidth x fraction / 96).
    [[nodiscard]] std::int32_t ScaleWidthHorizontal(double fraction) const;
};

struct TKorvexFontDesignSettings {
    std::string FontName;
    std::string FontFilename;
    double FontSize = 0; // points at 96 dpi, used as the em height in pixels
    std::int32_t Tracking = 0;
    TColor FontColor = 0;
    TColor FontFocusedColor = 0;
    std::int32_t FontFocusedStyle = 0;
    TColor FontHoveredColor = 0;
    std::int32_t FontHoveredStyle = 0;
    TColor BackgroundColor = clNone;

    // N(dpi x FontSize / 96).
    [[nodiscard]] std::int32_t ScaledFontSize() const;
};

// A font record of the built-in styles (focused and hovered styles are always 0 there).
[[nodiscard]] TKorvexFontDesignSettings MakeFontDesign(const char* name, const char* file, double size,
                                                       std::int32_t tracking, TColor color, TColor focused,
                                                       TColor hovered, TColor background);

struct TKorvexCheckboxDesignSettings : TKorvexReferenceFrame {
    double Width = 200.0 / 880;
    double Height = 14.0 / 495;
    // The fonts' BackgroundColor fills the box or state, FontColor is the caption colour.
    TKorvexFontDesignSettings Background = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                          0x00F5F5F0, 0x00B1B0AA, 0x00B1B0AA, 0x00B1B0AA);
    TKorvexFontDesignSettings EnabledState = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                            0x00F5F5F0, 0x00FF9600, 0x00FF9600, 0x00FF9600);
    TKorvexFontDesignSettings DisabledState = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                             0x00F5F5F0, 0x00545252, 0x00545252, 0x00545252);
    bool DottedCheckedCaption = true; // "* * *" in place of the caption of the unfilled half
    bool InsetBox = true;             // the box is drawn one pixel smaller

    [[nodiscard]] std::int32_t ScaledWidth() const { return ScaleWidthHorizontal(Width); }
    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
};

struct TKorvexProgressBarDesignSettings : TKorvexReferenceFrame {
    double Height = 14.0 / 495;
    TKorvexFontDesignSettings Background = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                          0x00545252, 0x00545252, 0x00545252, 0x00DCDCD7);
    TKorvexFontDesignSettings Progressed = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                          0x00F5F5F0, 0x00F5F5F0, 0x00F5F5F0, 0x00FF9600);

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
};
// The record's name as other modules may spell it.
using TKorvexProgresssBarDesignSettings = TKorvexProgressBarDesignSettings;

struct TKorvexOptionsViewDesignSettings : TKorvexReferenceFrame {
    double Height = 20.0 / 495;
    std::int32_t DecorationMode = 6;
    TColor DecorationColor = 0x00F5F5F0;
    TColor DecorationAltColor = 0x00DCDCD7;
    // Option cells whose text starts with "+", "-", "!" or none of these.
    TKorvexFontDesignSettings PlusFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                        0x00545252, 0x00545252, 0x00545252, 0x00BFE29F);
    TKorvexFontDesignSettings MinusFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                         0x00F5F5F0, 0x00F5F5F0, 0x00F5F5F0, 0x00507FFF);
    TKorvexFontDesignSettings ExclamationFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11,
                                                               0, 0x00545252, 0x00545252, 0x00545252, 0x0000FFDF);
    TKorvexFontDesignSettings PlainFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 11, 0,
                                                         0x00545252, 0x00545252, 0x00545252, 0x00DCDCD7);

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
};

// Five margins of a drawn control, all 0 after construction. Painters use the first as the left
// and the second as the right margin.
class TKorvexControlMargins {
public:
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    std::int32_t Top = 0;
    std::int32_t Bottom = 0;
    std::int32_t Around = 0;

    void Assign(const TKorvexControlMargins& source) { *this = source; }
    bool operator==(const TKorvexControlMargins&) const = default;
};
