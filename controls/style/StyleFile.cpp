/*
 * Reads and writes the three style variants (standard, warning, critical) as one XML document
 * whose root is "korvex3style", using pugixml. One set of Fields templates describes every
 * record's layout. Three visitors walk it: Reader fills a style from elements, Writer appends
 * elements, and LayoutLister lists the names and kinds. In memory a size is a fraction of its base
 * at 96 dpi. In the file it is whole pixels at the current screen resolution, so a file written on
 * one screen and read on another changes the sizes in proportion. Colours are written as a table
 * name or as "$" and eight hex digits.
 */
#include "controls/style/StyleFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "controls/ScreenDpi.h"
#include "foundation/logging/DebugLog.h"
#include "platform/AppPaths.h"

namespace {

// One row of the colour table: the text written to the file and the colour value it stands for.
struct NamedColor {
    const char* name;
    TColor value;
};

// Both ways of converting use this table. Encoding returns the first row whose value matches, so
// if two rows shared a value, the later name would never be written. Decoding tries the names in
// table order before it tries any number.
constexpr std::array<NamedColor, 53> kColorNames = {{
    {"clBlack", 0x00000000},       {"clMaroon", 0x00000080},     {"clGreen", 0x00008000},
    {"clOlive", 0x00008080},       {"clNavy", 0x00800000},       {"clPurple", 0x00800080},
    {"clTeal", 0x00808000},        {"clGray", 0x00808080},       {"clSilver", 0x00C0C0C0},
    {"clRed", 0x000000FF},         {"clLime", 0x0000FF00},       {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000},        {"clFuchsia", 0x00FF00FF},    {"clAqua", 0x00FFFF00},
    {"clWhite", 0x00FFFFFF},       {"clMoneyGreen", 0x00C0DCC0}, {"clSkyBlue", 0x00F0CAA6},
    {"clCream", 0x00F0FBFF},       {"clMedGray", 0x00A4A0A0},    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0x80000000 + 0},          {"clBackground", 0x80000000 + 1},
    {"clActiveCaption", 0x80000000 + 2},      {"clInactiveCaption", 0x80000000 + 3},
    {"clMenu", 0x80000000 + 4},               {"clMenuBar", 0x80000000 + 30},
    {"clMenuHighlight", 0x80000000 + 29},     {"clMenuText", 0x80000000 + 7},
    {"clWindow", 0x80000000 + 5},             {"clWindowFrame", 0x80000000 + 6},
    {"clWindowText", 0x80000000 + 8},         {"clCaptionText", 0x80000000 + 9},
    {"clActiveBorder", 0x80000000 + 10},      {"clInactiveBorder", 0x80000000 + 11},
    {"clAppWorkspace", 0x80000000 + 12},      {"clHighlight", 0x80000000 + 13},
    {"clHighlightText", 0x80000000 + 14},     {"clBtnFace", 0x80000000 + 15},
    {"clBtnShadow", 0x80000000 + 16},         {"clGrayText", 0x80000000 + 17},
    {"clBtnText", 0x80000000 + 18},           {"clInactiveCaptionText", 0x80000000 + 19},
    {"clBtnHighlight", 0x80000000 + 20},      {"cl3DDkShadow", 0x80000000 + 21},
    {"cl3DLight", 0x80000000 + 22},           {"clInfoText", 0x80000000 + 23},
    {"clInfoBk", 0x80000000 + 24},            {"clHotLight", 0x80000000 + 26},
    {"clGradientActiveCaption", 0x80000000 + 27}, {"clGradientInactiveCaption", 0x80000000 + 28},
    {"clForm", 0x80000000 + 31},
}};

// A case-blind match that folds only A to Z, so other bytes must be equal. The lengths must also
// match. Example: "clRed" against "CLRED" is true. Against "clRedX" the loop ends with i at 5
// while b has 6 characters, so the result is false.
bool SameAsciiIgnoringCase(const char* a, const std::string& b)
{
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size()) {
            return false;
        }
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return i == b.size();
}

