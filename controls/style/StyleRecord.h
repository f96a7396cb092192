#pragma once

// The style record: one design record per element of the window, the three process-wide styles
// (light default, warning variant, dark variant), their palettes, the start-up adjustments and the
// typeface groups with the locale and dyslexic substitutions.
//
// Controls copy the record they need from DefaultStyle() when they are built and again when a
// style is applied to them; all of this is used on the UI thread only.

#include <chrono>
#include <cstdint>
#include <string>

#include "controls/SharedDesign.h"
#include "controls/statusbuttons/StatusButtonDesign.h"
#include "controls/table/TableDesign.h"
#include "controls/wheel/WheelDesign.h"

struct TKorvex3StyleWindow {
    double Width = 880;  // absolute
    double Height = 495; // absolute
    TColor BackgroundColor = 0x00F5F5F0;
    TColor FontColor = 0x00545252;
    std::string FontName = kTypefaceRegular;

    [[nodiscard]] std::int32_t ScaledWidth() const;  // horizontal dpi
    [[nodiscard]] std::int32_t ScaledHeight() const;
};

struct TKorvex3StyleAbout {
    double Width = 880;
    double Height = 495;
    TColor FontColor = 0x00545252;
    std::string FontName = kTypefaceRegular;
    std::string FontNameSmall = kTypefaceExtraLight;
    double FontSizeProduct = 33; // absolute
    double FontSizeComments = 16;
    double FontSizeCopyright = 11;

    [[nodiscard]] std::int32_t ScaledFontSizeProduct() const;
    [[nodiscard]] std::int32_t ScaledFontSizeComments() const;
    [[nodiscard]] std::int32_t ScaledFontSizeCopyright() const;
};

struct TKorvexButtonBarDesignSettings : TKorvexReferenceFrame {
    bool DebugRects = true; // no painter reads it
    double IconHeight = 69.0 / 495;
    bool IconWidthRelative = true;
    std::int32_t IconMaxHorizontalCount = 6;
    bool SubMenuMultiRow = true;
    bool SubMenuSpreadSingleRowWidth = true;
    double CollapsedBarHeight = 52.0 / 495;
    double ExpandedBarHeight = 161.0 / 495;
    double IconRowHeight = 131.0 / 495;
    std::chrono::milliseconds AnimationDuration{200};
    std::int32_t AnimationUpdateFrequencyMS = 25;
    double ShadowHeight = 10.0 / 495;
    TColor ShadowColor = 0x00B1B0AA;
    double ShadowOpacity = 0.4;
    TColor ShadowTransparencyStartColor = 0x00C0C0C0;
    double UpperLineWidth = 1.0 / 495;
    TColor UpperLineColor = 0x00B1B0AA;
    TColor HoverColor = 0x00FF9600;
    std::int32_t HoverHue = 40000;
    std::int32_t HoverMode = 1;
    TColor FocusColor = 0x00FFC800;
    std::int32_t FocusHue = 40000;
    std::int32_t FocusMode = 2;
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 14, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);
    TColor PageViewTextColor = 0x00FF9600;
    TColor JumperColor = 0x00808080;
    double JumperTopOffset = 16.0 / 495;
    double JumperWidth = 30.0 / 880;
    double JumperHeight = 9.0 / 495;
    std::int32_t JumperLineCount = 3;
    std::int32_t FocusDistancePixels = 2; // plain pixels
    bool PageViewExpandable = false;
    std::int32_t PageViewButtonMode = 3;
    TColor PageViewButtonColor = 0x00DCDCD7;

    [[nodiscard]] std::int32_t ScaledIconHeight() const { return ScaleHeight(IconHeight); }
    [[nodiscard]] std::int32_t ScaledCollapsedBarHeight() const { return ScaleHeight(CollapsedBarHeight); }
    [[nodiscard]] std::int32_t ScaledExpandedBarHeight() const { return ScaleHeight(ExpandedBarHeight); }
    [[nodiscard]] std::int32_t ScaledIconRowHeight() const { return ScaleHeight(IconRowHeight); }
    [[nodiscard]] std::int32_t ScaledShadowHeight() const { return ScaleHeight(ShadowHeight); }
    [[nodiscard]] std::int32_t ScaledUpperLineWidth() const { return ScaleHeight(UpperLineWidth); }
    [[nodiscard]] std::int32_t ScaledJumperTopOffset() const { return ScaleHeight(JumperTopOffset); }
    [[nodiscard]] std::int32_t ScaledJumperHeight() const { return ScaleHeight(JumperHeight); }
    [[nodiscard]] std::int32_t ScaledJumperWidth() const { return ScaleWidth(JumperWidth); }
    // N(255 x ShadowOpacity) as a byte.
    [[nodiscard]] std::uint8_t ShadowAlpha() const;
};

