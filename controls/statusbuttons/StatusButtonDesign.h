/*
 * Holds the status button's look: position and size as fractions that the reference frame scales
 * to pixels, the ring's level and highlight colours, the font, and the hover and focus modes.
 * Sizes inside the button are fractions of its scaled height or width.
 */
#pragma once

// Design record of the status buttons.

#include <cstdint>

#include "controls/SharedDesign.h"

// The painter reacts to three of these: WheelBackground paints a disc inside the ring,
// TextFocusFrame a dotted frame around the button, and ColoredBackground fills the button.
enum TKorvex3StatusButtonFocusHoverMode : std::int32_t {
    sbfhmNone,
    sbfhmWheelBackground,
    sbfhmTextFocusFrame,
    sbfhmColoredBackground,
    sbfhmTextColor
};

struct TKorvexStatusButtonDesignSettings : TKorvexReferenceFrame {
    bool DebugRects = false;
    double TopOffset = 27.0 / 495;
    double RightOffset = 52.0 / 880;
    double Width = 240.0 / 880;
    double Height = 44.0 / 495;
    // Example: at a scaled height of 44, ProgressWidth gives 30 pixels, WheelWidth 2 and
    // TextTopOffset 6.
    double ProgressWidth = 30.0 / 44; // fractions of the scaled height
    double WheelWidth = 2.0 / 44;
    // Ticks cut the ring into this many segments, spaced evenly from its bottom; 0 leaves it
    // whole.
    std::int32_t StatusTickCount = 3;
    std::int32_t StatusTickWidth = 4; // plain pixels
    TColor CompleteColorCritical = 0x00FFC800;
    TColor CompleteColorWarning = 0x00FFC800;
    TColor CompleteColorGood = 0x00FFC800;
    TColor IncompleteColor = 0x00DCDCD7;
    double CheckmarkThreshold = 0.5; // at or above: the inner symbol is the check mark
    std::int32_t HoverMode = sbfhmTextColor;
    TColor HoverColor = 0x00FF9600;
    std::int32_t FocusMode = sbfhmTextFocusFrame;
    TColor FocusColor = 0x00FFC800;
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 13, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);
    double TextTopOffset = 6.0 / 44;   // fraction of the scaled height
    double TextLeftOffset = 0.01875;   // fraction of the scaled width
    // 2 draws the symbol as lines, 3 as a text glyph, and any other value draws no inner symbol.
    std::int32_t InnerSymbolMode = 2;
    bool AutoSetPosition = true;

    [[nodiscard]] std::int32_t ScaledTopOffset() const { return ScaleHeight(TopOffset); }
    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledRightOffset() const { return ScaleWidth(RightOffset); }
    [[nodiscard]] std::int32_t ScaledWidth() const { return ScaleWidth(Width); }
    [[nodiscard]] std::int32_t ScaledProgressWidth() const { return N(ScaledHeight() * ProgressWidth); }
    [[nodiscard]] std::int32_t ScaledWheelWidth() const { return N(ScaledHeight() * WheelWidth); }
    [[nodiscard]] std::int32_t ScaledTextTopOffset() const { return N(ScaledHeight() * TextTopOffset); }
    [[nodiscard]] std::int32_t ScaledTextLeftOffset() const { return N(ScaledWidth() * TextLeftOffset); }
};