// A whole decimal number; nothing for any other text, NaN and infinities included.
std::optional<double> ParseNumber(const std::string& text)
{
    // std::from_chars accepts a leading minus but no plus sign and no spaces. "12.5" and "1e3" are
    // read, while " 12" and "12px" stop before the end and fail the ptr check. "inf" and "nan"
    // parse, but isfinite turns them away.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Base 10 only, and the value must fit in 32 bits. "3000000000" gives result_out_of_range and
// therefore nothing, as does any trailing text such as "7 ".
std::optional<std::int32_t> ParseInteger(const std::string& text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Stops the whole reading (a colour that cannot be read).
struct StopReading : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The factor from the 96 dpi design size to this screen: 144 dpi gives 1.5.
double HorizontalScale() { return ScreenDpiX() / 96.0; }
double VerticalScale() { return ScreenDpiY() / 96.0; }

// ---- the layout of the file: one function per record, in write order --------------------------
//
// A visitor V offers T, C, B, I (text, colour, Boolean, integer), Scaled (a size that is BASE x
// value pixels at 96 dpi: A has base 1, W 880, H 495, D the wheel's Diameter, S a line's
// StyleDiameter), Pixels (a fraction of a scaled size in pixels: SH and SW), ReadOnlyB and Record
// (a nested element). Bases are read at the moment of the call, so a size relative to another
// value of the same element uses what was read for it just before.

enum class Axis { Horizontal, Vertical };

// A font record. FontSize is a plain scaled size with base 1, and every other value is text, a
// colour or an integer kept as it is.
template <class V> void Fields(TKorvexFontDesignSettings& r, V& v)
{
    v.T("FontName", r.FontName);
    v.T("FontFilename", r.FontFilename);
    v.Scaled("FontSize", r.FontSize, 1, Axis::Horizontal, "A");
    v.I("Tracking", r.Tracking);
    v.C("FontColor", r.FontColor);
    v.C("FontFocusedColor", r.FontFocusedColor);
    v.I("FontFocusedStyle", r.FontFocusedStyle);
    v.C("FontHoveredColor", r.FontHoveredColor);
    v.I("FontHoveredStyle", r.FontHoveredStyle);
    v.C("BackgroundColor", r.BackgroundColor);
}

// StyleDiameter must come first. The two line positions after it use the value just read as their
// base. If it is 0, the Reader leaves those positions unchanged and the Writer writes 0 for them.
template <class V> void Fields(TKorvexWheelFontDesignSettings& r, V& v)
{
    v.I("StyleDiameter", r.StyleDiameter);
    v.T("FontName", r.FontName);
    v.T("FontFilename", r.FontFilename);
    v.Scaled("FontSize", r.FontSize, 1, Axis::Horizontal, "A");
    v.I("Tracking", r.Tracking);
    v.C("FontColor", r.FontColor);
    v.C("BackgroundColor", r.BackgroundColor);
    v.I("TextSizeMode", r.TextSizeMode);
    v.Scaled("FontTopLine", r.FontTopLine, r.StyleDiameter, Axis::Vertical, "S");
    v.Scaled("FontBottomLine", r.FontBottomLine, r.StyleDiameter, Axis::Vertical, "S");
}

// The wheel's upper and lower lines each use the wheel font record, nested under their own element
// names.
template <class V> void Fields(TKorvexWheelDesignTextSettings& r, V& v)
{
    v.Record("Upper", r.Upper);
    v.Record("Lower", r.Lower);
}

// The heights are fractions of 495 and the distances fractions of 880, each scaled on its own
// axis.
template <class V> void Fields(TKorvexTableHeaderDesignSettings& r, V& v)
{
    v.Scaled("Height", r.Height, 495, Axis::Vertical, "H");
    v.Scaled("TextBottomOffset", r.TextBottomOffset, 495, Axis::Vertical, "H");
    v.Scaled("SmallSizeHeight", r.SmallSizeHeight, 495, Axis::Vertical, "H");
    v.Record("NumberFont", r.NumberFont);
    v.Record("TextFont", r.TextFont);
    v.Record("ActionFont", r.ActionFont);
    v.Scaled("IconDistance", r.IconDistance, 880, Axis::Horizontal, "W");
    v.Scaled("ActionDistance", r.ActionDistance, 880, Axis::Horizontal, "W");
}

// Shorthands for the three kinds of scaled size.
#define KORVEX_A(name, field) v.Scaled(name, field, 1, Axis::Horizontal, "A")
// These expand to a call on a variable named v, so they only work inside a Fields body whose
// visitor parameter has that name.
#define KORVEX_W(name, field) v.Scaled(name, field, 880, Axis::Horizontal, "W")
#define KORVEX_H(name, field) v.Scaled(name, field, 495, Axis::Vertical, "H")

// The window's size uses base 1. At 144 dpi a file value of 1320 reads as 1320 / 1 / 1.5 = 880 and
// is written back as 144 × 1 × 880 / 96 = 1320.
template <class V> void Fields(TKorvex3StyleWindow& r, V& v)
{
    KORVEX_A("Width", r.Width);
    KORVEX_A("Height", r.Height);
    v.C("BackgroundColor", r.BackgroundColor);
    v.C("FontColor", r.FontColor);
    v.T("FontName", r.FontName);
}

template <class V> void Fields(TKorvexCheckboxDesignSettings& r, V& v)
{
    KORVEX_W("Width", r.Width);
    KORVEX_H("Height", r.Height);
    v.Record("Background", r.Background);
    v.Record("EnabledState", r.EnabledState);
    v.Record("DisabledState", r.DisabledState);
}

template <class V> void Fields(TKorvexProgressBarDesignSettings& r, V& v)
{
    KORVEX_H("Height", r.Height);
    v.Record("Background", r.Background);
    v.Record("Progressed", r.Progressed);
}

// Diameter is read before the three progress sizes, because they are fractions of it. Moving it
// below them would scale them by the previous diameter. AnimateFixedDuration goes through
// ReadOnlyB, so it can be read from a file but is never written or listed.
template <class V> void Fields(TKorvexWheelDesignSettings& r, V& v)
{
    KORVEX_H("TopOffset", r.TopOffset);
    KORVEX_A("Diameter", r.Diameter);
    v.Scaled("OuterProgressWidth", r.OuterProgressWidth, r.Diameter, Axis::Vertical, "D");
    v.Scaled("InnerProgressWidth", r.InnerProgressWidth, r.Diameter, Axis::Vertical, "D");
    v.Scaled("ProgressDistance", r.ProgressDistance, r.Diameter, Axis::Vertical, "D");
    v.I("OuterShadow", r.OuterShadow);
    v.C("OuterShadowColor", r.OuterShadowColor);
    v.B("OuterShadowParallax", r.OuterShadowParallax);
    v.I("OuterGradientMode", r.OuterGradientMode);
    v.I("InnerGradientMode", r.InnerGradientMode);
    v.I("ColorChangeMode", r.ColorChangeMode);
    v.C("OuterIncompleteColor", r.OuterIncompleteColor);
    v.C("InnerIncompleteColor", r.InnerIncompleteColor);
    v.C("OuterCompleteColorProtectedStart", r.OuterCompleteColorProtectedStart);
    v.C("OuterCompleteColorProtectedEnd", r.OuterCompleteColorProtectedEnd);
    v.C("OuterCompleteColorWarningStart", r.OuterCompleteColorWarningStart);
    v.C("OuterCompleteColorWarningEnd", r.OuterCompleteColorWarningEnd);
    v.C("OuterCompleteColorCriticalStart", r.OuterCompleteColorCriticalStart);
    v.C("OuterCompleteColorCriticalEnd", r.OuterCompleteColorCriticalEnd);
    v.C("InnerCompleteColorStart", r.InnerCompleteColorStart);
    v.C("InnerCompleteColorEnd", r.InnerCompleteColorEnd);
    v.I("HoverMode", r.HoverMode);
    v.C("HoverColor", r.HoverColor);
    v.C("HoverTextColor", r.HoverTextColor);
    v.I("FocusMode", r.FocusMode);
    v.C("FocusColor", r.FocusColor);
    v.C("FocusTextColor", r.FocusTextColor);
    v.C("ContinuousColor", r.ContinuousColor);
    v.B("ContinuousClockwise", r.ContinuousClockwise);
    v.I("ContinuousModifier", r.ContinuousModifier);
    v.I("TickCount", r.TickCount);
    KORVEX_A("TickWidth", r.TickWidth);
    v.I("StatusTickCount", r.StatusTickCount);
    KORVEX_A("StatusTickWidth", r.StatusTickWidth);
    v.Record("StandardText", r.StandardText);
    v.Record("ProgressText", r.ProgressText);
    v.Record("LevelText", r.LevelText);
    v.I("LineOneAutoSize", r.LineOneAutoSize);
    v.Record("OneLineTextFont", r.OneLineTextFont);
    v.ReadOnlyB("AnimateFixedDuration", r.AnimateFixedDuration);
}

// Height and Width come before the Pixels fields, because ScaledHeight() and ScaledWidth() are
// called at each of those lines. They therefore see the Height and Width already read from this
// element.
template <class V> void Fields(TKorvexStatusButtonDesignSettings& r, V& v)
{
    KORVEX_H("TopOffset", r.TopOffset);
    KORVEX_W("RightOffset", r.RightOffset);
    KORVEX_W("Width", r.Width);
    KORVEX_H("Height", r.Height);
    // Stored as a fraction of the scaled height. With a scaled height of 40, a file value of 10
    // reads as 0.25.
    v.Pixels("ProgressWidth", r.ProgressWidth, r.ScaledHeight(), "SH");
    v.Pixels("WheelWidth", r.WheelWidth, r.ScaledHeight(), "SH");
    v.I("StatusTickCount", r.StatusTickCount);
    v.I("StatusTickWidth", r.StatusTickWidth);
    v.C("CompleteColorCritical", r.CompleteColorCritical);
    v.C("CompleteColorWarning", r.CompleteColorWarning);
    v.C("CompleteColorGood", r.CompleteColorGood);
    v.C("IncompleteColor", r.IncompleteColor);
    v.I("HoverMode", r.HoverMode);
    v.C("HoverColor", r.HoverColor);
    v.I("FocusMode", r.FocusMode);
    v.C("FocusColor", r.FocusColor);
    v.Record("Font", r.Font);
    v.Pixels("TextTopOffset", r.TextTopOffset, r.ScaledHeight(), "SH");
    v.Pixels("TextLeftOffset", r.TextLeftOffset, r.ScaledWidth(), "SW");
    v.I("InnerSymbolMode", r.InnerSymbolMode);
}

// Mixes H and W sizes with plain integers. FocusDistancePixels is an integer, so it is kept as it
// is and not scaled.
template <class V> void Fields(TKorvexButtonBarDesignSettings& r, V& v)
{
    KORVEX_H("IconHeight", r.IconHeight);
    v.B("IconWidthRelative", r.IconWidthRelative);
    v.I("IconMaxHorizontalCount", r.IconMaxHorizontalCount);
    v.B("SubMenuMultiRow", r.SubMenuMultiRow);
    v.B("SubMenuSpreadSingleRowWidth", r.SubMenuSpreadSingleRowWidth);
    KORVEX_H("CollapsedBarHeight", r.CollapsedBarHeight);
    KORVEX_H("ExpandedBarHeight", r.ExpandedBarHeight);
    KORVEX_H("IconRowHeight", r.IconRowHeight);
    v.I("AnimationUpdateFrequencyMS", r.AnimationUpdateFrequencyMS);
    KORVEX_H("ShadowHeight", r.ShadowHeight);
    v.C("ShadowColor", r.ShadowColor);
    v.C("ShadowTransparencyStartColor", r.ShadowTransparencyStartColor);
    KORVEX_H("UpperLineWidth", r.UpperLineWidth);
    v.C("UpperLineColor", r.UpperLineColor);
    v.C("HoverColor", r.HoverColor);
    v.I("HoverHue", r.HoverHue);
    v.I("HoverMode", r.HoverMode);
    v.C("FocusColor", r.FocusColor);
    v.I("FocusHue", r.FocusHue);
    v.I("FocusMode", r.FocusMode);
    v.Record("Font", r.Font);
    v.C("PageViewTextColor", r.PageViewTextColor);
    v.C("JumperColor", r.JumperColor);
    KORVEX_H("JumperTopOffset", r.JumperTopOffset);
    KORVEX_W("JumperWidth", r.JumperWidth);
    KORVEX_H("JumperHeight", r.JumperHeight);
    v.I("JumperLineCount", r.JumperLineCount);
    v.I("FocusDistancePixels", r.FocusDistancePixels);
}

template <class V> void Fields(TKorvex3StyleAbout& r, V& v)
{
    v.T("FontName", r.FontName);
    v.T("FontNameSmall", r.FontNameSmall);
    KORVEX_A("FontSizeProduct", r.FontSizeProduct);
    KORVEX_A("FontSizeComments", r.FontSizeComments);
    KORVEX_A("FontSizeCopyright", r.FontSizeCopyright);
}

template <class V> void Fields(TKorvexMenuBarDesignSettings& r, V& v)
{
    v.B("ReplacesSystemWindowTitleBar", r.ReplacesSystemWindowTitleBar);
    KORVEX_H("LogoTopOffset", r.LogoTopOffset);
    KORVEX_H("TopOffset", r.TopOffset);
    KORVEX_W("LeftOffset", r.LeftOffset);
    KORVEX_H("Height", r.Height);
    KORVEX_W("ButtonWidth", r.ButtonWidth);
    KORVEX_W("ButtonSpacer", r.ButtonSpacer);
    v.I("HoverMode", r.HoverMode);
    v.I("FocusMode", r.FocusMode);
    v.Record("Font", r.Font);
    v.C("LineColor", r.LineColor);
    KORVEX_W("SystemButtonWidth", r.SystemButtonWidth);
    KORVEX_W("SystemButtonDistance", r.SystemButtonDistance);
}

template <class V> void Fields(TKorvexNewsLabelDesignSettings& r, V& v)
{
    v.Record("HeaderFont", r.HeaderFont);
    v.Record("TextFont", r.TextFont);
    v.I("FocusMode", r.FocusMode);
    v.I("HoverMode", r.HoverMode);
}

// The link panel holds only its font record.
template <class V> void Fields(TKorvex3LinkPanelDesignSettings& r, V& v) { v.Record("Font", r.Font); }

template <class V> void Fields(TKorvexTableDesignSettings& r, V& v)
{
    v.Record("Header", r.Header);
    v.Record("TableCategoryFont", r.TableCategoryFont);
    v.Record("TableHeaderFont", r.TableHeaderFont);
    v.Record("TableDataFont", r.TableDataFont);
    v.Record("TableDataStatusPositiveFont", r.TableDataStatusPositiveFont);
    v.Record("TableDataStatusNegativeFont", r.TableDataStatusNegativeFont);
    v.C("LineColor", r.LineColor);
    v.C("EntryLineColor", r.EntryLineColor);
    v.I("ActionFocusMode", r.ActionFocusMode);
    v.I("CategoryFocusMode", r.CategoryFocusMode);
    v.I("RowFocusMode", r.RowFocusMode);
    KORVEX_W("LeftOffset", r.LeftOffset);
    KORVEX_W("LeftCategoryOffset", r.LeftCategoryOffset);
    KORVEX_W("LeftEntryOffset", r.LeftEntryOffset);
    KORVEX_W("RightOffset", r.RightOffset);
    KORVEX_H("RowEntryHeight", r.RowEntryHeight);
    KORVEX_W("CellEntryHorizontalSpace", r.CellEntryHorizontalSpace);
    KORVEX_H("CategoryClosedHeight", r.CategoryClosedHeight);
    KORVEX_H("CategoryHeaderHeight", r.CategoryHeaderHeight);
    KORVEX_H("CategoryBottomPadding", r.CategoryBottomPadding);
}

template <class V> void Fields(TKorvexStatisticsOverviewDesignSettings& r, V& v)
{
    KORVEX_H("Height", r.Height);
    KORVEX_H("NumberFontLineOffset", r.NumberFontLineOffset);
    v.I("TickWidth", r.TickWidth);
    KORVEX_W("TextDistance", r.TextDistance);
    KORVEX_W("TextDistanceLineLength", r.TextDistanceLineLength);
    v.Record("CountFont", r.CountFont);
    v.Record("Font", r.Font);
    v.Record("FontPercentage", r.FontPercentage);
    v.Record("FontCaption", r.FontCaption);
}

template <class V> void Fields(TKorvexStatisticsHistoryDesignSettings& r, V& v)
{
    KORVEX_H("Height", r.Height);
    v.I("XLineCount", r.XLineCount);
    KORVEX_W("DotRadiusX", r.DotRadiusX);
    v.Record("Font", r.Font);
    v.I("LineWidth", r.LineWidth);
    v.C("LineColor", r.LineColor);
    KORVEX_H("TopOffset", r.TopOffset);
    KORVEX_H("BottomAxleOffset", r.BottomAxleOffset);
    KORVEX_H("BottomAxleTextOffset", r.BottomAxleTextOffset);
}

template <class V> void Fields(TKorvexDrivePickerDesignSettings& r, V& v)
{
    KORVEX_H("Height", r.Height);
    KORVEX_H("TopOffset", r.TopOffset);
    KORVEX_W("ColumnWidth", r.ColumnWidth);
    v.Record("Font", r.Font);
}

template <class V> void Fields(TKorvexDialogDesignSettings& r, V& v)
{
    v.C("BackgroundColor", r.BackgroundColor);
    v.C("LineColor", r.LineColor);
    KORVEX_W("Width", r.Width);
    KORVEX_H("Height", r.Height);
    KORVEX_H("HeaderHeight", r.HeaderHeight);
    KORVEX_H("ButtonBarHeight", r.ButtonBarHeight);
    KORVEX_W("IconLeftDistance", r.IconLeftDistance);
    KORVEX_H("IconBottomDistance", r.IconBottomDistance);
    KORVEX_H("HeaderTextBottomDistance", r.HeaderTextBottomDistance);
    KORVEX_H("CaptionTopDistance", r.CaptionTopDistance);
    KORVEX_W("TextSideDistance", r.TextSideDistance);
    v.Record("HeaderFont", r.HeaderFont);
    v.Record("CaptionFont", r.CaptionFont);
    v.Record("TextFont", r.TextFont);
    v.Record("DetailFont", r.DetailFont);
    v.Record("ButtonFont", r.ButtonFont);
}

#undef KORVEX_A
#undef KORVEX_W
#undef KORVEX_H

// The parts of a variant element, numbered in write order; reading visits About after LinkPanel.
template <class V> void VisitPart(TKorvex3Style& s, V& v, int part)
{
    // A part number outside 0 to 14 visits nothing. Each case names the element and the style
    // member; some differ, such as "Status" for StatusButton and "OnAccessDialog" for Dialog.
    switch (part) {
    case 0: v.Record("Window", s.Window); break;
    case 1: v.Record("Checkbox", s.Checkbox); break;
    case 2: v.Record("ProgressBar", s.ProgressBar); break;
    case 3: v.Record("Wheel", s.Wheel); break;
    case 4: v.Record("Status", s.StatusButton); break;
    case 5: v.Record("ButtonBar", s.ButtonBar); break;
    case 6: v.Record("About", s.About); break;
    case 7: v.Record("MenuBar", s.MenuBar); break;
    case 8: v.Record("NewsLabel", s.NewsLabel); break;
    case 9: v.Record("LinkPanel", s.LinkPanel); break;
    case 10: v.Record("Table", s.Table); break;
    case 11: v.Record("StatisticsOverview", s.StatisticsOverview); break;
    case 12: v.Record("StatisticsHistory", s.StatisticsHistory); break;
    case 13: v.Record("DrivePicker", s.DrivePicker); break;
    case 14: v.Record("OnAccessDialog", s.Dialog); break;
    default: break;
    }
}

// Every part once, in number order. This fixes the order of the elements in a saved file and in
// the layout list.
constexpr int kWriteOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// The same fifteen parts, with About (6) moved after LinkPanel (9). Elements are found by name, so
// the order only decides which parts are already filled in when an unreadable colour stops the
// reading.
constexpr int kReadOrder[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 6, 10, 11, 12, 13, 14};

template <class V> void WritePartsInOrder(TKorvex3Style& s, V& v)
{
    for (int part : kWriteOrder) {
        VisitPart(s, v, part);
    }
}

template <class V> void ReadPartsInOrder(TKorvex3Style& s, V& v)
{
    for (int part : kReadOrder) {
        VisitPart(s, v, part);
    }
}

// Picks the horizontal or vertical resolution factor for a scaled size.
double AxisScale(Axis axis) { return axis == Axis::Horizontal ? HorizontalScale() : VerticalScale(); }

// ---- reading --------------------------------------------------------------------------------

class Reader {
public:
    // PATH is the element path used in error messages, built up as records nest, for example
    // "standard/Wheel/StandardText/Upper".
    Reader(pugi::xml_node node, std::string path) : node_(node), path_(std::move(path)) {}

    // A missing element leaves the field as it was, so a file may hold any subset of the values.
    // An element with no text sets the field to an empty string.
    void T(const char* name, std::string& field)
    {
        if (const auto e = node_.child(name)) {
            field = e.text().get();
        }
    }
    // The only visitor call that fails loudly. An unreadable colour throws StopReading, which
    // LoadStyleFile catches. Every field set before it keeps its new value.
    void C(const char* name, TColor& field)
    {
        if (const auto e = node_.child(name)) {
            const std::string text = e.text().get();
            const std::optional<TColor> color = DecodeStyleColor(text);
            if (!color) {
                throw StopReading(path_ + "/" + name + ": \"" + text + "\" is neither a colour name nor a number");
            }
            field = *color;
        }
    }
    // Only the exact text "1" gives true. "true", "yes" or " 1" all give false, unlike the integer
    // reader, which ignores text it cannot parse.
    void B(const char* name, bool& field)
    {
        if (const auto e = node_.child(name)) {
            field = std::string(e.text().get()) == "1";
        }
    }
    // Read like any Boolean. The difference is on the writing side, where the Writer and the
    // lister skip it.
    void ReadOnlyB(const char* name, bool& field) { B(name, field); }
    // Text that is not a 32-bit integer is silently skipped, and the field keeps its value.
    void I(const char* name, std::int32_t& field)
    {
        if (const auto e = node_.child(name)) {
            if (const auto value = ParseInteger(e.text().get())) {
                field = *value;
            }
        }
    }
    // Converts file pixels back to a fraction of the base. With base 880 at 144 dpi, 132 reads as
    // 132 / 880 / 1.5 = 0.1. An unparsable number is skipped like a missing element.
    void Scaled(const char* name, double& field, double base, Axis axis, const char*)
    {
        if (const auto e = node_.child(name)) {
            const auto number = ParseNumber(e.text().get());
            const double scale = AxisScale(axis);
            // A zero base or resolution gives no size; the field keeps its value.
            if (number && base != 0 && scale != 0) {
                // The code argument is unused here; only the lister needs it.
                field = *number / base / scale;
            }
        }
    }
    // BASEPIXELS is already in screen pixels, so no resolution factor is applied. A zero base
    // leaves the field unchanged.
    void Pixels(const char* name, double& field, std::int32_t basePixels, const char*)
    {
        if (const auto e = node_.child(name)) {
            const auto number = ParseNumber(e.text().get());
            if (number && basePixels != 0) {
                field = *number / basePixels;
            }
        }
    }
    // A missing nested element leaves the whole record as it was. Otherwise the same Fields layout
    // is read from the child, with the path extended for messages.
    template <class R> void Record(const char* name, R& record)
    {
        if (const auto e = node_.child(name)) {
            Reader inner(e, path_ + "/" + name);
            Fields(record, inner);
        }
    }

private:
    pugi::xml_node node_;
    std::string path_;
};

// ---- writing --------------------------------------------------------------------------------

class Writer {
public:
    // NODE is the freshly appended element for one variant or record. Every call appends a new
    // child to it.
    explicit Writer(pugi::xml_node node) : node_(node) {}

    void T(const char* name, const std::string& field) { Put(name, field); }
    void C(const char* name, TColor field) { Put(name, EncodeStyleColor(field)); }
    void B(const char* name, bool field) { Put(name, field ? "1" : "0"); }
    void ReadOnlyB(const char*, bool) {}
    void I(const char* name, std::int32_t field) { Put(name, std::to_string(field)); }
    // The inverse of Reader::Scaled: 0.1 with base 880 at 144 dpi gives 144 × 880 × 0.1 / 96 = 132
    // before N is applied.
    void Scaled(const char* name, double field, double base, Axis axis, const char*)
    {
        const double dpi = axis == Axis::Horizontal ? ScreenDpiX() : ScreenDpiY();
        Put(name, std::to_string(N(dpi * base * field / 96.0)));
    }
    // The inverse of Reader::Pixels: 0.25 of a 40-pixel base gives 10 before N is applied.
    void Pixels(const char* name, double field, std::int32_t basePixels, const char*)
    {
        Put(name, std::to_string(N(basePixels * field)));
    }
    // Appends the nested element even when its record writes nothing, so every record appears in
    // the file.
    template <class R> void Record(const char* name, R& record)
    {
        Writer inner(node_.append_child(name));
        Fields(record, inner);
    }

private:
    // Appends without checking for an existing child. Each name is written once only because each
    // Fields body names each field once.
    void Put(const char* name, const std::string& text) { node_.append_child(name).text().set(text.c_str()); }

    pugi::xml_node node_;
};

// ---- the layout, for checking it ------------------------------------------------------------

class LayoutLister {
public:
    // OUT is held by reference and must outlive the lister. Nested listers push to the same
    // vector, with a longer prefix.
    explicit LayoutLister(std::vector<std::string>& out, std::string prefix = {})
        : out_(out), prefix_(std::move(prefix))
    {
    }
    void T(const char* name, const std::string&) { Add(name, "T"); }
    void C(const char* name, TColor) { Add(name, "C"); }
    void B(const char* name, bool) { Add(name, "B"); }
    // Skipped, so AnimateFixedDuration does not appear in the layout, just as the Writer omits it.
    void ReadOnlyB(const char*, bool) {}
    void I(const char* name, std::int32_t) { Add(name, "I"); }
    void Scaled(const char* name, double, double, Axis, const char* code) { Add(name, code); }
    void Pixels(const char* name, double, std::int32_t, const char* code) { Add(name, code); }
    // Each level adds its name and a slash, so nested entries read like
    // "Wheel/StandardText/Upper/FontSize:A".
    template <class R> void Record(const char* name, R& record)
    {
        LayoutLister inner(out_, prefix_ + name + "/");
        Fields(record, inner);
    }

private:
    // One entry per field: the full path, a colon and the kind code, for example "Window/Width:A"
    // or "Status/ProgressWidth:SH".
    void Add(const char* name, const char* code) { out_.push_back(prefix_ + name + ":" + code); }

    std::vector<std::string>& out_;
    std::string prefix_;
};

// These are the element names of the three variants. Index i also picks the i-th style passed to
// LoadStyleFile and SaveStyleFile.
constexpr std::array<const char*, 3> kVariantNames = {"standard", "warning", "critical"};

// Every failure of reading or writing ends here, on the debug log at error level. The same text is
// returned to the caller in the result.
void LogFailure(const std::string& text) { DebugLogger().LogError(text, kDebugLevelError); }

} // namespace

// A value found in the table is written by name. Any other value is written as "$" and eight
// upper-case hex digits, for example 0x00123456 as "$00123456".
std::string EncodeStyleColor(TColor color)
{
    for (const NamedColor& c : kColorNames) {
        if (c.value == color) {
            return c.name;
        }
    }
    // Nine characters and the terminator, so 16 bytes always hold the result.
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", unsigned(color));
    return text;
}

// Tries names first (case-blind), then "$" hex, then a signed decimal. Anything else gives
// nothing, which the Reader turns into StopReading.
std::optional<TColor> DecodeStyleColor(const std::string& text)
{
    for (const NamedColor& c : kColorNames) {
        if (SameAsciiIgnoringCase(c.name, text)) {
            return c.value;
        }
    }
    // After "$" every remaining character must be a hex digit, there must be at least one, and the
    // value must fit in 32 bits. "$" alone or "$12G" gives nothing, and no later form is tried.
    if (!text.empty() && text[0] == '$') {
        std::uint32_t value = 0;
        const char* begin = text.data() + 1;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, value, 16);
        if (ec == std::errc() && ptr == end && begin != end) {
            return TColor(value);
        }
        return std::nullopt;
    }
    // A negative decimal keeps its bit pattern: "-1" becomes 0xFFFFFFFF. Decimals beyond the
    // 32-bit signed range are rejected.
    if (const auto value = ParseInteger(text)) {
        return TColor(std::uint32_t(*value));
    }
    return std::nullopt;
}