struct TKorvexMenuBarDesignSettings : TKorvexReferenceFrame {
    bool UseDarkLogo = false;
    bool ReplacesSystemWindowTitleBar = true;
    bool DebugGuideLines = false;
    double LogoTopOffset = 9.0 / 495;
    double TopOffset = 14.0 / 495;
    double LeftOffset = 40.0 / 880;
    double Height = 42.0 / 495;
    double ButtonWidth = 100.0 / 880;
    double ButtonSpacer = 70.0 / 880;
    std::int32_t HoverMode = 2;
    std::int32_t FocusMode = 1;
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 13, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);
    TColor LineColor = 0x00B1B0AA;
    double SystemButtonWidth = 14.0 / 880;
    double SystemButtonDistance = 13.0 / 880;
    bool ShowSystemButtons = false;

    [[nodiscard]] std::int32_t ScaledLeftOffset() const { return ScaleWidthHorizontal(LeftOffset); }
    [[nodiscard]] std::int32_t ScaledButtonWidth() const { return ScaleWidthHorizontal(ButtonWidth); }
    [[nodiscard]] std::int32_t ScaledSystemButtonWidth() const { return ScaleWidthHorizontal(SystemButtonWidth); }
    [[nodiscard]] std::int32_t ScaledButtonSpacer() const { return ScaleWidth(ButtonSpacer); }
    [[nodiscard]] std::int32_t ScaledSystemButtonDistance() const { return ScaleWidth(SystemButtonDistance); }
    [[nodiscard]] std::int32_t ScaledLogoTopOffset() const { return ScaleHeight(LogoTopOffset); }
    [[nodiscard]] std::int32_t ScaledTopOffset() const { return ScaleHeight(TopOffset); }
    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
};

struct TKorvexNewsLabelDesignSettings : TKorvexReferenceFrame {
    TKorvexFontDesignSettings HeaderFont = MakeFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 14, 10,
                                                          0x00545252, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings TextFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 14, 5, 0x00545252,
                                                        0x00545252, 0x00545252, clNone);
    std::int32_t FocusMode = 2;
    std::int32_t HoverMode = 2;
};

struct TKorvex3LinkPanelDesignSettings : TKorvexReferenceFrame {
    double TopMargin = 27.0 / 495;
    double LeftMargin = 40.0 / 880;
    double LinkWidth = 240.0 / 880;
    double LinkHeight = 28.0 / 495;
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 16, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);

    [[nodiscard]] std::int32_t ScaledTopMargin() const { return ScaleHeight(TopMargin); }
    [[nodiscard]] std::int32_t ScaledLinkHeight() const { return ScaleHeight(LinkHeight); }
    [[nodiscard]] std::int32_t ScaledLeftMargin() const { return ScaleWidthHorizontal(LeftMargin); }
    [[nodiscard]] std::int32_t ScaledLinkWidth() const { return ScaleWidthHorizontal(LinkWidth); }
};