// Fills the three styles in place from FILENAME. Only elements present in the file change a field,
// and everything else keeps its current value.
TStyleFileResult LoadStyleFile(const std::string& fileName, TKorvex3Style& standard, TKorvex3Style& warning,
                               TKorvex3Style& critical)
{
    // A missing file is not an error. It returns the same default result as a clean load and
    // changes nothing.
    if (!QFileInfo::exists(QString::fromStdString(fileName))) {
        return {};
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(fileName.c_str());
    // A document that cannot be parsed is reported with pugixml's description and byte offset.
    // This happens before any style is touched.
    if (!parsed) {
        TStyleFileResult result{false, fileName + ": not a readable XML document (" + parsed.description() +
                                           " at byte " + std::to_string(parsed.offset) + "); no style was changed"};
        LogFailure(result.Error);
        return result;
    }
    // A well-formed document with another root element is ignored without an error.
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "korvex3style") {
        return {};
    }
    // Listed in the same order as kVariantNames, so index i pairs each variant element with its
    // style.
    TKorvex3Style* styles[] = {&standard, &warning, &critical};
    try {
        for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
            // A missing variant element leaves that style unchanged. The reading of the other
            // variants goes on.
            if (const pugi::xml_node variant = root.child(kVariantNames[i])) {
                Reader reader(variant, kVariantNames[i]);
                ReadPartsInOrder(*styles[i], reader);
            }
        }
    } catch (const StopReading& e) {
        // Reached from any depth of nested Readers. Earlier variants are already read completely,
        // and the current one is read up to the bad colour.
        TStyleFileResult result{false, fileName + ": " + e.what() + "; reading stopped there"};
        LogFailure(result.Error);
        return result;
    }
    return {};
}

// Writes all three styles as one document. An existing file is replaced only when writing fully
// succeeds.
TStyleFileResult SaveStyleFile(const std::string& fileName, const TKorvex3Style& standard,
                               const TKorvex3Style& warning, const TKorvex3Style& critical)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("korvex3style");
    const TKorvex3Style* styles[] = {&standard, &warning, &critical};
    for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
        // The Fields templates take non-const references, so each const style is copied before the
        // Writer walks it.
        TKorvex3Style copy = *styles[i];
        Writer writer(root.append_child(kVariantNames[i]));
        WritePartsInOrder(copy, writer);
    }
    std::ostringstream text;
    // The document is built in memory first, so a failure to open or write the file leaves no
    // partial document behind.
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = text.str();

    const QString path = QString::fromStdString(fileName);
    const QString folder = QFileInfo(path).absolutePath();
    TStyleFileResult result;
    // mkpath also succeeds when the folder already exists. It fails only when the folder cannot be
    // created.
    if (!QDir().mkpath(folder)) {
        result = {false, fileName + ": the folder " + folder.toStdString() + " cannot be created"};
    } else {
        // The old file is replaced only once the new one is complete.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
            !file.commit()) {
            result = {false, fileName + ": cannot be written (" + file.errorString().toStdString() + ")"};
        }
    }
    if (!result.Ok) {
        LogFailure(result.Error);
    }
    return result;
}

// The style file lives in a "style" folder under the program folder.
std::string StyleFileName() { return platform::ProgramFolder() + "style/Pellmarsh.xml"; }

// With SAVESTYLE, the styles in memory are written first and then read straight back. Both results
// are dropped, since failures are already on the debug log. The critical variant is paired with
// DarkStyle().
void LoadStyleFileAtStartup(bool saveStyle)
{
    const std::string name = StyleFileName();
    // Saving before loading makes the load read back exactly what was just written, at this
    // screen's resolution.
    if (saveStyle) {
        (void)SaveStyleFile(name, DefaultStyle(), WarningStyle(), DarkStyle());
    }
    (void)LoadStyleFile(name, DefaultStyle(), WarningStyle(), DarkStyle());
}

// The values of a default-constructed style are never looked at. Only the names and kinds in write
// order go into the list.
std::vector<std::string> StyleFileLayout()
{
    std::vector<std::string> out;
    TKorvex3Style style;
    LayoutLister lister(out);
    WritePartsInOrder(style, lister);
    return out;
}