struct TKorvexStatisticsOverviewDesignSettings : TKorvexReferenceFrame {
    double Height = 180.0 / 495;
    double NumberFontLineOffset = 20.0 / 495;
    std::int32_t TickWidth = 3;
    double TextDistance = 10.0 / 880;
    double TextDistanceLineLength = 40.0 / 880;
    TKorvexFontDesignSettings CountFont = MakeFontDesign(kTypefaceThin, kTypefaceThinFile, 52, 5, 0x00FF9600,
                                                         0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 14, 5, 0x00545252,
                                                    0x00545252, 0x00545252, clNone);
    TKorvexFontDesignSettings FontPercentage = MakeFontDesign(kTypefaceThin, kTypefaceThinFile, 32, 5, 0x00545252,
                                                              0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings FontCaption = MakeFontDesign(kTypefaceThin, kTypefaceThinFile, 18, 5, 0x00545252,
                                                           0x00FF9600, 0x00FF9600, clNone);

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledNumberFontLineOffset() const { return ScaleHeight(NumberFontLineOffset); }
    [[nodiscard]] std::int32_t ScaledTextDistance() const { return ScaleWidth(TextDistance); }
    [[nodiscard]] std::int32_t ScaledTextDistanceLineLength() const { return ScaleWidth(TextDistanceLineLength); }
};

struct TKorvexStatisticsHistoryDesignSettings : TKorvexReferenceFrame {
    double Height = 180.0 / 495;
    std::int32_t XLineCount = 5;
    double DotRadiusX = 2.0 / 495; // stored over 495, scaled against the reference width
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 12, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);
    std::int32_t LineWidth = 2;
    TColor LineColor = 0x00B1B0AA;
    double TopOffset = 15.0 / 495;
    double BottomAxleOffset = 10.0 / 495;
    double BottomAxleTextOffset = 5.0 / 495;

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledTopOffset() const { return ScaleHeight(TopOffset); }
    [[nodiscard]] std::int32_t ScaledBottomAxleOffset() const { return ScaleHeight(BottomAxleOffset); }
    [[nodiscard]] std::int32_t ScaledBottomAxleTextOffset() const { return ScaleHeight(BottomAxleTextOffset); }
    [[nodiscard]] std::int32_t ScaledDotRadiusX() const { return ScaleWidth(DotRadiusX); }
};

struct TKorvexDrivePickerDesignSettings : TKorvexReferenceFrame {
    double Height = 311.0 / 495;
    double TopOffset = 80.0 / 495;
    double ColumnWidth = 130.0 / 880;
    TKorvexFontDesignSettings Font = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 12, 5, 0x00545252,
                                                    0x00FF9600, 0x00FF9600, clNone);

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledTopOffset() const { return ScaleHeight(TopOffset); }
    [[nodiscard]] std::int32_t ScaledColumnWidth() const { return ScaleWidth(ColumnWidth); }
};

struct TKorvexDialogDesignSettings : TKorvexReferenceFrame {
    bool DebugRects = false;
    TColor BackgroundColor = 0x004E4138;
    TColor LineColor = 0x0082786E;
    double Width = 450.0 / 880;
    double Height = 300.0 / 495;
    double HeaderHeight = 59.0 / 495;
    double ButtonBarHeight = 36.0 / 495;
    double IconLeftDistance = 13.0 / 880;
    double IconBottomDistance = 13.0 / 495;
    double HeaderTextBottomDistance = 20.0 / 495;
    double CaptionTopDistance = 20.0 / 495;
    double TextSideDistance = 48.0 / 880;
    TKorvexFontDesignSettings HeaderFont = MakeFontDesign(kTypefaceExtraLight, kTypefaceExtraLightFile, 26, 0,
                                                          0x00F5F5F5, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings CaptionFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 16, 0, 0x00FF9600,
                                                           0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings TextFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 12, 0, 0x00F5F5F5,
                                                        0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings DetailFont = MakeFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 12, 0,
                                                          0x00F5F5F5, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings ButtonFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 12, 0, 0x00F5F5F5,
                                                          0x00FF9600, 0x00FF9600, clNone);

    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledHeaderHeight() const { return ScaleHeight(HeaderHeight); }
    [[nodiscard]] std::int32_t ScaledButtonBarHeight() const { return ScaleHeight(ButtonBarHeight); }
    [[nodiscard]] std::int32_t ScaledIconBottomDistance() const { return ScaleHeight(IconBottomDistance); }
    [[nodiscard]] std::int32_t ScaledHeaderTextBottomDistance() const { return ScaleHeight(HeaderTextBottomDistance); }
    [[nodiscard]] std::int32_t ScaledCaptionTopDistance() const { return ScaleHeight(CaptionTopDistance); }
    [[nodiscard]] std::int32_t ScaledWidth() const { return ScaleWidth(Width); }
    [[nodiscard]] std::int32_t ScaledIconLeftDistance() const { return ScaleWidth(IconLeftDistance); }
    [[nodiscard]] std::int32_t ScaledTextSideDistance() const { return ScaleWidth(TextSideDistance); }
};

struct TKorvex3Style {
    TKorvex3StyleWindow Window;
    TKorvex3StyleAbout About;
    TKorvexCheckboxDesignSettings Checkbox;
    TKorvexProgressBarDesignSettings ProgressBar;
    TKorvexOptionsViewDesignSettings OptionsView;
    TKorvexWheelDesignSettings Wheel;
    TKorvexStatusButtonDesignSettings StatusButton;
    TKorvexButtonBarDesignSettings ButtonBar;
    TKorvexMenuBarDesignSettings MenuBar;
    TKorvexNewsLabelDesignSettings NewsLabel;
    TKorvex3LinkPanelDesignSettings LinkPanel;
    TKorvexTableDesignSettings Table;
    TKorvexStatisticsOverviewDesignSettings StatisticsOverview;
    TKorvexStatisticsHistoryDesignSettings StatisticsHistory;
    TKorvexDrivePickerDesignSettings DrivePicker;
    TKorvexDialogDesignSettings Dialog;
};

// The three process-wide styles: the light default ("standard" in the style file), the warning
// variant (kept, loaded and saved; no window applies it) and the dark variant ("critical").
[[nodiscard]] TKorvex3Style& DefaultStyle();
[[nodiscard]] TKorvex3Style& WarningStyle();
[[nodiscard]] TKorvex3Style& DarkStyle();

struct TKorvex3StylePalette {
    TColor BackgroundColor;
    TColor FillColor;
    TColor LineColor;
    TColor TextColor;
    TColor AccentColor;
};
inline constexpr TKorvex3StylePalette kWarningPalette{0x00807A78, 0x006E6664, 0x00ABA9A4, 0x00F5F5F5, 0x00FF9600};
inline constexpr TKorvex3StylePalette kDarkPalette{0x004E4138, 0x0045372C, 0x0082786E, 0x00F5F5F5, 0x00FF9600};

// Sets exactly the palette's fields of STYLE, and the dark logo (every palette is dark); every
// other field keeps its value.
void ApplyPalette(TKorvex3Style& style, const TKorvex3StylePalette& palette);

// What the style start-up depends on, so tests can pin it.
struct TStyleStartupInputs {
    bool DebugRect = false;        // the debugrect switch
    bool BetweenTheYears = false;  // the betweentheyears switch
    int Month = 1;                 // today's local date
    int Day = 1;
};

// Resets the default style to its built-in values, applies the switches (debug outlines; the
// frosty wheel shadow from 24 to 31 December or with betweentheyears) and derives the two
// variants from it.
void StartStyles(const TStyleStartupInputs& inputs);
// Module start-up and tear-down steps: StartStyles with the command line and today's date; the
// tear-down returns all three styles to their built-in values.
void Korvex3StyleStartup();
void Korvex3StyleTeardown();

// Typeface groups: each setter renames the group's font fields in all three styles. Only the
// SemiBold setter also stores FileName; the others ignore it.
void SetRegularTypeface(const std::string& typeface, const std::string& fileName);
void SetThinTypeface(const std::string& typeface, const std::string& fileName);
void SetSemiBoldTypeface(const std::string& typeface, const std::string& fileName);
void SetExtraLightTypeface(const std::string& typeface, const std::string& fileName);

// The dyslexic typeface and the files it is shipped in.
inline constexpr const char* kDyslexicTypeface = "OpenDyslexic 3";
inline constexpr const char* kDyslexicRegularFile = "OpenDyslexic3-Regular.ttf";
inline constexpr const char* kDyslexicBoldFile = "OpenDyslexic3-Bold.ttf";

// Reads "locale/fonts.lst" beside the program (name=value lines, names compared without regard to
// case); when LANGUAGECODE (or the code with "-" replaced by "_") is listed, its value becomes the
// typeface of all four groups. A missing file or code changes nothing; read errors are written to
// the debug log and swallowed.
void LoadLocaleBasedFonts(const std::string& languageCode);
void LoadLocaleBasedFontsFrom(const std::string& fontsListPath, const std::string& languageCode);
// Switches every group to the dyslexic typeface and shrinks the status-button font to 9.
void UseDyslexicFonts();
[[nodiscard]] bool IsDyslexicFontActive();
// The first call in a run clears the dyslexic flag; later calls do nothing.
void BackupStyleFonts();
